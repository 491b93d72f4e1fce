#include "series/nombres_fechados.h"

#include "support/fechas.h"

namespace varn {

std::string NombreFechado(const std::string& archivo, int32_t diaDesde, int32_t diaHasta) {
    // Split by hand rather than through a path: the text keeps its own
    // separators and bytes, on every platform.
    const size_t barra = archivo.find_last_of("/\\");
    const size_t inicioNombre = barra == std::string::npos ? 0 : barra + 1;
    size_t punto = archivo.rfind('.');
    // A dot that starts the name (".sas") or sits in a folder is no extension.
    if (punto == std::string::npos || punto <= inicioNombre) punto = archivo.size();
    return archivo.substr(0, punto) + "_" + FechaHoraAIso(diaDesde) + "_" +
           FechaHoraAIso(diaHasta) + archivo.substr(punto);
}

}  // namespace varn
