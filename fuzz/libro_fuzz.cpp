#include "libro_fuzz.h"

#include "comun_fuzz.h"
#include "series/libro_opencalc.h"
#include "series/ods_zip.h"
#include "support/errores.h"

namespace varn::fuzz {

void LeerLibro(const std::filesystem::path& ruta) {
    try {
        TLibroOpenCalc libro(false, ruta.string());
        const THojaLibro& hoja = libro.hoja();
        for (const auto& fila : hoja.filas) {
            for (const TCeldaLibro& c : fila) {
                Comprobar(c.tipo != TTipoCelda::Texto || c.indice < hoja.textos.size(),
                          "a text cell points into the text table");
            }
        }
        std::string linea;
        for (size_t f = 0; f < hoja.filas.size(); ++f) libro.LeerRenglon(linea, 3);
    } catch (const Excepcion&) {
    }
}

std::filesystem::path EscribirZip(
    const std::string& nombre, const std::vector<std::pair<std::string, std::string>>& entradas) {
    const std::filesystem::path ruta = CarpetaPrivada() / nombre;
    std::filesystem::remove(ruta);
    TZipEscritura zip(ruta.string());
    for (const auto& [entrada, contenido] : entradas) zip.Agregar(entrada, contenido, false);
    zip.Cerrar();
    return ruta;
}

std::vector<std::string_view> Partes(std::string_view texto, size_t maximo) {
    std::vector<std::string_view> partes;
    while (partes.size() + 1 < maximo) {
        const size_t k = texto.find(kMarcaParte);
        if (k == std::string_view::npos) break;
        partes.push_back(texto.substr(0, k));
        texto.remove_prefix(k + kMarcaParte.size());
    }
    partes.push_back(texto);
    return partes;
}

}  // namespace varn::fuzz
