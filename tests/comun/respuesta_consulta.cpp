/*
 * Builds query-service replies as text: two fixed markers, the row and field counts, field types,
 * field names, each value percent-encoded, and the end marker. RespuestaIndiceDiarios is
 * RespuestaConsulta with the four fields of the daily index.
 */
#include "comun/respuesta_consulta.h"

#include "query/codificacion_url.h"

namespace varn::prueba {
namespace {

// Built by appending: GCC 12 at -O3 warns falsely about chains of +.
void Linea(std::string& r, const std::string& texto, const char* fin = "\n") {
    r += texto;
    r += fin;
}

}  // namespace

// For fields {int4 nid}, {text centralgeneradora} and one row, the head reads "+inicio_query",
// "+ok", "1", "2", "int4", "text", "nid", "centralgeneradora".
std::string RespuestaConsulta(const std::vector<CampoConsulta>& campos,
                              const std::vector<std::vector<std::string>>& filas,
                              const char* finDeValor) {
    std::string r = "+inicio_query\n+ok\n";
    Linea(r, std::to_string(filas.size()));
    Linea(r, std::to_string(campos.size()));
    for (const CampoConsulta& c : campos) Linea(r, c.tipo);
    for (const CampoConsulta& c : campos) Linea(r, c.nombre);
    for (const auto& fila : filas) {
        // Only values are percent-encoded and take finDeValor; counts, types and names always end
        // in "\n".
        for (const std::string& v : fila) Linea(r, UrlEncode(v), finDeValor);
    }
    r += "+fin_query\n";
    return r;
}

std::string RespuestaIndiceDiarios(int32_t medida, const std::vector<DiaIndice>& dias) {
    std::vector<std::vector<std::string>> filas;
    filas.reserve(dias.size());
    const std::string nid = std::to_string(medida);
    for (const DiaIndice& d : dias) {
        // Each row holds the day, its stamp, an empty last-dump value and the measure number,
        // matching the four fields below.
        filas.push_back({std::to_string(d.dia), d.dtUltimaActualizacion, "", nid});
    }
    return RespuestaConsulta({{"int4", "dia"},
                              {"timestamp", "dt_ultima_actualizacion"},
                              {"timestamp", "dt_ultimo_dump"},
                              {"int4", "medida"}},
                             filas);
}

}  // namespace varn::prueba
