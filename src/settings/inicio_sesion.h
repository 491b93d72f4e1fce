// The login request to the operator's information system and the token
// ("pasaporte") taken out of its reply.
//
// The request is a GET over TLS, HTTP/1.1, content type "text/xml;", sent
// directly (no proxy, neither configured nor from the environment) to
//   https://<login_host>/rpc.php?xf=login&usuario=<user>&pass=<password>
// with both values percent-encoded, login_host being the deployment setting.
// The certificate is verified against the system's store plus ca_file.
// Because the address carries the password, it is never logged, printed,
// kept, or put into an error message.
//
//   ResultadoInicioSesion r = IniciarSesion("analista", clave);
//   if (r.estado == ResultadoInicioSesion::Correcto) usar(r.pasaporte);
//
// Thread-safe: each call makes its own request and touches no shared state
// but the process-wide deployment settings, which it only reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varn {

struct ResultadoInicioSesion {
    enum Estado {
        Correcto,      // the reply held a token (possibly empty)
        Rechazado,     // a reply without the token: wrong credentials, an error page...
        SinRespuesta,  // no reply: no connection, TLS failure, time-out
    };
    Estado estado = SinRespuesta;
    std::string pasaporte;  // with Correcto
    std::string motivo;     // with SinRespuesta: why, without the address's query
};

// "https://" + host + "/rpc.php?xf=login&usuario=" + UrlEncode(usuario) +
// "&pass=" + UrlEncode(clave).
std::string UrlInicioSesion(std::string_view host, std::string_view usuario,
                            std::string_view clave);

// The token of a reply: its line breaks removed, the text between the first
// "<pasaporte>" and the first "</pasaporte>" after it (case-sensitive);
// nullopt when there is none.
std::optional<std::string> ExtraerPasaporte(std::string_view respuesta);

// Sends the request to the deployment's login_host and reads the token; the
// HTTP status is not consulted. Throws Excepcion only when login_host is not
// set.
ResultadoInicioSesion IniciarSesion(std::string_view usuario, std::string_view clave);

}  // namespace varn
