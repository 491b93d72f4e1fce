// The login service (HTTPS): GET /rpc.php?xf=login&usuario=..&pass=..
//
// The configured user and password answer 200 with a small XML body holding
// "<pasaporte>TOKEN</pasaporte>"; wrong credentials answer 403, a request
// that is not a login 400, both with an XML body without that element.
// Credentials are compared in constant time and never logged.
#pragma once

#include <httplib.h>

#include <string>

namespace varn::sim {

struct CredencialesLogin {
    std::string usuario, clave, token;
};

// Registers the handler on a (TLS) server; every request waits latenciaMs.
void RegistrarServicioLogin(httplib::Server& servidor, CredencialesLogin credenciales,
                            int latenciaMs);

}  // namespace varn::sim
