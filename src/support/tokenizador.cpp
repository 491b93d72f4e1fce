/*
 * Implements the line tokenizer. LectorLinea moves a string_view cursor forward over the text.
 * Each free function over a std::string runs one reader call through SobreLinea, which then
 * shrinks the string to what the reader left. Numeric reads convert the token text with
 * TextoAEntero or EvaluarReal, so both interfaces share the same splitting rules and the same
 * errors.
 */
#include "support/tokenizador.h"

#include "support/evaluador.h"
#include "support/fechas.h"

namespace varn {
namespace {

// NUL and other control bytes are trimmed along with blanks.
constexpr bool EsBlancoOControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Unlike the trim class, 127 and higher also count here, which is what removes the bytes of a
// UTF-8 byte-order mark; a space (32) is kept.
constexpr bool EsNoImprimible(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u > 126;
}

}  // namespace

std::string_view Recortar(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && EsBlancoOControl(s[i])) ++i;
    size_t j = s.size();
    while (j > i && EsBlancoOControl(s[j - 1])) --j;
    // An empty or all-blank input leaves j equal to i, giving empty text.
    return s.substr(i, j - i);
}

std::string_view LectorLinea::SiguientePalabra() {
    const size_t n = resto_.size();
    size_t i = 0;
    while (i < n && EsSeparadorPalabra(resto_[i])) ++i;
    // Only separators remain: the rest is cleared, so Vacio() becomes true and later calls keep
    // returning empty text.
    if (i == n) {
        resto_ = {};
        return {};
    }
    // The scan starts past i because resto_[i] is already known not to be a separator.
    size_t j = i + 1;
    while (j < n && !EsSeparadorPalabra(resto_[j])) ++j;
    const std::string_view palabra = resto_.substr(i, j - i);
    // Drop the token and the one separator after it (if any).
    resto_.remove_prefix(j < n ? j + 1 : n);
    return palabra;
}

std::string_view LectorLinea::SiguientePalabraHasta(std::string_view separador) {
    const std::string_view linea = Recortar(resto_);
    // find would match an empty separador at 0, so an empty separador is treated as having no
    // occurrence.
    const size_t k = separador.empty() ? std::string_view::npos : linea.find(separador);
    if (k == std::string_view::npos) {
        resto_ = {};
        return linea;  // already trimmed
    }
    // With "a = 1 ; b" and ";", k is 6: the rest becomes " b" and the token "a = 1 " is trimmed to
    // "a = 1".
    resto_ = linea.substr(k + separador.size());
    return Recortar(linea.substr(0, k));
}

// The token is consumed before conversion, so it is gone from the rest even when conversion
// throws.
int32_t LectorLinea::SiguienteEntero() { return TextoAEntero(SiguientePalabra()); }

int32_t LectorLinea::SiguienteEntero(std::string_view separador) {
    return TextoAEntero(SiguientePalabraHasta(separador));
}

double LectorLinea::SiguienteReal() { return EvaluarReal(SiguientePalabra()); }

double LectorLinea::SiguienteReal(std::string_view separador) {
    return EvaluarReal(SiguientePalabraHasta(separador));
}

void LectorLinea::QuitarNoImprimiblesIniciales() {
    size_t i = 0;
    while (i < resto_.size() && EsNoImprimible(resto_[i])) ++i;
    resto_.remove_prefix(i);
}

namespace {

// Runs `paso` on a reader over `linea`, then keeps in `linea` only what the
// reader left (always a contiguous part of it). The result of `paso` must
// not view the line.
template <typename F>
auto SobreLinea(std::string& linea, F paso) {
    LectorLinea lector(linea);
    auto resultado = paso(lector);
    const std::string_view resto = lector.Resto();
    // An empty rest can be a default view with no data pointer, so it cannot be turned into an
    // offset.
    if (resto.empty()) {
        linea.clear();
    } else {
        // The rest lies inside the line's buffer: resize drops whatever the reader trimmed off the
        // end, then erase drops the head. For "12 34;x" after one word, the rest "34;x" sits at
        // offset 3, and erase(0, 3) leaves "34;x".
        const size_t desde = static_cast<size_t>(resto.data() - linea.data());
        linea.resize(desde + resto.size());
        linea.erase(0, desde);
    }
    return resultado;
}

}  // namespace

std::string SiguientePalabra(std::string& linea) {
    // The token is copied out before SobreLinea reshapes the line it points into.
    return SobreLinea(linea, [](LectorLinea& l) { return std::string(l.SiguientePalabra()); });
}

std::string SiguientePalabraHasta(std::string& linea, std::string_view separador) {
    return SobreLinea(
        linea, [&](LectorLinea& l) { return std::string(l.SiguientePalabraHasta(separador)); });
}

// The token leaves the line before it is converted, also when the
// conversion then fails.
int32_t SiguienteEntero(std::string& linea) { return TextoAEntero(SiguientePalabra(linea)); }

int32_t SiguienteEntero(std::string& linea, std::string_view separador) {
    return TextoAEntero(SiguientePalabraHasta(linea, separador));
}

double SiguienteReal(std::string& linea) { return EvaluarReal(SiguientePalabra(linea)); }

double SiguienteReal(std::string& linea, std::string_view separador) {
    return EvaluarReal(SiguientePalabraHasta(linea, separador));
}

void QuitarNoImprimiblesIniciales(std::string& linea) {
    SobreLinea(linea, [](LectorLinea& l) {
        l.QuitarNoImprimiblesIniciales();
        // The 0 only gives SobreLinea something to return.
        return 0;
    });
}

}  // namespace varn
