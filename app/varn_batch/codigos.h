// The code-list mode of varn_batch: three fixed queries whose results are
// written as tab-separated .xlt files.
#pragma once

#include <string>
#include <string_view>

#include "query/urosx.h"

namespace varn {

// The three queries. The texts are sent exactly as written here, double
// blanks included.
inline constexpr const char* kSqlDemandas =
    "SELECT centrales.centralgeneradora as nombre, (codigosmedidasscada.nid) as nid_SCADA,  "
    "codigosmedidasscada.codigo as codigo, latitud as lat, longitud as lon FROM "
    "codigosmedidasscada INNER JOIN centrales ON centrales.nid = codigosmedidasscada.central "
    "JOIN tiposdecentrales on centrales.tipo = tiposdecentrales.nid WHERE centrales.tipo IN (9) "
    "AND codigosmedidasscada.tipomedida IN (1, 17) AND codigosmedidasscada.estado > 0 ORDER BY "
    "tipo";

inline constexpr const char* kSqlLineas =
    "SELECT b_a.tension AS tension_a, b_b.tension AS tension_b, b_a.descripcion as estacion_a, "
    "b_b.descripcion as estacion_b, medida_scada as nid_SCADA FROM public.linea_alta JOIN "
    "public.barra_alta AS b_a ON linea_alta.barra_a=b_a.id JOIN public.barra_alta AS b_b ON "
    "linea_alta.barra_b=b_b.id WHERE b_a.tension>=150 AND b_b.tension>=150 AND b_a.estacion>0 "
    "AND b_b.estacion>0 AND b_a.estacion<>b_b.estacion;";

inline constexpr const char* kSqlCentrales =
    "SELECT centrales.centralgeneradora as nombre, (codigosmedidasscada.nid) as nid_SCADA,  "
    "codigosmedidasscada.codigo as codigo, latitud as lat, longitud as lon FROM "
    "codigosmedidasscada INNER JOIN centrales ON centrales.nid = codigosmedidasscada.central "
    "JOIN tiposdecentrales on centrales.tipo = tiposdecentrales.nid WHERE centrales.tipo IN "
    "(0,1,2,3,4, 6) AND codigosmedidasscada.tipomedida IN (1, 17) AND "
    "codigosmedidasscada.estado > 0 ORDER BY tipo";

// Runs the demand-point and plant queries on primera and the high-voltage
// line query on segunda (the connection with the token), all three before
// any file is written; then writes prefijo + "demandas.xlt", "lineas.xlt"
// and "centrales.xlt" in that order. A failed query throws its own message
// (the connection's ultimoError right after it ran) when its file is due;
// the files written before stay. Writes nothing on standard output.
//   BajarCodigos(*primera, *segunda, "/srv/listas/x_");
void BajarCodigos(TDBrosxCon& primera, TDBrosxCon& segunda, const std::string& prefijo);

// Writes texto and a line end on standard output (the batch mode's progress).
void EscribirLinea(std::string_view texto);

}  // namespace varn
