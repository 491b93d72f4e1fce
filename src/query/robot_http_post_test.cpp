/*
 * Exercises TRobotHttpPost against local servers: how the form body is built, a round trip through
 * a loopback server that records each request, an unreachable port, a folder path blocked by a
 * file, and raw servers that break the reply mid-transfer. Each network case checks both what
 * Ejecutar returns and what the target file holds afterwards. A failed download must leave the
 * file empty, holding neither earlier content nor part of a reply.
 */
#include "query/robot_http_post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/proxy_prueba.h"
#include "comun/servidor_crudo.h"
#include "comun/servidor_loopback.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::LeerArchivo;
using prueba::ServidorLoopback;

// "P" matches the existing "p" because names compare without case, so it replaces p's value in its
// first place and the field order stays p, a, d, m.
TEST(RobotHttpPost, CamposConservanSuPrimeraPosicionYTomanElUltimoValor) {
    TRobotHttpPost robot("archivo.example/zeros/getvhdiario.php");
    EXPECT_EQ(robot.Cuerpo(), "");
    robot.AgregarParametro("p", "qxv");
    robot.AgregarParametro("a", int32_t{-5});
    robot.AgregarParametro("P", "1 2&x");
    robot.AgregarParametro("d", int32_t{44927});
    robot.AgregarParametro("m", "ñ=");
    EXPECT_EQ(robot.nombres, (std::vector<std::string>{"p", "a", "d", "m"}));
    // Traced encoding: the space becomes "+", "&" becomes %26, "ñ" becomes its two UTF-8 bytes
    // %C3%B1, and "=" becomes %3D.
    EXPECT_EQ(robot.Cuerpo(), "p=1+2%26x&a=-5&d=44927&m=%C3%B1%3D");
}

TEST(RobotHttpPost, EnviaElFormularioYGuardaTodoElCuerpoSeaCualSeaElEstado) {
    // The length is given explicitly because the literal holds a zero byte; without it the string
    // would stop at that byte.
    const std::string zip("PK\x03\x04\x00\x01\r\n\xff", 10);
    ServidorLoopback servidor;
    servidor.servidor().Post("/zeros/getvhdiario.php",
                             [&zip](const httplib::Request& req, httplib::Response& r) {
                                 // A request with m=404 gets a 404 HTML page, which shows that a
                                 // non-200 reply is still written to the file and still counts as
                                 // success.
                                 if (req.get_param_value("m") == "404") {
                                     r.status = 404;
                                     r.set_content("<h1>no existe</h1>", "text/html");
                                 } else {
                                     r.set_content(zip, "application/zip");
                                 }
                             });
    servidor.Iniciar();
    CarpetaTemporal dir("robot");

    // A URL without scheme is plain HTTP; the folder chain is created.
    const auto archivo = dir / "a" / "b" / "c" / "x.zip";
    TRobotHttpPost robot("127.0.0.1:" + std::to_string(servidor.puerto()) +
                         "/zeros/getvhdiario.php");
    robot.AgregarParametro("p", "qxv");
    robot.AgregarParametro("a", "1 2&x");
    robot.AgregarParametro("m", int32_t{17});
    EXPECT_TRUE(robot.Ejecutar("POST", archivo)) << robot.ultimoError;
    EXPECT_EQ(LeerArchivo(archivo), zip);

    // "M" matches the existing "m", so the second request differs from the first only in m's
    // value, and m stays in third place.
    robot.AgregarParametro("M", int32_t{404});
    EXPECT_TRUE(robot.Ejecutar("POST", archivo)) << robot.ultimoError;
    EXPECT_EQ(LeerArchivo(archivo), "<h1>no existe</h1>");

    // Waits up to 200 × 10 ms = 2 s for the server to record both requests before reading them.
    for (int i = 0; i < 200 && servidor.CantidadPeticiones() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server records a request after answering it, so its order is not
    // the order of sending: sort by body.
    auto p = servidor.Peticiones();
    std::sort(p.begin(), p.end(), [](const auto& x, const auto& y) { return x.cuerpo < y.cuerpo; });
    ASSERT_EQ(p.size(), 2u);
    // After sorting, "m=17" comes before "m=404" because '1' sorts before '4'.
    EXPECT_EQ(p[0].cuerpo, "p=qxv&a=1+2%26x&m=17");
    EXPECT_EQ(p[1].cuerpo, "p=qxv&a=1+2%26x&m=404");
    EXPECT_EQ(p[0].metodo, "POST");
    EXPECT_EQ(p[0].version, "HTTP/1.0");
    EXPECT_EQ(p[0].Cabecera("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(p[0].Cabecera("User-Agent"),
              "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/34.0.1847.137 Safari/537.36");
    EXPECT_EQ(p[0].Cabecera("Connection"), "keep-alive");
}

TEST(RobotHttpPost, ServidorInalcanzableDejaUnArchivoVacio) {
    CarpetaTemporal dir("robot");
    const auto archivo = dir / "x.zip";
    prueba::EscribirArchivo(archivo, "contenido anterior");
    // PuertoLibre is expected to give a port with no listener, so the connection is refused.
    TRobotHttpPost robot("http://127.0.0.1:" + std::to_string(prueba::PuertoLibre()) + "/z");
    robot.AgregarParametro("p", "1");
    // The file held earlier content; Ejecutar empties it before sending, so after the failure it
    // is empty rather than stale.
    EXPECT_FALSE(robot.Ejecutar("POST", archivo));
    EXPECT_TRUE(std::filesystem::exists(archivo));
    EXPECT_EQ(LeerArchivo(archivo), "");
    // The cause in words, and the setting behind the archive service's address.
    EXPECT_NE(robot.ultimoError.find(": conexión rechazada: "), std::string::npos)
        << robot.ultimoError;
    EXPECT_NE(robot.ultimoError.find("; compruebe archive_host ("), std::string::npos)
        << robot.ultimoError;
}

TEST(RobotHttpPost, ErroresDeArchivoSeLanzanAntesDeEnviar) {
    CarpetaTemporal dir("robot");
    prueba::EscribirArchivo(dir / "archivo", "x");  // a file where a folder is wanted
    // The server is never contacted: creating the folder chain fails first because "archivo" is a
    // file, and the thrown ErrorEntradaSalida names that path.
    TRobotHttpPost robot("http://127.0.0.1:1/z");
    const auto ruta = dir / "archivo" / "sub" / "x.zip";
    try {
        robot.Ejecutar("POST", ruta);
        FAIL() << "no exception";
    } catch (const ErrorEntradaSalida& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "archivo").string()), std::string::npos)
            << e.what();
    }
}

// Whatever part of a reply arrived before the exchange failed is not left in
// the file: the caller must never take it for the archive.
TEST(RobotHttpPost, TransferenciaFallidaDejaElArchivoVacio) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    std::atomic<uint64_t> enviados{0};
    struct Caso {
        const char* nombre;
        std::function<void(prueba::ConexionCruda&)> responder;
        const char* plazo;  // VARN_PLAZO_SEGUNDOS
        std::string causa;
    } casos[] = {
        {"archive shorter than its length",
         [](prueba::ConexionCruda& k) {
             // Announces 5000 bytes, sends far fewer and then closes, so the close comes before
             // the announced length.
             k.Enviar("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nPK\x03\x04 la mitad");
         },
         "60", "Respuesta incompleta de "},
        {"endless answer past the cap",
         [&enviados](prueba::ConexionCruda& k) {
             const std::string mega(kMiB, 'z');
             if (!k.Enviar("HTTP/1.0 200 OK\r\n\r\n")) return;
             // Sends 1 MiB pieces until a send fails or 1 GiB has gone out. enviados counts what
             // was sent, for the check after the loop.
             for (int i = 0; i < 1024 && k.Enviar(mega); ++i) enviados += kMiB;  // up to 1 GiB
         },
         "60", "supera el límite de 64 MiB"},
        {"dripping answer past the deadline",
         [](prueba::ConexionCruda& k) {
             // With the deadline set to "1", this slow body runs into the overall deadline. That
             // gives the "Plazo de 1 s agotado" message instead of a stall time-out.
             if (k.Enviar("HTTP/1.0 200 OK\r\n\r\n")) k.Gotear("PK\x03\x04 gota a gota", 500);
         },
         "1", "Plazo de 1 s agotado con "},
    };
    CarpetaTemporal dir("robot");
    const auto archivo = dir / "x.zip";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case sets the deadline setting only for its own scope.
        prueba::Entorno plazo("VARN_PLAZO_SEGUNDOS", c.plazo);
        prueba::ServidorCrudo servidor(c.responder);
        TRobotHttpPost robot(servidor.url() + "/zeros/getvhdiario.php");
        robot.AgregarParametro("d", int32_t{45000});
        EXPECT_FALSE(robot.Ejecutar("POST", archivo));
        EXPECT_NE(robot.ultimoError.find(c.causa), std::string::npos) << robot.ultimoError;
        // The same file is reused by every case, and each failure must leave it existing and
        // empty.
        EXPECT_EQ(std::filesystem::file_size(archivo), 0u);
    }
    // The endless answer was abandoned once past the cap, not read to its end.
    EXPECT_LT(enviados.load(), 2 * kLimiteFormularioBytes);
}

}  // namespace
}  // namespace varn
