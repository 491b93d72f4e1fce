// One HTTP exchange over libcurl: the single HTTP client of the system, used
// by the query client, the form poster and the login.
//
// Every request is made by a fresh client configured from AjustesPeticion and
// hands back the complete response body whatever the HTTP status (an error
// page is a body like any other). Nothing is thrown for network failures:
// they come back as transporteOk == false with a Spanish description, and
// then there is no body. An exchange is complete only when the whole body
// arrived: all the Content-Length announced, or, without one, everything up
// to an orderly close of the connection (HTTP/1.0). A reply cut short (a
// reset, a close before the announced length) is a failure, whatever part of
// it arrived, so no caller can take half a reply for a whole one.
//
// How the settings map onto libcurl:
//   - tiempoEsperaMs, "the time-out of each socket operation", bounds the
//     connection (CURLOPT_CONNECTTIMEOUT_MS) and any stall of the transfer:
//     when less than one byte per second moves for that many seconds the
//     transfer is abandoned (CURLOPT_LOW_SPEED_LIMIT / _TIME).
//   - plazoMs is the overall deadline of the exchange, connection included
//     (CURLOPT_TIMEOUT_MS). A slow but steady reply is cut there too: a
//     service that drips a byte a second cannot keep a job waiting for ever.
//   - limiteBytes caps the body: a reply that announces more, or sends more,
//     is abandoned as soon as the cap is passed.
//   - keep-alive is a request header, as the service expects from an
//     HTTP/1.0 client: "Connection: keep-alive" plus "Keep-Alive: <s>" when a
//     keep-alive time-out is given, "Connection: close" otherwise. The
//     connection itself is never reused (each request has its own client).
//   - An empty proxyHost means a direct connection: environment proxies
//     (http_proxy, HTTPS_PROXY...) are never obeyed. A proxy user is sent
//     with Basic authentication.
//   - TLS peers and host names are always verified against the system's
//     certificate store plus the certificates of the file caFile, when set;
//     the file is read only for an https:// address, so an unreadable one
//     never stops plain HTTP.
//
// A failure's description is what failed, one cause in Spanish, and what to
// check: "No se puede conectar con http://h:80/s: conexión rechazada:
// ningún servicio atiende en ese puerto; compruebe query_host (leído de
// /etc/varn.ini) y query_port (su valor por defecto)". The settings named
// are ajustesServidor for the server's address, plazo_segundos for the
// deadline, ca_file for a certificate that was not trusted; where each was
// read comes from origenes.
//   - Only http and https are spoken; redirects are not followed.
//
// The transport reads no deployment setting itself: the deadline, the extra
// certificates and where each setting was read come in AjustesPeticion, and
// callers fill them with AplicarAjustesDespliegue (ajustes_peticion.h).
//
// Thread-safe and re-entrant: libcurl is initialised once per process, each
// call uses its own handle, and nothing else is shared between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn {

// The largest body any exchange accepts unless its caller sets another cap: a
// query reply of a whole catalogue or a year of day indexes is a few MiB.
inline constexpr uint64_t kLimiteRespuestaBytes = uint64_t{256} << 20;

// How long one socket operation (connect, a read, a write) may stall before
// the exchange fails, unless its caller sets another time: 90 seconds.
inline constexpr long kTiempoEsperaPorDefectoMs = 90000;

struct AjustesPeticion {
    std::string metodo = "POST";  // "POST", "GET" or any other verb
    std::string url;              // a URL without scheme is plain HTTP
    std::string tipoContenido;    // Content-Type; empty sends none
    std::string agenteUsuario;    // User-Agent; empty sends none
    bool http10 = true;           // HTTP/1.0 (else HTTP/1.1)
    bool keepAlive = true;
    long keepAliveSegundos = 0;                       // 0: no Keep-Alive time-out header
    long tiempoEsperaMs = kTiempoEsperaPorDefectoMs;  // per socket operation, see above
    long plazoMs = 600000;                            // whole exchange, more than 0
    uint64_t limiteBytes = kLimiteRespuestaBytes;     // largest body accepted
    std::string proxyHost;                            // empty: direct connection
    std::string proxyPuerto;                          // empty: 8080
    std::string proxyUsuario, proxyClave;
    std::string cuerpo;  // request body (sent with POST and other verbs but GET)
    // The deployment settings that name this server, host first (e.g.
    // query_host, query_port): a failure to reach it asks the user to check
    // them and says where each was read. Empty: no such advice.
    std::vector<std::string> ajustesServidor;
    // The deployment's part of the exchange (AplicarAjustesDespliegue fills
    // it from the settings, plazoMs above included):
    std::string caFile;  // extra trusted certificates (ca_file); empty: none
    // Setting -> where its value was read, as messages say it: "leído de
    // /etc/varn.ini", "su valor por defecto". A setting absent here is
    // named alone.
    std::vector<std::pair<std::string, std::string>> origenes;
    // Why the settings could not be used (unreadable, or a deadline that is
    // not a number): when not empty the exchange fails at once with it.
    std::string errorAjustes;
    // When set, the response body is handed over in pieces as it arrives
    // instead of being kept in ResultadoPeticion::cuerpo; returning false
    // abandons the transfer. When the exchange fails the pieces already
    // handed over are not a reply: the receiver must discard them.
    std::function<bool(std::string_view)> receptor;
};

struct ResultadoPeticion {
    bool transporteOk = false;   // the exchange completed (whatever its status)
    long estadoHttp = 0;         // 0 when no response arrived
    std::string cuerpo;          // the complete body; empty with a receptor or on failure
    std::string error;           // Spanish description when !transporteOk
    bool fallaDelProxy = false;  // the failure is the proxy's own, and error names it
    std::string tipoContenido;   // the reply's Content-Type, "" when none came
};

// How messages name a proxy: "host:port" (port 8080 when none is given).
std::string NombreProxy(const std::string& host, const std::string& puerto);

// The well-known user agent the services expect from this system.
inline constexpr std::string_view kAgenteUsuario =
    "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/34.0.1847.137 Safari/537.36";
inline constexpr std::string_view kTipoFormulario = "application/x-www-form-urlencoded";

class TransporteHttp {
  public:
    explicit TransporteHttp(AjustesPeticion ajustes) : ajustes_(std::move(ajustes)) {}

    // Sends the request once and waits for the whole reply, at most until the
    // deadline. Never throws for network, TLS, proxy, deadline or size
    // failures: they give transporteOk == false, the reason in error (the
    // proxy password is never part of it) and no body.
    ResultadoPeticion Ejecutar() const;

    const AjustesPeticion& ajustes() const { return ajustes_; }

  private:
    AjustesPeticion ajustes_;
};

}  // namespace varn
