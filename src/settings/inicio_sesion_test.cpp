/*
 * Checks token extraction and address encoding directly, then drives `IniciarSesion` against a
 * loopback HTTPS service. The `ServicioLogin` fixture starts that service with a self-signed
 * certificate and points VARN_LOGIN_HOST and VARN_CA_FILE at it through `Entorno` objects. Tests
 * set the reply with `Responder` and then inspect what the server recorded. Covered are the exact
 * request sent, that environment proxies are bypassed, that the body rather than the status
 * decides, and that an untrusted certificate yields no reply and a message without the password.
 */
#include "settings/inicio_sesion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/proxy_prueba.h"
#include "comun/servidor_loopback.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::Entorno;

TEST(InicioSesion, TokenDeUnaRespuesta) {
    const struct {
        const char* nombre;
        std::string respuesta;
        std::optional<std::string> pasaporte;
    } casos[] = {
        {"plain", "<r><pasaporte>abc123</pasaporte></r>", "abc123"},
        {"split across lines", "<pasaporte>ab\r\ncd\nef\rgh</pasaporte>", "abcdefgh"},
        {"tags split across lines", "<pasa\r\nporte>x</pasaporte\n>", "x"},
        {"two elements: the first", "<pasaporte>uno</pasaporte><pasaporte>dos</pasaporte>", "uno"},
        {"empty element", "<pasaporte></pasaporte>", ""},
        {"blanks kept", "<pasaporte> a b </pasaporte>", " a b "},
        {"upper-case tags", "<PASAPORTE>abc</PASAPORTE>", std::nullopt},
        {"mixed case closing tag", "<pasaporte>abc</Pasaporte>", std::nullopt},
        {"no closing tag", "<pasaporte>abc", std::nullopt},
        {"closing before opening", "</pasaporte>x<pasaporte>", std::nullopt},
        {"opening tag inside the token", "<pasaporte><pasaporte>x</pasaporte>", "<pasaporte>x"},
        {"empty body", "", std::nullopt},
    };
    // Each failure is tagged with the case's name, so a broken case can be told apart in the
    // output.
    for (const auto& c : casos) EXPECT_EQ(ExtraerPasaporte(c.respuesta), c.pasaporte) << c.nombre;
}

TEST(InicioSesion, DireccionCodificaAmbosValores) {
    // A space becomes %20 rather than '+', "í" becomes its two UTF-8 bytes %C3%AD, and each of & =
    // # + % is escaped so it cannot end or split a parameter.
    EXPECT_EQ(UrlInicioSesion("login.example:8443", "ana maría", "a&b=c#d+e%f g"),
              "https://login.example:8443/rpc.php?xf=login&usuario=ana%20mar%C3%ADa"
              "&pass=a%26b%3Dc%23d%2Be%25f%20g");
    // Empty values still produce both parameters, each with nothing after '='.
    EXPECT_EQ(UrlInicioSesion("h", "", ""), "https://h/rpc.php?xf=login&usuario=&pass=");
}

// A login service on loopback HTTPS that answers every request with the
// status and body set by the test.
class ServicioLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server answers on its own thread while the test thread calls `Responder`, so both
        // take `m_`.
        servidor_.servidor().Get("/rpc.php", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> l(m_);
            r.status = estado_;
            r.set_content(cuerpo_, "text/xml");
        });
        servidor_.Iniciar();
        // The port is known only after `Iniciar`, which is why `host_` and `ca_` are pointers
        // filled here rather than members built at construction.
        host_ = std::make_unique<Entorno>(
            "VARN_LOGIN_HOST", ("127.0.0.1:" + std::to_string(servidor_.puerto())).c_str());
        // Trusting the test's self-signed certificate is what lets the TLS handshake succeed.
        ca_ = std::make_unique<Entorno>("VARN_CA_FILE", certificado_.certificado.c_str());
    }
    void Responder(int estado, std::string cuerpo) {
        std::lock_guard<std::mutex> l(m_);
        estado_ = estado;
        cuerpo_ = std::move(cuerpo);
    }

    // Declaration order is initialization order: the folder must exist before the certificate is
    // written into it, and the certificate before the server that uses it.
    prueba::CarpetaTemporal carpeta_{"login"};
    prueba::CertificadoPrueba certificado_ =
        prueba::CrearCertificadoAutofirmado(carpeta_.ruta().string());
    prueba::ServidorLoopback servidor_{certificado_.certificado, certificado_.clave};
    std::unique_ptr<Entorno> host_, ca_;

  private:
    std::mutex m_;
    int estado_ = 200;
    std::string cuerpo_;
};

TEST_F(ServicioLogin, LlegaAlServicioTalCualSeanCualesSeanLosValores) {
    Responder(200, "<pasaporte>t</pasaporte>");
    // Environment proxies are not obeyed: nothing listens there.
    const std::string muerto = "http://127.0.0.1:" + std::to_string(prueba::PuertoLibre());
    Entorno p1("https_proxy", muerto.c_str()), p2("HTTPS_PROXY", muerto.c_str());
    const std::pair<std::string, std::string> valores[] = {
        {"analista", "a&b=c#d+e%f g"}, {"", ""}, {" ñandú ", "%41%%2"}, {"u+v", "=&"}};
    size_t n = 0;
    for (const auto& [usuario, clave] : valores) {
        const ResultadoInicioSesion r = IniciarSesion(usuario, clave);
        ASSERT_EQ(r.estado, ResultadoInicioSesion::Correcto) << r.motivo;
        EXPECT_EQ(r.pasaporte, "t");
        // The server records a request after answering it.
        for (int i = 0; i < 200 && servidor_.CantidadPeticiones() <= n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto peticiones = servidor_.Peticiones();
        // Grows by exactly one per login: a single request, with no retry.
        ASSERT_EQ(peticiones.size(), ++n);
        const prueba::PeticionRecibida& q = peticiones.back();
        EXPECT_EQ(q.metodo, "GET");
        EXPECT_EQ(q.ruta, "/rpc.php");
        EXPECT_EQ(q.version, "HTTP/1.1");
        EXPECT_EQ(q.Cabecera("Content-Type"), "text/xml;");
        EXPECT_EQ(q.cuerpo, "");
        // Exactly three parameters, so nothing else leaks into the query.
        ASSERT_EQ(q.parametros.size(), 3u);
        EXPECT_EQ(q.parametros.find("xf")->second, "login");
        EXPECT_EQ(q.parametros.find("usuario")->second, usuario);
        EXPECT_EQ(q.parametros.find("pass")->second, clave);
    }
}

TEST_F(ServicioLogin, DecideLaRespuestaNoElEstado) {
    const struct {
        int estado;
        std::string cuerpo;
        ResultadoInicioSesion::Estado esperado;
        std::string pasaporte;
    } casos[] = {
        {200, "<?xml version=\"1.0\"?>\r\n<r>\r\n<pasaporte>ab\r\ncd</pasaporte>\r\n</r>\r\n",
         ResultadoInicioSesion::Correcto, "abcd"},
        {500, "<error/><pasaporte>k</pasaporte>", ResultadoInicioSesion::Correcto, "k"},
        {200, "<pasaporte></pasaporte>", ResultadoInicioSesion::Correcto, ""},
        {200, "<PASAPORTE>k</PASAPORTE>", ResultadoInicioSesion::Rechazado, ""},
        {403, "<error>usuario o clave incorrectos</error>", ResultadoInicioSesion::Rechazado, ""},
        {200, "", ResultadoInicioSesion::Rechazado, ""},
    };
    for (const auto& c : casos) {
        Responder(c.estado, c.cuerpo);
        const ResultadoInicioSesion r = IniciarSesion("u", "c");
        EXPECT_EQ(r.estado, c.esperado) << c.cuerpo << " " << r.motivo;
        EXPECT_EQ(r.pasaporte, c.pasaporte) << c.cuerpo;
    }
}

TEST_F(ServicioLogin, CertificadoNoConfiableNoDaRespuestaYOcultaLaClave) {
    Responder(200, "<pasaporte>t</pasaporte>");
    // Without the CA file the self-signed certificate is untrusted, so the handshake fails before
    // any request reaches the handler.
    Entorno sinCa("VARN_CA_FILE", nullptr);
    const std::string clave = "S3creto-Largo_42";
    const ResultadoInicioSesion r = IniciarSesion("analista", clave);
    EXPECT_EQ(r.estado, ResultadoInicioSesion::SinRespuesta);
    // The message still names the path but neither the password nor the "pass=" parameter.
    EXPECT_NE(r.motivo.find("/rpc.php"), std::string::npos) << r.motivo;
    EXPECT_EQ(r.motivo.find(clave), std::string::npos) << r.motivo;
    EXPECT_EQ(r.motivo.find("pass="), std::string::npos) << r.motivo;
    EXPECT_EQ(servidor_.CantidadPeticiones(), 0u);

    // With login_host unset, `Requerido` throws instead of producing a result.
    Entorno sinHost("VARN_LOGIN_HOST", nullptr);
    EXPECT_THROW(IniciarSesion("analista", clave), Excepcion);
}

}  // namespace
}  // namespace varn
