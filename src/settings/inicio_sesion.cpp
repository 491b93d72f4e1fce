/*
 * Builds the login address, sends it with the deployment settings and pulls the token out of the
 * reply. `UrlInicioSesion` makes the address, `IniciarSesion` passes it to `TransporteHttp`, and
 * `ExtraerPasaporte` reads the body. A transport failure becomes `SinRespuesta`, with every copy
 * of the address in the error cut back to its query-less form. A reply with the token becomes
 * `Correcto`; any other reply becomes `Rechazado`, whatever its HTTP status.
 */
#include "settings/inicio_sesion.h"

#include "query/ajustes_peticion.h"
#include "query/codificacion_url.h"
#include "query/transporte_http.h"
#include "query/urosx.h"
#include "support/ajustes_despliegue.h"

namespace varn {
namespace {

constexpr long kTiempoEsperaMs = 60000;  // per socket operation

}  // namespace

std::string UrlInicioSesion(std::string_view host, std::string_view usuario,
                            std::string_view clave) {
    // Only the user and the password are percent-encoded; the host, which may carry ":port", is
    // pasted as it stands.
    return "https://" + std::string(host) + "/rpc.php?xf=login&usuario=" + UrlEncode(usuario) +
           "&pass=" + UrlEncode(clave);
}

std::optional<std::string> ExtraerPasaporte(std::string_view respuesta) {
    std::string unido;
    unido.reserve(respuesta.size());
    // Line breaks are dropped before searching, so tags split across lines still match:
    // "<pasa\r\nporte>x</pasaporte\n>" yields "x".
    for (const char c : respuesta) {
        if (c != '\r' && c != '\n') unido += c;
    }
    static constexpr std::string_view kAbre = "<pasaporte>", kCierra = "</pasaporte>";
    const size_t a = unido.find(kAbre);
    if (a == std::string::npos) return std::nullopt;
    const size_t desde = a + kAbre.size();
    // The closing tag is searched only after the opening one, so "</pasaporte>x<pasaporte>" gives
    // nullopt rather than a negative length.
    const size_t b = unido.find(kCierra, desde);
    if (b == std::string::npos) return std::nullopt;
    return unido.substr(desde, b - desde);
}

ResultadoInicioSesion IniciarSesion(std::string_view usuario, std::string_view clave) {
    // Throws before any request is made when login_host is empty.
    const std::string host = Ajustes().Requerido("login_host");
    AjustesPeticion a;
    a.metodo = "GET";
    // Kept in a local because `a` is moved into the transport, and the same text is needed
    // afterwards to scrub the error message.
    const std::string url = UrlInicioSesion(host, usuario, clave);
    a.url = url;
    a.tipoContenido = "text/xml;";
    a.http10 = false;
    a.tiempoEsperaMs = kTiempoEsperaMs;
    a.ajustesServidor = {"login_host"};
    AplicarAjustesDespliegue(a);
    // proxyHost stays empty: a direct request, whatever the environment says.
    ResultadoPeticion r = TransporteHttp(std::move(a)).Ejecutar();

    // `estado` defaults to SinRespuesta, so the early return below needs only to fill `motivo`.
    ResultadoInicioSesion resultado;
    if (!r.transporteOk) {
        // The transport names the address it failed on; keep only the part
        // before the query, which carries the password.
        const std::string publica = "https://" + host + "/rpc.php";
        for (size_t p; (p = r.error.find(url)) != std::string::npos;) {
            r.error.replace(p, url.size(), publica);
        }
        resultado.motivo = std::move(r.error);
        return resultado;
    }
    // Only the body decides; a 500 whose body holds the token still counts as Correcto.
    if (auto pasaporte = ExtraerPasaporte(r.cuerpo)) {
        resultado.estado = ResultadoInicioSesion::Correcto;
        resultado.pasaporte = std::move(*pasaporte);
    } else {
        resultado.estado = ResultadoInicioSesion::Rechazado;
    }
    return resultado;
}

}  // namespace varn
