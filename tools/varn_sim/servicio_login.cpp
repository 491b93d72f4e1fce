/*
 * Answers the login endpoint with XML. A request lacking xf=login, usuario or pass gets 400, a
 * wrong user or password gets 403, and a match gets the configured token inside pasaporte. The
 * credentials are moved into the handler.
 */
#include "servicio_login.h"

#include <openssl/crypto.h>

#include <chrono>
#include <thread>

namespace varn::sim {
namespace {

bool Iguales(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Xml(const std::string& cuerpo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<respuesta>\n" + cuerpo + "</respuesta>\n";
}

}  // namespace

void RegistrarServicioLogin(httplib::Server& servidor, CredencialesLogin c, int latenciaMs) {
    servidor.Get("/rpc.php", [c = std::move(c), latenciaMs](const httplib::Request& req,
                                                            httplib::Response& res) {
        if (latenciaMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latenciaMs));
        const char* tipo = "text/xml; charset=UTF-8";
        // xf is checked by value, but usuario and pass only for presence, so empty values still
        // reach the comparison.
        if (req.get_param_value("xf") != "login" || !req.has_param("usuario") ||
            !req.has_param("pass")) {
            res.status = 400;
            res.set_content(Xml("<error>solicitud inv\xc3\xa1lida: se espera xf=login, usuario y "
                                "pass</error>\n"),
                            tipo);
            return;
        }
        // Both comparisons always run, so the time does not tell which failed.
        const bool usuario = Iguales(req.get_param_value("usuario"), c.usuario);
        const bool clave = Iguales(req.get_param_value("pass"), c.clave);
        // The bitwise & tests both results without short-circuiting on the user.
        if (!(usuario & clave)) {
            res.status = 403;
            res.set_content(Xml("<error>usuario o contrase\xc3\xb1"
                                "a incorrectos</error>\n"),
                            tipo);
            return;
        }
        // The status stays at the library default, 200.
        res.set_content(Xml("<pasaporte>" + c.token + "</pasaporte>\n"), tipo);
    });
}

}  // namespace varn::sim
