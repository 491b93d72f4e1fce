// The line tokenizer. The first byte gives the number of steps (0..15), the
// next bytes pick each step (which operation, which separator text) and the
// rest is the line. Every step runs on a LectorLinea and on the free
// functions over a std::string; both must return the same and leave the
// same rest, and a word must be taken as the rules say (skipped separators,
// the word, at most one separator dropped after it).
#include "support/tokenizador.h"

#include <cstdint>
#include <string>

#include "comun_fuzz.h"
#include "support/errores.h"

namespace {

using namespace varn;

constexpr std::string_view kSeparadores[] = {"//", ";", "", " x"};

// What a step gave: a text, an integer or a real, or the message it threw.
struct Resultado {
    std::string texto;
    double numero = 0.0;
    bool fallo = false;
    bool operator==(const Resultado& o) const {
        return texto == o.texto && fuzz::MismoReal(numero, o.numero) && fallo == o.fallo;
    }
};

template <typename F>
Resultado Ejecutar(F paso) {
    Resultado r;
    try {
        paso(r);
    } catch (const ErrorConversion& e) {
        r.texto = e.what();
        r.fallo = true;
    }
    return r;
}

// SiguientePalabra took `palabra` off `antes` and left `despues`.
void ComprobarPalabra(std::string_view antes, std::string_view palabra, std::string_view despues) {
    fuzz::Comprobar(antes.ends_with(despues), "the rest is the end of the line");
    std::string_view tomado = antes.substr(0, antes.size() - despues.size());
    while (!tomado.empty() && EsSeparadorPalabra(tomado.front())) tomado.remove_prefix(1);
    if (palabra.empty()) {
        fuzz::Comprobar(tomado.empty() && despues.empty(),
                        "no word only when nothing but separators was left");
        return;
    }
    fuzz::Comprobar(tomado.starts_with(palabra), "the word follows the skipped separators");
    for (char c : palabra) fuzz::Comprobar(!EsSeparadorPalabra(c), "a word holds no separator");
    tomado.remove_prefix(palabra.size());
    if (tomado.empty()) {
        fuzz::Comprobar(despues.empty(), "a word not followed by a separator ends the line");
    } else {
        fuzz::Comprobar(tomado.size() == 1 && EsSeparadorPalabra(tomado.front()),
                        "the one separator after the word is dropped, and no more");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    if (n == 0) return 0;
    const size_t pasos = std::min<size_t>(datos[0] % 16, n - 1);
    const uint8_t* ops = datos + 1;
    const std::string_view original = fuzz::Texto(datos + 1 + pasos, n - 1 - pasos);

    LectorLinea lector(original);
    std::string linea(original);
    for (size_t k = 0; k < pasos; ++k) {
        const std::string_view sep = kSeparadores[(ops[k] >> 3) % 4];
        const std::string antes(lector.Resto());
        Resultado a, b;
        switch (ops[k] % 7) {
            case 0:
                a = Ejecutar([&](Resultado& r) { r.texto = lector.SiguientePalabra(); });
                b = Ejecutar([&](Resultado& r) { r.texto = SiguientePalabra(linea); });
                ComprobarPalabra(antes, a.texto, lector.Resto());
                break;
            case 1:
                a = Ejecutar([&](Resultado& r) { r.texto = lector.SiguientePalabraHasta(sep); });
                b = Ejecutar([&](Resultado& r) { r.texto = SiguientePalabraHasta(linea, sep); });
                fuzz::Comprobar(Recortar(a.texto) == a.texto, "the text before it is trimmed");
                break;
            case 2:
                a = Ejecutar([&](Resultado& r) { r.numero = lector.SiguienteEntero(); });
                b = Ejecutar([&](Resultado& r) { r.numero = SiguienteEntero(linea); });
                break;
            case 3:
                a = Ejecutar([&](Resultado& r) { r.numero = lector.SiguienteEntero(sep); });
                b = Ejecutar([&](Resultado& r) { r.numero = SiguienteEntero(linea, sep); });
                break;
            case 4:
                a = Ejecutar([&](Resultado& r) { r.numero = lector.SiguienteReal(); });
                b = Ejecutar([&](Resultado& r) { r.numero = SiguienteReal(linea); });
                break;
            case 5:
                a = Ejecutar([&](Resultado& r) { r.numero = lector.SiguienteReal(sep); });
                b = Ejecutar([&](Resultado& r) { r.numero = SiguienteReal(linea, sep); });
                break;
            default:
                lector.QuitarNoImprimiblesIniciales();
                QuitarNoImprimiblesIniciales(linea);
                fuzz::Comprobar(lector.Resto().empty() ||
                                    (lector.Resto().front() >= 32 && lector.Resto().front() <= 126),
                                "the rest starts with a printable byte");
                break;
        }
        fuzz::Comprobar(a == b, "reader and free function return the same");
        fuzz::Comprobar(lector.Resto() == linea, "reader and free function leave the same rest");
    }
    const std::string_view recortado = Recortar(original);
    fuzz::Comprobar(recortado.empty() || (static_cast<unsigned char>(recortado.front()) > 32 &&
                                          static_cast<unsigned char>(recortado.back()) > 32),
                    "Recortar leaves no blank or control byte at either end");
    return 0;
}
