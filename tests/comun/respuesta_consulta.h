// Replies of the query service built by tests and benchmarks, in the form
// the service sends them: the start marker, "+ok", the row and field
// counts, one line per field type, one per field name, then the values row
// after row, percent-encoded one per line, and the end marker.
//
//   RespuestaConsulta({{"int4", "nid"}, {"text", "centralgeneradora"}}, {{"7", "Arroyo Seco"}});
//
// A row must hold one value per field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varn::prueba {

// A field of a reply: its type and its name as the service sends them.
struct CampoConsulta {
    std::string tipo, nombre;
};

// A successful reply. Each value's line ends in finDeValor ("\r\n" shows
// that the client takes either line end).
std::string RespuestaConsulta(const std::vector<CampoConsulta>& campos,
                              const std::vector<std::vector<std::string>>& filas,
                              const char* finDeValor = "\n");

// A row of the daily index (tsdb_diarios): the day and its last-update
// stamp as sent ("yyyy-mm-dd hh:nn:ss"; "" for an empty field).
struct DiaIndice {
    int32_t dia;
    std::string dtUltimaActualizacion;
};

// The reply to the index query of a measure: one row per day given, the
// last-dump field empty.
std::string RespuestaIndiceDiarios(int32_t medida, const std::vector<DiaIndice>& dias);

}  // namespace varn::prueba
