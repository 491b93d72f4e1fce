/*
 * Tests TransporteHttp against two kinds of local server: a fixture whose httplib routes answer
 * normally, and a ServidorCrudo whose raw bytes each case writes itself. The fixture cases check
 * that an error status still counts as a complete exchange and that proxies from the environment
 * are ignored. They also check that an unreachable proxy is named without its password, and that
 * the per-socket timeout ends a stalled transfer. The raw cases check that only a whole reply
 * counts, that the size cap aborts a download early, and that the overall deadline ends a reply
 * that trickles in.
 */
#include "query/transporte_http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "comun/entorno.h"
#include "comun/proxy_prueba.h"
#include "comun/servidor_crudo.h"
#include "comun/servidor_loopback.h"
#include "query/ajustes_peticion.h"

namespace varn {
namespace {

using prueba::ConexionCruda;
using prueba::ServidorCrudo;
using prueba::ServidorLoopback;

class TransporteHttpConServidor : public testing::Test {
  protected:
    void SetUp() override {
        // Both routes are registered before Iniciar, so they exist by the time any test sends its
        // request.
        servidor_.servidor().Post("/eco", [](const httplib::Request& req, httplib::Response& r) {
            // A 500 status with an echoed body shows that an error status still yields
            // transporteOk and the full body.
            r.status = 500;
            r.set_content("eco:" + req.body, "text/plain");
        });
        servidor_.servidor().Get("/lento", [](const httplib::Request&, httplib::Response& r) {
            // 1600 ms falls between the two socket timeouts the stall test uses: 500 ms runs out
            // before the reply comes, and 5000 ms outlasts it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            r.set_content("tarde", "text/plain");
        });
        servidor_.Iniciar();
    }
    AjustesPeticion Peticion(const std::string& ruta) const {
        AjustesPeticion a;
        a.url = servidor_.url() + ruta;
        // Every request carries "a=1", so /eco answers "eco:a=1".
        a.cuerpo = "a=1";
        return a;
    }
    ServidorLoopback servidor_;
};

TEST_F(TransporteHttpConServidor, EstadoDeErrorDaIgualTodoElCuerpo) {
    const ResultadoPeticion r = TransporteHttp(Peticion("/eco")).Ejecutar();
    EXPECT_TRUE(r.transporteOk) << r.error;
    EXPECT_EQ(r.estadoHttp, 500);
    EXPECT_EQ(r.cuerpo, "eco:a=1");
}

TEST_F(TransporteHttpConServidor, ProxiesDelEntornoNoSeObedecen) {
    const char* variables[] = {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"};
    // Port 1 on loopback refuses connections, so a transport that obeyed any of these variables
    // would fail instead of reaching the server.
    for (const char* v : variables) prueba::FijarEntorno(v, "http://127.0.0.1:1");
    const ResultadoPeticion r = TransporteHttp(Peticion("/eco")).Ejecutar();
    // The variables are cleared before the expectations, so a failing check cannot leave them set
    // for later tests.
    for (const char* v : variables) prueba::FijarEntorno(v, nullptr);
    EXPECT_TRUE(r.transporteOk) << r.error;
    EXPECT_EQ(r.cuerpo, "eco:a=1");
}

TEST_F(TransporteHttpConServidor, ProxyInalcanzableSeNombraEnElMensaje) {
    AjustesPeticion a = Peticion("/eco");
    a.proxyHost = "127.0.0.1";
    // PuertoLibre gives a port with no listener, so the connection to the proxy fails. The
    // credentials let the test check that the password never appears in the error.
    a.proxyPuerto = std::to_string(prueba::PuertoLibre());
    a.proxyUsuario = "usuario";
    a.proxyClave = "no-mostrar";
    const ResultadoPeticion r = TransporteHttp(a).Ejecutar();
    EXPECT_FALSE(r.transporteOk);
    EXPECT_NE(r.error.find("No se puede conectar con el servidor proxy 127.0.0.1:" + a.proxyPuerto),
              std::string::npos)
        << r.error;
    EXPECT_EQ(r.error.find("no-mostrar"), std::string::npos);

    // A non-numeric proxy port is rejected with this exact message.
    a.proxyPuerto = "ochenta";
    EXPECT_EQ(TransporteHttp(a).Ejecutar().error, "Puerto del servidor proxy no válido: ochenta");
}

TEST_F(TransporteHttpConServidor, TransferenciaDetenidaTerminaTrasElPlazoDelSocket) {
    AjustesPeticion a = Peticion("/lento");
    a.metodo = "GET";
    a.tiempoEsperaMs = 500;
    const ResultadoPeticion r = TransporteHttp(a).Ejecutar();
    EXPECT_FALSE(r.transporteOk);
    EXPECT_NE(r.error.find("Tiempo de espera agotado"), std::string::npos) << r.error;

    // With 5000 ms the 1600 ms delay stays inside the socket timeout, so the same request now
    // succeeds.
    a.tiempoEsperaMs = 5000;
    const ResultadoPeticion b = TransporteHttp(a).Ejecutar();
    EXPECT_TRUE(b.transporteOk) << b.error;
    EXPECT_EQ(b.cuerpo, "tarde");
}

// A GET to a bare server whose raw answer is set by the test.
ResultadoPeticion Pedir(const ServidorCrudo& s, AjustesPeticion a = {}) {
    a.metodo = "GET";
    a.url = s.url() + "/x";
    // A deadline the caller chose is kept; otherwise 10000 ms bounds each case, so a hung exchange
    // ends the test.
    if (a.plazoMs == AjustesPeticion{}.plazoMs) a.plazoMs = 10000;
    return TransporteHttp(std::move(a)).Ejecutar();
}

TEST(TransporteHttpCrudo, SoloCuentaUnaRespuestaEntera) {
    struct Caso {
        const char* nombre;
        std::string respuesta;
        bool reiniciar;
        std::string cuerpo;  // the body of a complete exchange
        std::string error;   // empty: complete; else a part of the failure's message
    } casos[] = {
        {"announced length sent", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n5010\n", false,
         "5010\n", ""},
        {"no length: an orderly close ends the body", "HTTP/1.0 200 OK\r\n\r\n5010\n-56.48\n",
         false, "5010\n-56.48\n", ""},
        {"error status, whole body", "HTTP/1.0 503 Ocupado\r\nContent-Length: 3\r\n\r\nmal", false,
         "mal", ""},
        {"body shorter than its length",
         "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n5010\n-56.4", false, "",
         "Respuesta incompleta de "},
        {"no length, connection reset", "HTTP/1.0 200 OK\r\n\r\n5010\n-56.4", true, "",
         "Respuesta incompleta de "},
        {"last chunk missing",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n5010\n\r\n", false, "",
         "Respuesta incompleta de "},
        {"head cut short", "HTTP/1.0 200 OK\r\nContent-Le", false, "", "Respuesta incompleta de "},
        {"nothing at all", "", false, "", "Respuesta incompleta de "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case gets its own server, which sends the scripted bytes and then closes. When
        // reiniciar is set, it waits 50 ms so the bytes reach the client before the reset.
        ServidorCrudo s([&c](ConexionCruda& k) {
            k.Enviar(c.respuesta);
            if (c.reiniciar) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                k.Reiniciar();
            }
        });
        const ResultadoPeticion r = Pedir(s);
        EXPECT_EQ(r.transporteOk, c.error.empty()) << r.error;
        // A failed case must give an empty body, not the partial one. For example,
        // "Content-Length: 100" followed by 11 bytes and an orderly close yields "" and an error.
        EXPECT_EQ(r.cuerpo, c.cuerpo);
        if (!c.error.empty()) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        }
    }
}

TEST(TransporteHttpCrudo, CuerpoQuePasaElTopeSeAbandonaEnSeguida) {
    constexpr size_t kTrozo = 64 * 1024;
    constexpr size_t kTrozos = 1024;  // 64 MiB offered in all
    std::atomic<size_t> enviados{0};
    struct Caso {
        const char* nombre;
        bool anunciado;  // with a Content-Length for the whole offer
        uint64_t limite;
        bool completo;
    } casos[] = {
        {"announced above the cap", true, 100000, false},
        {"sent past the cap without a length", false, 100000, false},
        {"exactly the cap", false, kTrozo * 2, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        enviados = 0;
        // A complete case sends exactly 2 chunks, 131072 bytes, equal to its limite, so the body
        // must be that long. The other cases offer all 1024 chunks.
        const size_t trozos = c.completo ? 2 : kTrozos;
        ServidorCrudo s([&](ConexionCruda& k) {
            std::string cabecera = "HTTP/1.0 200 OK\r\n";
            if (c.anunciado)
                cabecera += "Content-Length: " + std::to_string(kTrozo * trozos) + "\r\n";
            if (!k.Enviar(cabecera + "\r\n")) return;
            const std::string trozo(kTrozo, 'x');
            // enviados counts only chunks that Enviar accepted. The loop stops at the first failed
            // send, that is, once the client has hung up.
            for (size_t i = 0; i < trozos && k.Enviar(trozo); ++i) enviados += kTrozo;
        });
        AjustesPeticion a;
        a.limiteBytes = c.limite;
        const ResultadoPeticion r = Pedir(s, a);
        EXPECT_EQ(r.transporteOk, c.completo) << r.error;
        if (c.completo) {
            EXPECT_EQ(r.cuerpo.size(), c.limite);
            continue;
        }
        EXPECT_EQ(r.cuerpo, "");
        EXPECT_NE(r.error.find("supera el límite de 100000 bytes"), std::string::npos) << r.error;
        // The client hung up long before the 64 MiB were out (the socket
        // buffers hold a few MiB at most).
        EXPECT_LT(enviados.load(), kTrozo * kTrozos / 4);
    }
}

TEST(TransporteHttpCrudo, PlazoTerminaUnaRespuestaQueLlegaGotaAGota) {
    // Two bytes a second pass the stall rule (one byte per second) for ever.
    ServidorCrudo s([](ConexionCruda& k) {
        if (k.Enviar("HTTP/1.0 200 OK\r\n\r\n")) k.Gotear("+inicio_query\nok\n1\n", 500);
    });
    // plazoMs 0: the deadline comes from the settings, as the services'
    // clients take it; any other: the request's own, whatever the settings.
    struct Caso {
        const char* nombre;
        long plazoMs;
        const char* ajuste;  // VARN_PLAZO_SEGUNDOS
        std::string error;
    } casos[] = {
        {"deadline of the request", 1000, "300", "Plazo de 1 s agotado con " + s.url() + "/x: "},
        {"request's deadline, unusable setting", 1000, "pronto",
         "Plazo de 1 s agotado con " + s.url() + "/x: "},
        {"deadline from the setting", 0, "1",
         "Plazo de 1 s agotado con " + s.url() +
             "/x: el servidor no terminó de responder a tiempo; compruebe plazo_segundos (leído "
             "de la variable de entorno VARN_PLAZO_SEGUNDOS)"},
        {"unusable setting", 0, "pronto", "plazo_segundos"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Sets VARN_PLAZO_SEGUNDOS for this case only, so the settings read by
        // AplicarAjustesDespliegue see it.
        prueba::Entorno ajuste("VARN_PLAZO_SEGUNDOS", c.ajuste);
        AjustesPeticion a;
        a.metodo = "GET";
        a.url = s.url() + "/x";
        // A byte arrives every 500 ms, so a 5000 ms socket timeout never expires. Only the overall
        // deadline can end the exchange.
        a.tiempoEsperaMs = 5000;
        if (c.plazoMs == 0) {
            // With plazoMs left at 0, the deadline comes from the deployment setting. The "pronto"
            // case expects an error naming plazo_segundos.
            AplicarAjustesDespliegue(a);
        } else {
            a.plazoMs = c.plazoMs;
        }
        const auto inicio = std::chrono::steady_clock::now();
        const ResultadoPeticion r = TransporteHttp(a).Ejecutar();
        // Finishing within 5 s shows the deadline, not the socket timeout or the trickle's end,
        // stopped the exchange.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_FALSE(r.transporteOk);
        EXPECT_EQ(r.cuerpo, "");
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace varn
