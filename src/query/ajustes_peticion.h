// The deployment's part of an HTTP request: the settings a request takes from
// varn.ini and the environment rather than from its caller. Kept apart from
// the transport so that the transport itself reads no process-wide state and
// its tests give every value explicitly.
//
//   AjustesPeticion a;
//   a.url = url;
//   a.ajustesServidor = {"query_host", "query_port"};
//   AplicarAjustesDespliegue(a);
//   TransporteHttp(std::move(a)).Ejecutar();
#pragma once

#include "query/transporte_http.h"

namespace varn {

// Fills from the process-wide settings (Ajustes()) the deadline (plazoMs,
// from plazo_segundos), the extra trusted certificates (caFile, from
// ca_file) and where each setting a failure message may name was read
// (ajustesServidor's, plazo_segundos and ca_file). Throws nothing: settings
// that cannot be read, or a plazo_segundos that is not a valid number of
// seconds, leave their message in errorAjustes, and the exchange then fails
// with it. Safe from any thread.
void AplicarAjustesDespliegue(AjustesPeticion& a);

}  // namespace varn
