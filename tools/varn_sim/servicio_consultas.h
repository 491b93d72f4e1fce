// The query service: POST /scripts/rosx.php with the form fields xo
// ("query"), sql (the SQL text) and, optionally, psp (the token).
//
// The reply is text lines: a preamble line, "+inicio_query", then either
// "+ok", R, F, F type lines, F name lines and R x F values (each
// percent-encoded with the query client's own UrlEncode), or "+error" and
// message lines; last "+fin_query". The HTTP status is 200 in both cases, as
// the client reads the body whatever the status.
#pragma once

#include <httplib.h>

#include <string>

#include "consultor_sql.h"

namespace varn::sim {

// The reply body for a result (success or failure), for service name xo.
std::string FormatearRespuesta(const ResultadoSql& r, const std::string& servicio = "query");

// Registers the handler. consultor must outlive the server; every request
// waits latenciaMs first.
void RegistrarServicioConsultas(httplib::Server& servidor, ConsultorSql& consultor, int latenciaMs);

}  // namespace varn::sim
