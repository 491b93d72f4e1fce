// End-to-end tests of varn_batch's code-list mode against a query service on
// loopback: the three .xlt files byte for byte, the token sent with the
// high-voltage lines query only, and how failures end the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "comun/proxy_prueba.h"
#include "comun/respuesta_consulta.h"
#include "comun/servidor_crudo.h"
#include "comun/servidor_loopback.h"
#include "query/codificacion_url.h"
#include "query/urosx.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::LeerArchivo;
using prueba::ServidorLoopback;

// The token passed to the program through VARN_PSP. Every run checks that it never appears on
// standard output or error. The first test expects it in the lines query body exactly as written
// here, not URL-encoded.
constexpr const char* kToken = "Tk+9/x=Z";

// These are the exact SQL texts the program must send. The service matches the decoded sql
// parameter against them byte for byte, so any change in spacing or punctuation here makes the
// service return its unknown-SQL error instead of the canned reply.
const std::string kSqlDemandas =
    "SELECT centrales.centralgeneradora as nombre, (codigosmedidasscada.nid) as nid_SCADA,  "
    "codigosmedidasscada.codigo as codigo, latitud as lat, longitud as lon FROM "
    "codigosmedidasscada INNER JOIN centrales ON centrales.nid = codigosmedidasscada.central JOIN "
    "tiposdecentrales on centrales.tipo = tiposdecentrales.nid WHERE centrales.tipo IN (9) AND "
    "codigosmedidasscada.tipomedida IN (1, 17) AND codigosmedidasscada.estado > 0 ORDER BY tipo";
const std::string kSqlLineas =
    "SELECT b_a.tension AS tension_a, b_b.tension AS tension_b, b_a.descripcion as estacion_a, "
    "b_b.descripcion as estacion_b, medida_scada as nid_SCADA FROM public.linea_alta JOIN "
    "public.barra_alta AS b_a ON linea_alta.barra_a=b_a.id JOIN public.barra_alta AS b_b ON "
    "linea_alta.barra_b=b_b.id WHERE b_a.tension>=150 AND b_b.tension>=150 AND b_a.estacion>0 AND "
    "b_b.estacion>0 AND b_a.estacion<>b_b.estacion;";
const std::string kSqlCentrales =
    "SELECT centrales.centralgeneradora as nombre, (codigosmedidasscada.nid) as nid_SCADA,  "
    "codigosmedidasscada.codigo as codigo, latitud as lat, longitud as lon FROM "
    "codigosmedidasscada INNER JOIN centrales ON centrales.nid = codigosmedidasscada.central JOIN "
    "tiposdecentrales on centrales.tipo = tiposdecentrales.nid WHERE centrales.tipo IN "
    "(0,1,2,3,4, 6) AND codigosmedidasscada.tipomedida IN (1, 17) AND codigosmedidasscada.estado "
    "> 0 ORDER BY tipo";

// A successful reply of text fields; each value's line ends in CR LF.
std::string Respuesta(const std::vector<std::string>& nombres,
                      const std::vector<std::vector<std::string>>& filas) {
    // Every field is declared with type "text", so the expected .xlt contents below show values
    // copied as the service sent them, with no numeric formatting.
    std::vector<prueba::CampoConsulta> campos;
    for (const auto& n : nombres) campos.push_back({"text", n});
    return prueba::RespuestaConsulta(campos, filas, "\r\n");
}

// The second demand row checks value cleanup. " Demanda\tSur " has its outer spaces trimmed and
// keeps its inner tab, and its empty lat and lon become empty cells, as kDemandas shows:
// "Demanda\tSur\t102\tDS\t\t\r\n".
const std::string kRespuestaDemandas = Respuesta(
    {"nombre", "nid_SCADA", "codigo", "lat", "lon"},
    {{"Demanda Norte", "101", "DN1", "-30.9", "-55.5"}, {" Demanda\tSur ", "102", "DS", "", ""}});
const std::string kRespuestaLineas =
    Respuesta({"tension_a", "tension_b", "estacion_a", "estacion_b", "nid_SCADA"},
              {{"500", "500", "Palmar", "Montevideo A", "2001"}});
const std::string kRespuestaCentrales = Respuesta({"nombre", "nid_SCADA", "codigo", "lat", "lon"},
                                                  {{"Central Ñ", "7", "CN", "-32.5", "-57.1"}});

// Expected .xlt bytes. The header row holds the field names in lower case (nid_SCADA is written
// nid_scada), cells are separated by tabs, and every row ends in CR LF, the last one included.
// "Central Ñ" checks that non-ASCII bytes pass through unchanged.
const std::string kDemandas =
    "nombre\tnid_scada\tcodigo\tlat\tlon\r\n"
    "Demanda Norte\t101\tDN1\t-30.9\t-55.5\r\n"
    "Demanda\tSur\t102\tDS\t\t\r\n";
const std::string kLineas =
    "tension_a\ttension_b\testacion_a\testacion_b\tnid_scada\r\n"
    "500\t500\tPalmar\tMontevideo A\t2001\r\n";
const std::string kCentrales =
    "nombre\tnid_scada\tcodigo\tlat\tlon\r\n"
    "Central Ñ\t7\tCN\t-32.5\t-57.1\r\n";

// The query service: each of the three SQL texts gets its reply from the
// table (changeable by the test); any other text gets a service error.
class Servicio {
  public:
    // The handler records the body before choosing a reply, under the same lock that Responder
    // takes. Cuerpos therefore counts every request in arrival order, even while a test swaps
    // replies between runs.
    Servicio() {
        servidor_.servidor().Post(
            "/scripts/rosx.php", [this](const httplib::Request& req, httplib::Response& r) {
                std::lock_guard<std::mutex> l(m_);
                cuerpos_.push_back(req.body);
                // Any SQL text missing from the table gets an error reply, so a query the program
                // sends with different text fails the run instead of passing silently.
                const auto it = respuestas_.find(req.get_param_value("sql"));
                r.set_content(it == respuestas_.end() ? "+inicio_query\n+error\nSQL desconocido\n"
                                                      : it->second,
                              "text/plain");
            });
        servidor_.Iniciar();
    }
    // Replaces the reply for one SQL text. The failure test breaks chosen queries this way and
    // then puts all three good replies back.
    void Responder(const std::string& sql, const std::string& respuesta) {
        std::lock_guard<std::mutex> l(m_);
        respuestas_[sql] = respuesta;
    }
    // Request bodies in the order they arrived, recorded before answering
    // (the server's own record is made afterwards and may be out of order).
    std::vector<std::string> Cuerpos() const {
        std::lock_guard<std::mutex> l(m_);
        return cuerpos_;
    }
    int puerto() const { return servidor_.puerto(); }

  private:
    ServidorLoopback servidor_;
    mutable std::mutex m_;
    std::vector<std::string> cuerpos_;
    // Starts with the good reply for each of the three queries, so the tests that succeed need no
    // setup.
    std::map<std::string, std::string> respuestas_{{kSqlDemandas, kRespuestaDemandas},
                                                   {kSqlLineas, kRespuestaLineas},
                                                   {kSqlCentrales, kRespuestaCentrales}};
};

class CodigosLineas : public testing::Test {
  protected:
    // The empty varn.ini and the home folder give the program settings and a home that belong to
    // this test. The lists folder must exist beforehand, since the missing-folder case shows that
    // a prefix in a folder that does not exist makes the run fail.
    CodigosLineas() {
        prueba::EscribirArchivo(dir_ / "varn.ini", "");
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "listas");
    }
    prueba::ResultadoProceso Ejecutar(const std::vector<std::string>& argumentos,
                                      std::map<std::string, std::string> extra = {}) {
        // Every run points the program at the loopback service and the temporary home and passes
        // the token. VARN_CA_FILE is removed, because "\x01" means removal in prueba::Ejecutar, so
        // a value inherited from the test's own environment does not reach the child.
        std::map<std::string, std::string> entorno = {
            {"VARN_CONFIG", (dir_ / "varn.ini").string()},
            {"VARN_HOME", (dir_ / "home").string()},
            {"VARN_QUERY_HOST", "127.0.0.1"},
            {"VARN_QUERY_PORT", std::to_string(servicio_.puerto())},
            {"VARN_PSP", kToken},
            {"VARN_CA_FILE", "\x01"},
        };
        // Overrides from the test replace the defaults key by key. For example, the bad-port cases
        // set VARN_QUERY_PORT alone, and the host and token stay as above.
        for (auto& [k, v] : extra) entorno[k] = v;
        // Each run starts in the temporary folder with a 30 s limit. The checks that follow run
        // for every call, failing ones included, so a leaked token fails whichever test made that
        // run.
        auto r = prueba::Ejecutar("varn_batch", argumentos, entorno, dir_.ruta().string(), 30);
        EXPECT_FALSE(r.agotado);
        EXPECT_EQ(r.salida.find(kToken), std::string::npos) << r.salida;
        EXPECT_EQ(r.error.find(kToken), std::string::npos) << r.error;
        return r;
    }
    // The prefix is not a folder. The program appends the list name and ".xlt", so Prefijo() plus
    // "demandas.xlt" is the same path as Lista("demandas").
    std::string Prefijo() const { return (dir_ / "listas" / "x_").string(); }
    std::string Lista(const std::string& nombre) const {
        return (dir_ / "listas" / ("x_" + nombre + ".xlt")).string();
    }

    CarpetaTemporal dir_{"codigos"};
    Servicio servicio_;
};

TEST_F(CodigosLineas, EscribeLasTresListasYSoloLaConsultaDeLineasLlevaElToken) {
    // Arguments 3 and 4 are ignored in this mode.
    const auto r = Ejecutar({"bajarCodigosLineas", Prefijo(), "2023-01-01", "x"});
    // Success is silent: status 0 and nothing on either stream.
    EXPECT_EQ(r.estado, 0) << r.error;
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(LeerArchivo(Lista("demandas")), kDemandas);
    EXPECT_EQ(LeerArchivo(Lista("lineas")), kLineas);
    EXPECT_EQ(LeerArchivo(Lista("centrales")), kCentrales);

    // The order of the bodies shows that the queries run one after another: demands, then lines,
    // then plants. Only the lines body ends in "&psp=" followed by the token.
    const auto p = servicio_.Cuerpos();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], "xo=query&sql=" + UrlEncode(kSqlDemandas));
    EXPECT_EQ(p[1], "xo=query&sql=" + UrlEncode(kSqlLineas) + "&psp=" + kToken);
    EXPECT_EQ(p[2], "xo=query&sql=" + UrlEncode(kSqlCentrales));
}

TEST_F(CodigosLineas, FallosTerminanElProgramaYConservanLosArchivosAnteriores) {
    // Each case lists the replies it breaks, the exact standard error text it expects, and which
    // lists must exist afterwards, in writing order.
    struct Caso {
        const char* nombre;
        std::map<std::string, std::string> respuestas;
        std::string mensaje;                // on standard error, the service's line ends trimmed
        std::vector<std::string> escritos;  // files that must exist
    } casos[] = {
        {"lines query fails",
         {{kSqlLineas, "+inicio_query\n+error\npermiso denegado\n+fin_query\n"}},
         "TResultadoQuery.ros: permiso denegado\n",
         {"demandas"}},
        // The fixture checks that the token shows nowhere.
        {"service repeats the token in its message",
         {{kSqlLineas,
           std::string("+inicio_query\n+error\npasaporte no válido: ") + kToken + "\n"}},
         "TResultadoQuery.ros: pasaporte no válido: ***\n",
         {"demandas"}},
        // Each failed query reports its own message, not the last one of
        // its connection.
        {"first and third fail",
         {{kSqlDemandas, "+inicio_query\n+error\nprimero\n"},
          {kSqlCentrales, "+inicio_query\n+error\ntercero\n"}},
         "TResultadoQuery.ros: primero\n",
         {}},
        {"plants query answers nothing",
         {{kSqlCentrales, "<html>502</html>"}},
         "TResultadoQuery.ros: error, no se recibió +inicio_query\n",
         {"demandas", "lineas"}},
        // Refused before its file is touched: no empty list is left behind.
        {"dataset without fields",
         {{kSqlLineas, "+inicio_query\n+fin_query\n"}},
         "SavaDataSet ( Datast vacío ) \n",
         {"demandas"}},
    };
    // Every case starts with no lists on disk, so escritos shows only what this run wrote. Lists
    // are written in the order demands, lines, plants, and writing stops at the first failed
    // dataset. A failed lines query leaves only demandas. A failed demands query leaves nothing,
    // even though plants failed as well.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const char* n : {"demandas", "lineas", "centrales"}) std::filesystem::remove(Lista(n));
        for (const auto& [sql, respuesta] : c.respuestas) servicio_.Responder(sql, respuesta);
        // The count taken before the run, used below to prove that all three queries were sent
        // even when the first one failed.
        const size_t antes = servicio_.Cuerpos().size();
        const auto r = Ejecutar({"bajarCodigosLineas", Prefijo()});
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(r.error, c.mensaje);
        std::vector<std::string> escritos;
        for (const char* n : {"demandas", "lineas", "centrales"}) {
            if (std::filesystem::exists(Lista(n))) escritos.push_back(n);
        }
        EXPECT_EQ(escritos, c.escritos);
        // All three queries ran before any file was written.
        EXPECT_EQ(servicio_.Cuerpos().size(), antes + 3);
        // Puts the good replies back so that the next case changes only what it lists.
        servicio_.Responder(kSqlDemandas, kRespuestaDemandas);
        servicio_.Responder(kSqlLineas, kRespuestaLineas);
        servicio_.Responder(kSqlCentrales, kRespuestaCentrales);
    }
}

TEST_F(CodigosLineas, ErroresDeLineaDeOrdenesYDeAjustes) {
    // Asked for, the usage is an answer (status 0); with no arguments at
    // all it is a usage error (status 2). Neither touches the service.
    const size_t consultas = servicio_.Cuerpos().size();
    const auto ayuda = Ejecutar({"--help"});
    EXPECT_EQ(ayuda.estado, 0);
    EXPECT_EQ(ayuda.error, "");
    // Fragments that must appear somewhere in the help text, which therefore covers the settings,
    // their environment variable names and the exit statuses, not only this mode.
    for (const char* texto :
         {"bajarCodigosLineas [PREFIJO]", "VARN_QUERY_HOST", "query_port", "plazo_segundos",
          "archive_host", "archive_code", "login_host", "VARN_PSP", "VARN_HOME", "ca_file",
          "descargas_simultaneas", "VARN_SIN_DATOS_ES_ERROR", "VARN_HUECO_MAXIMO_MINUTOS",
          "cobertura_minima", "VARN_DIA_FALLIDO", "Estado de salida", "renglón 5"}) {
        EXPECT_NE(ayuda.salida.find(texto), std::string::npos) << texto;
    }
    // "-h" prints the same text as "--help". Running with no arguments prints that same text on
    // standard output, but with status 2.
    const auto h = Ejecutar({"-h"});
    EXPECT_EQ(h.estado, 0);
    EXPECT_EQ(h.salida, ayuda.salida);
    const auto nada = Ejecutar({});
    EXPECT_EQ(nada.estado, 2);
    EXPECT_EQ(nada.salida, ayuda.salida);
    const auto version = Ejecutar({"--version"});
    EXPECT_EQ(version.estado, 0);
    EXPECT_EQ(version.salida, "varn_batch 2.2.1.21\n");
    EXPECT_EQ(servicio_.Cuerpos().size(), consultas);

    // Without a prefix (missing or empty) the lists land in the current
    // folder, as scheduled scripts expect.
    for (const auto& args : {std::vector<std::string>{"bajarCodigosLineas"},
                             std::vector<std::string>{"bajarCodigosLineas", ""}}) {
        SCOPED_TRACE(args.size());
        const auto r = Ejecutar(args);
        EXPECT_EQ(r.estado, 0) << r.error;
        EXPECT_EQ(r.salida, "");
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(LeerArchivo(dir_ / "demandas.xlt"), kDemandas);
        EXPECT_EQ(LeerArchivo(dir_ / "lineas.xlt"), kLineas);
        EXPECT_EQ(LeerArchivo(dir_ / "centrales.xlt"), kCentrales);
        for (const char* n : {"demandas.xlt", "lineas.xlt", "centrales.xlt"}) {
            std::filesystem::remove(dir_ / n);
        }
    }
    // After the removals the folder holds only what the fixture created, so neither run left any
    // other file there.
    EXPECT_EQ(prueba::NombresEn(dir_.ruta()),
              (std::vector<std::string>{"home", "listas", "varn.ini"}));

    // query_port is checked when the settings load, naming where it was read.
    for (const char* puerto : {"abc", "0", "65536", "80x"}) {
        const auto r = Ejecutar({"bajarCodigosLineas", Prefijo()}, {{"VARN_QUERY_PORT", puerto}});
        EXPECT_EQ(r.estado, 1);
        EXPECT_EQ(r.error, std::string("El ajuste query_port (variable de entorno VARN_QUERY_PORT) "
                                       "debe ser un número entero de 1 a 65535: \"") +
                               puerto + "\"\n");
    }
    // The two runs without a prefix made 3 queries each, giving consultas + 6. The four bad-port
    // runs therefore sent none, because the settings are checked before any connection is made.
    EXPECT_EQ(servicio_.Cuerpos().size(), consultas + 6);

    // "\x01" removes VARN_QUERY_HOST from the child's environment, and the error must name the
    // missing variable.
    const auto sinHost = Ejecutar({"bajarCodigosLineas", Prefijo()}, {{"VARN_QUERY_HOST", "\x01"}});
    EXPECT_EQ(sinHost.estado, 1);
    EXPECT_NE(sinHost.error.find("VARN_QUERY_HOST"), std::string::npos) << sinHost.error;

    // The folder does not exist, so writing the first list fails. The error must name that list's
    // full path: the prefix followed by "demandas.xlt".
    const std::string sinCarpeta = (dir_ / "no_existe" / "x_").string();
    const auto carpeta = Ejecutar({"bajarCodigosLineas", sinCarpeta});
    EXPECT_EQ(carpeta.estado, 1);
    EXPECT_NE(carpeta.error.find(sinCarpeta + "demandas.xlt"), std::string::npos) << carpeta.error;

    // The keyword is case-sensitive: anything else is the batch mode, which
    // fails on its own and touches neither the service nor the lists.
    const size_t antes = servicio_.Cuerpos().size();
    // The keyword differs only in case, so the run takes the batch mode.
    const auto otro = Ejecutar({"bajarcodigoslineas", Prefijo()});
    EXPECT_EQ(otro.estado, 1);
    EXPECT_NE(otro.error, "");
    EXPECT_FALSE(std::filesystem::exists(Lista("demandas")));
    EXPECT_EQ(servicio_.Cuerpos().size(), antes);
}

// Replies that did not arrive whole, and services that never answer, end the
// program before any list is written, with the cause after the usual text.
TEST_F(CodigosLineas, IntercambiosIncompletosTerminanElProgramaConSuCausa) {
    // The demands reply cut just after the first two characters of "101", so it ends in "10": a
    // value with no line end.
    const std::string cortada = kRespuestaDemandas.substr(0, kRespuestaDemandas.find("101") + 2);
    struct Caso {
        const char* nombre;
        std::function<void(prueba::ConexionCruda&)> demandas;  // the other two answer well
        std::map<std::string, std::string> entorno;
        std::string causa;
    } casos[] = {
        {"reply cut in the middle of a value",
         [&cortada](prueba::ConexionCruda& k) {
             // Content-Length announces the whole reply, but only the cut part is sent, so the
             // program receives fewer bytes than promised.
             k.Enviar("HTTP/1.0 200 OK\r\nContent-Length: " +
                      std::to_string(kRespuestaDemandas.size()) + "\r\n\r\n" + cortada);
         },
         {},
         "Respuesta incompleta de http://127.0.0.1:"},
        {"connection reset in the middle of a value",
         [&cortada](prueba::ConexionCruda& k) {
             // No Content-Length is sent, so only the connection ending can mark the end of the
             // body. The reset 50 ms after the cut part arrives ends it in the middle of a value.
             k.Enviar("HTTP/1.0 200 OK\r\n\r\n" + cortada);
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             k.Reiniciar();
         },
         {},
         "Respuesta incompleta de http://127.0.0.1:"},
        {"service dripping past the deadline",
         [](prueba::ConexionCruda& k) {
             // The headers go out at once, and then the first 8 bytes of the reply trickle in, so
             // the 1 s deadline set for this case runs out while data is still arriving.
             if (k.Enviar("HTTP/1.0 200 OK\r\n\r\n"))
                 k.Gotear(kRespuestaDemandas.substr(0, 8), 400);
         },
         {{"VARN_PLAZO_SEGUNDOS", "1"}},
         "Plazo de 1 s agotado con http://127.0.0.1:"},
        {"closed port", nullptr, {}, "No se puede conectar con http://127.0.0.1:"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const char* n : {"demandas", "lineas", "centrales"}) std::filesystem::remove(Lista(n));
        std::optional<prueba::ServidorCrudo> servidor;
        int puerto = prueba::PuertoLibre();
        if (c.demandas) {
            // Only the demands request gets the case's behavior. The other two are told apart by
            // the psp parameter, which only the lines query carries, and get their good replies.
            servidor.emplace([&c](prueba::ConexionCruda& k) {
                const std::string cuerpo = k.Cuerpo();
                if (cuerpo == "xo=query&sql=" + UrlEncode(kSqlDemandas)) return c.demandas(k);
                k.Enviar("HTTP/1.0 200 OK\r\n\r\n" + (cuerpo.find("psp=") == std::string::npos
                                                          ? kRespuestaCentrales
                                                          : kRespuestaLineas));
            });
            puerto = servidor->puerto();
        }
        auto entorno = c.entorno;
        entorno["VARN_QUERY_PORT"] = std::to_string(puerto);
        const auto r = Ejecutar({"bajarCodigosLineas", Prefijo()}, entorno);
        EXPECT_EQ(r.estado, 1);
        // Every cause is appended in parentheses to the same text. The port number that follows
        // the colon changes from run to run, so only the beginning of the message is compared.
        EXPECT_THAT(r.error,
                    testing::StartsWith(
                        "TResultadoQuery.ros: error, no se recibió +inicio_query (" + c.causa))
            << r.error;
        // No list exists after any of these runs, because all three queries must succeed before
        // writing starts.
        for (const char* n : {"demandas", "lineas", "centrales"}) {
            EXPECT_FALSE(std::filesystem::exists(Lista(n))) << n;
        }
    }
}

}  // namespace
}  // namespace varn
