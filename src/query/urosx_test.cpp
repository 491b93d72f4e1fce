/*
 * Tests the query client TDBrosxCon against real servers on loopback: a service whose reply and
 * status the test sets (ServicioQuery), raw socket servers that send exact bytes or reset, a proxy
 * with credentials and a TLS server with a self-signed certificate. Each test builds a connection,
 * calls Consultar, ConsultarValor or ros, and checks the parsed result, the request as the server
 * received it, the retry lines on standard output, and the exact text of ultimoError and
 * ultimoErrorTransporte. Environment settings are set per block through Entorno. Recibidas polls
 * the request count, because the server records a request only after answering it.
 */
#include "query/urosx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/proxy_prueba.h"
#include "comun/servidor_crudo.h"
#include "comun/servidor_loopback.h"
#include "query/transporte_http.h"
#include "support/ajustes_despliegue.h"

namespace varn {
namespace {

using prueba::Entorno;
using prueba::ServidorLoopback;

// The exact User-Agent header every request must carry; PeticionTalComoLlega compares it character
// by character.
constexpr const char* kAgente =
    "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/34.0.1847.137 Safari/537.36";

// A query service on loopback that answers every post with the reply set by
// the test (and the HTTP status set by it).
class ServicioQuery {
  public:
    // The handler runs on the server's thread while the test thread may call Responder at any
    // time, so both sides read or write the reply and status only under m_.
    explicit ServicioQuery(ServidorLoopback& s) : s_(s) {
        // The route must be the same script path that Conexion passes, or the posts would not
        // reach this handler.
        s_.servidor().Post("/scripts/rosx.php",
                           [this](const httplib::Request&, httplib::Response& r) {
                               std::lock_guard<std::mutex> l(m_);
                               r.status = estado_;
                               r.set_content(respuesta_, "text/plain");
                           });
        s_.Iniciar();
    }
    // Sets the body and status for every following post until called again; the status defaults to
    // 200, so a test that only changes the body gets a plain success status.
    void Responder(std::string respuesta, int estado = 200) {
        std::lock_guard<std::mutex> l(m_);
        respuesta_ = std::move(respuesta);
        estado_ = estado;
    }
    // An empty psp means no token: PeticionTalComoLlega shows that such a request body carries no
    // psp parameter at all.
    TDBrosxCon Conexion(const std::string& psp = "") const {
        return TDBrosxCon("127.0.0.1", std::to_string(s_.puerto()), "/scripts/rosx.php", psp);
    }

  private:
    // Held by reference, so the ServidorLoopback must outlive this object; every test declares the
    // server first for that reason.
    ServidorLoopback& s_;
    // Guards respuesta_ and estado_, the only state shared with the handler.
    std::mutex m_;
    std::string respuesta_;
    int estado_ = 200;
};

// The server records a request after it has answered it: wait (at most
// limiteMs) until it has recorded n of them, and return how many it has.
size_t Recibidas(const ServidorLoopback& s, size_t n, int limiteMs = 2000) {
    // Polls in 10 ms steps, so the default limit allows at most 200 sleeps; with limiteMs 300 it
    // waits about 30 steps, which lets a test confirm that no further request arrives. The count
    // is returned even when short of n, so a failed assertion shows the real number.
    for (int i = 0; i < limiteMs / 10 && s.CantidadPeticiones() < n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return s.CantidadPeticiones();
}

// A reply is read as: lines before +inicio_query ignored, a status line, then R, F, F type lines,
// F name lines and R×F values, stopping at +fin_query or at the end of the body. The index in a
// bounds error counts from the line after the status line: in "only R" the list is just [2], so
// reading F at index 1 fails with (1); in "too few values" five lines precede +fin_query, so the
// second value at index 5 fails with (5).
TEST(Urosx, FormasDeLaRespuesta) {
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    struct Caso {
        const char* nombre;
        std::string respuesta;
        std::string error;  // empty: success with the counts below
        int32_t filas = 0, campos = 0;
    } casos[] = {
        {"noise before, surplus after the end marker",
         "<html>aviso\n+inicio_query\nok\n1\n2\nint4\ntext\nnid_SCADA\nNombre\n5\nA%20b\n"
         "+fin_query\n9\n",
         "", 1, 2},
        {"CR LF line ends", "+inicio_query\r\nok\r\n1\r\n1\r\nint4\r\nn\r\n5\r\n", "", 1, 1},
        {"CR line ends", "+inicio_query\rok\r1\r1\rint4\rn\r5", "", 1, 1},
        {"no end marker, surplus lines ignored", "+inicio_query\nok\n1\n1\nt\nn\n5\n6\n7\n", "", 1,
         1},
        {"status line is the end marker", "+inicio_query\n+fin_query\n3\n1\nt\nn\na\nb\nc\n", "", 0,
         0},
        {"zero rows, two fields", "+inicio_query\nok\n0\n2\nt1\nt2\na\nb\n+fin_query\n", "", 0, 2},
        {"marker is the last line", "basura\n+inicio_query\n",
         "TResultadoQuery.ros: error, no se recibió +inicio_query"},
        {"empty body", "", "TResultadoQuery.ros: error, no se recibió +inicio_query"},
        {"service error", "+inicio_query\n+error\nERROR: syntax error\nLINE 1\n+fin_query\nfuera\n",
         "TResultadoQuery.ros: ERROR: syntax error\r\nLINE 1\r\n"},
        {"service error without message", "+inicio_query\n+error\n", "TResultadoQuery.ros: "},
        {"R not an integer", "+inicio_query\nok\nuno\n1\n", "\"uno\" no es un valor entero válido"},
        {"F not an integer", "+inicio_query\nok\n1\n1x\n", "\"1x\" no es un valor entero válido"},
        {"too few values", "+inicio_query\nok\n2\n1\nt\nn\n5\n+fin_query\n7\n",
         "Índice de lista fuera de límites (5)"},
        {"only R", "+inicio_query\nok\n2\n", "Índice de lista fuera de límites (1)"},
        {"two billion rows", "+inicio_query\nok\n2000000000\n1\nt\nn\n5\n",
         "Índice de lista fuera de límites (5)"},
        {"two billion rows without fields", "+inicio_query\nok\n2000000000\n0\n",
         "Índice de lista fuera de límites (2)"},
        {"huge row and field counts", "+inicio_query\nok\n2147483647\n2147483647\n",
         "Índice de lista fuera de límites (2)"},
        {"negative R", "+inicio_query\nok\n-1\n1\nt\nn\n", "Índice de lista fuera de límites (-1)"},
        {"negative F", "+inicio_query\nok\n1\n-3\n", "Índice de lista fuera de límites (-3)"},
        // The service encodes every '%' it sends: a bad escape is a damaged
        // value, and no value may stand in for it.
        {"undecodable value", "+inicio_query\nok\n1\n2\nt\nt\na\nb\n5010\n%zz\n",
         "\"%zz\" no es un texto codificado válido"},
        {"percent at the end of a value", "+inicio_query\nok\n1\n1\nt\na\n50%\n",
         "\"50%\" no es un texto codificado válido"},
    };
    // Every case runs against the same service, so Responder must be called before each Consultar.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        servicio.Responder(c.respuesta);
        TDBrosxCon con = servicio.Conexion();
        // Seeding ultimoError shows which calls write it: each failing case must replace this
        // text, while a success must leave it untouched.
        con.ultimoError = "anterior";
        const auto r = con.Consultar("SELECT 1");
        if (c.error.empty()) {
            ASSERT_NE(r, nullptr) << con.ultimoError;
            EXPECT_EQ(r->nRegistros, c.filas);
            EXPECT_EQ(r->nCampos, c.campos);
            // One record object per row is expected, so the record list must match nRegistros,
            // zero included.
            EXPECT_EQ(r->registros.Count(), c.filas);
            EXPECT_EQ(con.ultimoError, "anterior");  // a success never clears it
        } else {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(con.ultimoError, c.error);
        }
    }
}

// Field names come back in lower case while types keep the case sent, and each value is
// percent-decoded once: "%25zz" becomes "%zz" and is not decoded again, and "%20x%20" becomes " x
// ".
TEST(Urosx, LlenaNombresTiposYValoresDecodificados) {
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    // An error page status does not matter: the body is read all the same.
    servicio.Responder(
        "+inicio_query\nok\n2\n3\nint4\nTEXT\nfloat8\nnid_SCADA\nNombre\nlat\n"
        "7\nCentral%20A\n-32.5\n8\n%25zz\n%20x%20\n+fin_query\n",
        500);
    TDBrosxCon con = servicio.Conexion();
    const auto r = con.Consultar("SELECT 1");
    ASSERT_NE(r, nullptr) << con.ultimoError;
    EXPECT_EQ(r->campos[0].nombre, "nid_scada");
    EXPECT_EQ(r->campos[1].nombre, "nombre");
    EXPECT_EQ(r->campos[1].tipo, "TEXT");
    // ToString joins a record's values with ", " and also puts ", " after the last one.
    EXPECT_EQ(r->Registro(0).ToString(), "7, Central A, -32.5, ");
    EXPECT_EQ(r->Registro(1).ToString(), "8, %zz,  x , ");
    // The field name is matched regardless of case ("LAT" finds "lat"), and the stored " x " is
    // expected back as "x".
    EXPECT_EQ(r->GetAsString(1, "LAT"), "x");
    int32_t suma = 0;
    // First, Eof and Next walk the rows in order; the integers of the first field are 7 and 8, so
    // the sum is 15.
    for (r->First(); !r->Eof(); r->Next()) suma += r->Fields[0].AsInteger(0);
    EXPECT_EQ(suma, 15);

    // ConsultarValor returns the first value decoded with its spaces kept, an empty string when
    // there are no rows, and also an empty string when the reply is no result at all.
    servicio.Responder("+inicio_query\nok\n1\n1\nt\nn\n%202023%20\n");
    EXPECT_EQ(con.ConsultarValor("SELECT NOW();"), " 2023 ");
    servicio.Responder("+inicio_query\nok\n0\n1\nt\nn\n");
    EXPECT_EQ(con.ConsultarValor("SELECT NOW();"), "");
    servicio.Responder("nada");
    EXPECT_EQ(con.ConsultarValor("SELECT NOW();"), "");
}

// Checks the request bytes as received, with and without a token.
TEST(Urosx, PeticionTalComoLlega) {
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    servicio.Responder("+inicio_query\n+fin_query\n");
    TDBrosxCon sinToken = servicio.Conexion();
    TDBrosxCon conToken = servicio.Conexion("t0k+en/=%");
    ASSERT_NE(sinToken.Consultar("SELECT NOW();"), nullptr) << sinToken.ultimoError;
    ASSERT_NE(conToken.Consultar("SELECT a, b"), nullptr) << conToken.ultimoError;

    // Both requests must be recorded before the bodies are read, since the server records each one
    // only after answering.
    ASSERT_EQ(Recibidas(servidor, 2), 2u);
    // The server records a request after answering it, so its order is not
    // the order of sending: sort by body.
    auto p = servidor.Peticiones();
    std::sort(p.begin(), p.end(), [](const auto& x, const auto& y) { return x.cuerpo < y.cuerpo; });
    // The SQL is percent-encoded, spaces, parentheses, semicolon and comma included, after the
    // fixed xo=query parameter.
    EXPECT_EQ(p[0].cuerpo, "xo=query&sql=SELECT%20NOW%28%29%3B");
    // The token is appended exactly as given, with '+', '/', '=' and '%' left unencoded, and only
    // when it is not empty.
    EXPECT_EQ(p[1].cuerpo, "xo=query&sql=SELECT%20a%2C%20b&psp=t0k+en/=%");
    for (const auto& q : p) {
        EXPECT_EQ(q.metodo, "POST");
        EXPECT_EQ(q.ruta, "/scripts/rosx.php");
        // Each request is HTTP/1.0 yet asks for keep-alive, and carries no Authorization header.
        EXPECT_EQ(q.version, "HTTP/1.0");
        EXPECT_EQ(q.Cabecera("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(q.Cabecera("User-Agent"), kAgente);
        EXPECT_EQ(q.Cabecera("Connection"), "keep-alive");
        EXPECT_EQ(q.Cabecera("Keep-Alive"), "10");
        EXPECT_EQ(q.Cabecera("Authorization"), "");
    }
}

// Consultar with 2 retries against a 503 makes three requests (the first plus two retries) and
// prints one line per retry; the HTTP status is appended to the error because the body lacks the
// marker.
TEST(Urosx, ReintentosSeAnuncianEnLaSalidaEstandar) {
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    servicio.Responder("Service Unavailable", 503);
    TDBrosxCon con = servicio.Conexion();

    testing::internal::CaptureStdout();
    EXPECT_EQ(con.Consultar("SELECT 1", 2), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reintentando: 1\nreintentando: 2\n");
    EXPECT_EQ(Recibidas(servidor, 3), 3u);
    EXPECT_EQ(con.ultimoError,
              "TResultadoQuery.ros: error, no se recibió +inicio_query (HTTP 503)");

    testing::internal::CaptureStdout();
    // With the retry count left at its default nothing is printed and exactly one more request
    // arrives, so the total becomes 4.
    EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Recibidas(servidor, 4), 4u);

    // ros itself raises the protocol's exception kind.
    EXPECT_THROW(con.ros("query", "sql=1", 0), ConsultaSQLException);
}

// A reply cut short, however much of it arrived, is no result; the cause
// follows the message.
TEST(Urosx, SoloUnaRespuestaEnteraEsUnResultado) {
    // Two rows of one field: 5010 and -56.48.
    const std::string respuesta =
        "+inicio_query\nok\n2\n1\nint4\nmedida\n5010\n-56.48\n+fin_query\n";
    // Cut just after the first digit of the first value, so a parser that accepted partial data
    // would read "5" as a whole value.
    const std::string cortada = respuesta.substr(0, respuesta.find("010"));  // "...\n5"
    struct Caso {
        const char* nombre;
        std::string cabecera;
        std::string cuerpo;
        bool reiniciar;
        std::string causa;  // empty: a complete reply
    } casos[] = {
        {"no length, orderly close", "HTTP/1.0 200 OK\r\n\r\n", respuesta, false, ""},
        {"length longer than the body",
         "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(respuesta.size()) + "\r\n\r\n",
         cortada, false, "Respuesta incompleta de http://127.0.0.1:"},
        {"reset in the middle of a value", "HTTP/1.0 200 OK\r\n\r\n", cortada, true,
         "Respuesta incompleta de http://127.0.0.1:"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Sends the header and body at once; in the reset case it waits 50 ms so the client has
        // the partial data before the connection is reset rather than closed.
        prueba::ServidorCrudo s([&c](prueba::ConexionCruda& k) {
            k.Enviar(c.cabecera + c.cuerpo);
            if (c.reiniciar) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                k.Reiniciar();
            }
        });
        TDBrosxCon con("127.0.0.1", std::to_string(s.puerto()), "/scripts/rosx.php", "");
        testing::internal::CaptureStdout();
        // One retry is allowed, so a broken exchange must show exactly one retry line and two
        // connections.
        const auto r = con.Consultar("SELECT 1", 1);
        const std::string salida = testing::internal::GetCapturedStdout();
        if (c.causa.empty()) {
            ASSERT_NE(r, nullptr) << con.ultimoError;
            EXPECT_EQ(r->Registro(0).GetValor(0), "5010");
            EXPECT_EQ(r->Registro(1).GetValor(0), "-56.48");
            EXPECT_EQ(salida, "");
            continue;
        }
        EXPECT_EQ(r, nullptr);
        EXPECT_THAT(con.ultimoError,
                    testing::StartsWith(
                        "TResultadoQuery.ros: error, no se recibió +inicio_query (" + c.causa));
        // The transport cause is embedded verbatim between the parentheses, so the two fields
        // always agree.
        EXPECT_EQ(con.ultimoError, "TResultadoQuery.ros: error, no se recibió +inicio_query (" +
                                       con.ultimoErrorTransporte + ")");
        EXPECT_EQ(salida, "reintentando: 1\n");  // a failed exchange is retried
        EXPECT_EQ(s.Peticiones(), 2);
    }
}

// Network causes must appear in parentheses after the fixed no-marker text.
TEST(Urosx, CausaDeRedSigueAlMensaje) {
    const std::string inicio = "TResultadoQuery.ros: error, no se recibió +inicio_query (";
    {
        SCOPED_TRACE("closed port");
        // A free port with no listener gives a refused connection.
        TDBrosxCon con("127.0.0.1", std::to_string(prueba::PuertoLibre()), "/scripts/rosx.php", "");
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        EXPECT_THAT(con.ultimoError, testing::StartsWith(inicio + "No se puede conectar con "));
        EXPECT_THAT(con.ultimoError, testing::HasSubstr(": conexión rechazada: "));
    }
    {
        SCOPED_TRACE("dripping service past the deadline");
        // A one-second deadline; the service below sends its reply slowly, so reads keep receiving
        // data.
        Entorno plazo("VARN_PLAZO_SEGUNDOS", "1");
        prueba::ServidorCrudo s([](prueba::ConexionCruda& k) {
            if (k.Enviar("HTTP/1.0 200 OK\r\n\r\n")) k.Gotear("+inicio_query\nok\n1\n1\n", 500);
        });
        TDBrosxCon con("127.0.0.1", std::to_string(s.puerto()), "/scripts/rosx.php", "");
        const auto antes = std::chrono::steady_clock::now();
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        // The call must end well under 5 s with the deadline message, which shows that the
        // deadline bounds the whole exchange.
        EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
        EXPECT_THAT(con.ultimoError,
                    testing::StartsWith(inicio + "Plazo de 1 s agotado con " + s.url()));
    }
    {
        SCOPED_TRACE("reply above the cap");
        prueba::ServidorCrudo s([](prueba::ConexionCruda& k) {
            // The declared length is one byte over kLimiteRespuestaBytes while the body actually
            // sent is tiny, so the refusal comes from the header alone.
            k.Enviar(
                "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kLimiteRespuestaBytes + 1) +
                "\r\n\r\n+inicio_query\nok\n0\n0\n");
        });
        TDBrosxCon con("127.0.0.1", std::to_string(s.puerto()), "/scripts/rosx.php", "");
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        EXPECT_THAT(con.ultimoError, testing::StartsWith(inicio + "La respuesta de " + s.url()));
        EXPECT_THAT(con.ultimoError, testing::EndsWith(" supera el límite de 256 MiB)"));
    }
}

// A service may repeat the token it was sent in its own error message; the
// message kept and shown never holds it, in either form the service may
// have decoded it to.
TEST(Urosx, TokenNuncaSeRepiteEnUnMensaje) {
    // The token holds '+', '/', '=' and a percent escape, so the service may echo it raw or
    // form-decoded ('+' as a space, "%41" as 'A'); both forms must be masked as ***.
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    const std::string token = "Tk+9/x=Z%41";
    struct Caso {
        const char* nombre;
        std::string respuesta;
        std::string error;
    } casos[] = {
        {"service error", "+inicio_query\n+error\npasaporte no válido: " + token + "\n",
         "TResultadoQuery.ros: pasaporte no válido: ***\r\n"},
        {"service error, decoded", "+inicio_query\n+error\nrecibido 'Tk 9/x=ZA'\n",
         "TResultadoQuery.ros: recibido '***'\r\n"},
        {"count line", "+inicio_query\nok\n" + token + "\n1\n",
         "\"***\" no es un valor entero válido"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        servicio.Responder(c.respuesta);
        TDBrosxCon con = servicio.Conexion(token);
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        EXPECT_EQ(con.ultimoError, c.error);
    }
}

// An empty port becomes 80, or 443 when the host carries https, and that port is written back to
// the puerto field.
TEST(Urosx, ReglaDeLaUrl) {
    struct Caso {
        std::string host, puerto, url, puertoDespues;
    } casos[] = {
        {"consultas.example", "80", "http://consultas.example:80/scripts/rosx.php", "80"},
        {"consultas.example", "", "http://consultas.example:80/scripts/rosx.php", "80"},
        {"https://consultas.example", "", "https://consultas.example:443/scripts/rosx.php", "443"},
        {"http://consultas.example", "", "http://consultas.example:80/scripts/rosx.php", "80"},
        {"https://consultas.example", "8443", "https://consultas.example:8443/scripts/rosx.php",
         "8443"},
        // The scheme test is a plain substring test.
        {"myhttphost", "81", "myhttphost:81/scripts/rosx.php", "81"},
    };
    for (const Caso& c : casos) {
        TDBrosxCon con(c.host, c.puerto, "/scripts/rosx.php", "");
        EXPECT_EQ(con.Url(), c.url) << c.host;
        EXPECT_EQ(con.puerto, c.puertoDespues) << c.host;
    }
}

// The self-signed certificate fails verification with no CA file, is accepted when VARN_CA_FILE
// names it, and a CA file that does not exist gives a transport error naming ca_file.
TEST(Urosx, HttpsSeVerificaConCaFile) {
    prueba::CarpetaTemporal dir("tls");
    const auto cert = prueba::CrearCertificadoAutofirmado(dir.ruta().string());
    ServidorLoopback servidor(cert.certificado, cert.clave);
    servidor.servidor().Post(
        "/scripts/rosx.php", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("+inicio_query\nok\n1\n1\nt\nn\nseguro\n", "text/plain");
        });
    servidor.Iniciar();
    TDBrosxCon con("https://127.0.0.1", std::to_string(servidor.puerto()), "/scripts/rosx.php", "");
    {
        Entorno sinCa("VARN_CA_FILE", nullptr);
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        EXPECT_THAT(con.ultimoError,
                    testing::StartsWith("TResultadoQuery.ros: error, no se recibió +inicio_query ("
                                        "No se pudo verificar la conexión segura con https://"));
        EXPECT_NE(con.ultimoErrorTransporte.find("verificar"), std::string::npos)
            << con.ultimoErrorTransporte;
    }
    {
        Entorno conCa("VARN_CA_FILE", cert.certificado.c_str());
        EXPECT_EQ(con.ConsultarValor("SELECT 1"), "seguro") << con.ultimoErrorTransporte;
    }
    {
        Entorno caAusente("VARN_CA_FILE", (dir / "no_existe.pem").string().c_str());
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        EXPECT_NE(con.ultimoErrorTransporte.find("ca_file"), std::string::npos);
    }
    // Only the verified query reaches the handler; the failed handshakes never become requests.
    EXPECT_EQ(Recibidas(servidor, 1), 1u);
}

// Each way of not reaching the service gives, after the usual text, what
// failed, one cause in Spanish and the settings to check with where each was
// read: real failures on loopback, no mocks.
TEST(Urosx, FallosDeRedDicenUnaCausaYQueRevisar) {
    // Settings read from /dev/null give no file values, the host comes from the environment and
    // the port stays unset, so each message names VARN_QUERY_HOST as the host's source and the
    // default for query_port.
    Entorno config("VARN_CONFIG", "/dev/null");
    Entorno host("VARN_QUERY_HOST", "127.0.0.1");
    Entorno puerto("VARN_QUERY_PORT", nullptr);
    Entorno plazo("VARN_PLAZO_SEGUNDOS", "1");
    Entorno ca("VARN_CA_FILE", nullptr);
    prueba::CarpetaTemporal dir("causas");
    const auto cert = prueba::CrearCertificadoAutofirmado(dir.ruta().string());
    ServidorLoopback https(cert.certificado, cert.clave);
    https.Iniciar();
    // Reads the request and answers nothing until the client gives up.
    prueba::ServidorCrudo mudo([](prueba::ConexionCruda& k) {
        for (int i = 0; i < 30 && k.Enviar(""); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Two free ports with no listener: one as the target, one as the proxy.
    const std::string cerrado = std::to_string(prueba::PuertoLibre());
    const std::string proxyCerrado = std::to_string(prueba::PuertoLibre());
    const std::string alHost = "query_host (leído de la variable de entorno VARN_QUERY_HOST)";
    struct Caso {
        const char* nombre;
        std::string host, puerto, proxyPuerto;
        std::string detalle;  // between the parentheses
    } casos[] = {
        {"connection refused", "127.0.0.1", cerrado, "",
         "No se puede conectar con http://127.0.0.1:" + cerrado +
             "/scripts/rosx.php: conexión rechazada: ningún servicio atiende en ese puerto; "
             "compruebe " +
             alHost + " y query_port (su valor por defecto)"},
        {"name not found", "nohay.invalid", "80", "",
         "No se encuentra el servidor de http://nohay.invalid:80/scripts/rosx.php: su nombre no "
         "existe en el DNS; compruebe " +
             alHost},
        {"deadline", "127.0.0.1", std::to_string(mudo.puerto()), "",
         "Plazo de 1 s agotado con " + mudo.url() +
             "/scripts/rosx.php: el servidor no terminó de responder a tiempo; compruebe "
             "plazo_segundos (leído de la variable de entorno VARN_PLAZO_SEGUNDOS)"},
        {"TLS not verified", "https://127.0.0.1", std::to_string(https.puerto()), "",
         "No se pudo verificar la conexión segura con https://127.0.0.1:" +
             std::to_string(https.puerto()) +
             "/scripts/rosx.php: el certificado del servidor es autofirmado y no está entre los de "
             "confianza; compruebe ca_file (su valor por defecto)"},
        {"proxy refused", "127.0.0.1", cerrado, proxyCerrado,
         "No se puede conectar con el servidor proxy 127.0.0.1:" + proxyCerrado +
             ": conexión rechazada: ningún servicio atiende en ese puerto; compruebe el servidor "
             "proxy y su puerto en la configuración del programa"},
    };
    // The proxy case names the proxy and its port rather than the target URL, since the connection
    // fails before the target is reached.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TDBrosxCon con(c.host, c.puerto, "/scripts/rosx.php", "");
        if (!c.proxyPuerto.empty()) {
            con.proxy_host = "127.0.0.1";
            con.proxy_puerto = c.proxyPuerto;
        }
        EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
        EXPECT_EQ(con.ultimoError,
                  "TResultadoQuery.ros: error, no se recibió +inicio_query (" + c.detalle + ")");
    }
}

// The extra certificates are read for HTTPS only: an unreadable ca_file
// does not stop a plain HTTP query.
TEST(Urosx, CaFileSoloSeLeeParaHttps) {
    // The CA file path does not exist; the plain HTTP query must still succeed.
    Entorno ca("VARN_CA_FILE", "/no/existe/ca.pem");
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    servicio.Responder("+inicio_query\nok\n1\n1\nt\nn\nclaro\n");
    TDBrosxCon con = servicio.Conexion();
    EXPECT_EQ(con.ConsultarValor("SELECT 1"), "claro") << con.ultimoError;
}

// Skipped when the test proxy cannot run on this machine.
TEST(Urosx, ProxyConUsuarioYClave) {
    prueba::ProxyPrueba proxy("usuario", "s3creta");
    if (!proxy.Disponible()) GTEST_SKIP() << proxy.motivo();
    ServidorLoopback servidor;
    ServicioQuery servicio(servidor);
    servicio.Responder("+inicio_query\nok\n1\n1\nt\nn\nvia%20proxy\n");
    TDBrosxCon con = servicio.Conexion();
    con.proxy_host = "127.0.0.1";
    con.proxy_puerto = std::to_string(proxy.puerto());
    con.proxy_user = "usuario";
    con.proxy_pass = "s3creta";
    EXPECT_EQ(con.ConsultarValor("SELECT 1"), "via proxy") << con.ultimoErrorTransporte;
    ASSERT_EQ(Recibidas(servidor, 1), 1u);
    // A Via header on the request the service received shows it passed through the proxy rather
    // than going direct.
    EXPECT_NE(servidor.Peticiones()[0].Cabecera("Via"), "");  // it really went through

    // A wrong password must be refused by the proxy itself.
    con.proxy_pass = "otra";
    EXPECT_EQ(con.Consultar("SELECT 1"), nullptr);
    EXPECT_THAT(con.ultimoError,
                testing::StartsWith("TResultadoQuery.ros: error, no se recibió +inicio_query ("));
    // The refusal comes as a 407, or as a reset when the proxy left the body
    // unread: the detail names the proxy either way.
    EXPECT_NE(con.ultimoErrorTransporte.find("servidor proxy 127.0.0.1:" + con.proxy_puerto),
              std::string::npos)
        << con.ultimoErrorTransporte;
    // A short wait that must end with the count still 1: the refused request never reached the
    // service.
    EXPECT_EQ(Recibidas(servidor, 2, 300), 1u);  // refused by the proxy, never forwarded
}

// Builds connections from deployment settings: an empty settings file, with port and token taken
// from the environment.
TEST(Urosx, ConexionesDesdeLosAjustesDeDespliegue) {
    prueba::CarpetaTemporal dir("ajustes");
    prueba::EscribirArchivo(dir / "varn.ini", "");
    Entorno config("VARN_CONFIG", (dir / "varn.ini").string().c_str());
    Entorno puerto("VARN_QUERY_PORT", "8080");
    Entorno psp("VARN_PSP", "ficha");
    {
        Entorno sinHost("VARN_QUERY_HOST", nullptr);
        try {
            // Without VARN_QUERY_HOST, construction must throw, and the message must name that
            // variable.
            CrearConexionSeries();
            FAIL() << "no exception";
        } catch (const Excepcion& e) {
            EXPECT_NE(std::string(e.what()).find("VARN_QUERY_HOST"), std::string::npos);
        }
    }
    Entorno host("VARN_QUERY_HOST", "consultas.example");
    const auto a = CrearConexionSeries();
    const auto b = CrearConexionSeriesConToken();
    // Both factories share host, port, script and an empty proxy; only the token differs.
    for (const auto* c : {a.get(), b.get()}) {
        EXPECT_EQ(c->host, "consultas.example");
        EXPECT_EQ(c->puerto, "8080");
        EXPECT_EQ(c->script, "/scripts/rosx.php");
        EXPECT_EQ(c->proxy_host, "");
    }
    EXPECT_EQ(a->psp, "");
    // Only the connection built with a token takes VARN_PSP; the other keeps psp empty.
    EXPECT_EQ(b->psp, "ficha");
}

}  // namespace
}  // namespace varn
