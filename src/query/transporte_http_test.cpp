#include "query/transporte_http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "comun/proxy_prueba.h"
#include "comun/servidor_loopback.h"

namespace varn {
namespace {

using prueba::ServidorLoopback;

class TransporteHttpTest : public testing::Test {
  protected:
    void SetUp() override {
        servidor_.servidor().Post("/eco", [](const httplib::Request& req, httplib::Response& r) {
            r.status = 500;
            r.set_content("eco:" + req.body, "text/plain");
        });
        servidor_.servidor().Get("/lento", [](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            r.set_content("tarde", "text/plain");
        });
        servidor_.Iniciar();
    }
    AjustesPeticion Peticion(const std::string& ruta) const {
        AjustesPeticion a;
        a.url = servidor_.url() + ruta;
        a.cuerpo = "a=1";
        return a;
    }
    ServidorLoopback servidor_;
};

TEST_F(TransporteHttpTest, ErrorStatusStillGivesTheWholeBody) {
    const ResultadoPeticion r = TransporteHttp(Peticion("/eco")).Ejecutar();
    EXPECT_TRUE(r.transporteOk) << r.error;
    EXPECT_EQ(r.estadoHttp, 500);
    EXPECT_EQ(r.cuerpo, "eco:a=1");
}

TEST_F(TransporteHttpTest, EnvironmentProxiesAreNotObeyed) {
    const char* variables[] = {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"};
    for (const char* v : variables) setenv(v, "http://127.0.0.1:1", 1);
    const ResultadoPeticion r = TransporteHttp(Peticion("/eco")).Ejecutar();
    for (const char* v : variables) unsetenv(v);
    EXPECT_TRUE(r.transporteOk) << r.error;
    EXPECT_EQ(r.cuerpo, "eco:a=1");
}

TEST_F(TransporteHttpTest, UnreachableProxyIsNamedInTheMessage) {
    AjustesPeticion a = Peticion("/eco");
    a.proxyHost = "127.0.0.1";
    a.proxyPuerto = std::to_string(prueba::PuertoLibre());
    a.proxyUsuario = "usuario";
    a.proxyClave = "no-mostrar";
    const ResultadoPeticion r = TransporteHttp(a).Ejecutar();
    EXPECT_FALSE(r.transporteOk);
    EXPECT_NE(r.error.find("No se puede conectar con el servidor proxy 127.0.0.1:" + a.proxyPuerto),
              std::string::npos)
        << r.error;
    EXPECT_EQ(r.error.find("no-mostrar"), std::string::npos);

    a.proxyPuerto = "ochenta";
    EXPECT_EQ(TransporteHttp(a).Ejecutar().error, "Puerto del servidor proxy no válido: ochenta");
}

TEST_F(TransporteHttpTest, StalledTransferEndsAfterTheSocketTimeOut) {
    AjustesPeticion a = Peticion("/lento");
    a.metodo = "GET";
    a.tiempoEsperaMs = 500;
    const ResultadoPeticion r = TransporteHttp(a).Ejecutar();
    EXPECT_FALSE(r.transporteOk);
    EXPECT_NE(r.error.find("Tiempo de espera agotado"), std::string::npos) << r.error;

    a.tiempoEsperaMs = 5000;
    const ResultadoPeticion b = TransporteHttp(a).Ejecutar();
    EXPECT_TRUE(b.transporteOk) << b.error;
    EXPECT_EQ(b.cuerpo, "tarde");
}

}  // namespace
}  // namespace varn
