// End-to-end tests of varn_sim: one simulator process (a fixed month of data,
// a known seed, password and token, one failing day) serves every test of
// this file; the tests talk to it with the real query client and with plain
// HTTP and HTTPS clients.
#include "comun/simulador.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "catalogue/controlador_catalogo.h"
#include "comun/entorno.h"
#include "comun/proceso.h"
#include "query/codificacion_url.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/sincronizacion.h"
#include "scada_store/ventana_diaria.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "varn_batch/codigos.h"

namespace varn {
namespace {

using prueba::SimuladorEnMarcha;

const int32_t kDesde = DiaDeFecha(2024, 3, 1);
const int32_t kHasta = DiaDeFecha(2024, 3, 31);
const int32_t kDiaQueFalla = DiaDeFecha(2024, 3, 10);
constexpr const char* kToken = "tok-prueba_7";
constexpr const char* kClave = "cl@ve &=+#% x";

SimuladorEnMarcha& Sim() {
    static SimuladorEnMarcha sim({"--seed", "7", "--desde", "2024-03-01", "--hasta", "2024-03-31",
                                  "--usuario", "analista", "--clave", kClave, "--token", kToken,
                                  "--fallar-dias", "2024-03-10"});
    return sim;
}

std::unique_ptr<TDBrosxCon> Conexion(const std::string& psp = "") {
    return std::make_unique<TDBrosxCon>(Sim().Valor("query_host"), Sim().Valor("query_port"),
                                        "/scripts/rosx.php", psp);
}

// Every row of a result as texts.
std::vector<std::vector<std::string>> Filas(TResultadoQuery& r) {
    std::vector<std::vector<std::string>> filas;
    for (r.First(); !r.Eof(); r.Next()) {
        std::vector<std::string> fila;
        for (int32_t i = 0; i < r.nCampos; ++i) fila.push_back(r.Fields[i].AsString());
        filas.push_back(std::move(fila));
    }
    return filas;
}

std::vector<std::string> Nombres(const TResultadoQuery& r) {
    std::vector<std::string> n;
    for (const auto& c : r.campos) n.push_back(c.nombre);
    return n;
}

std::vector<std::vector<std::string>> Consulta(const std::string& sql,
                                               const std::string& psp = "") {
    auto con = Conexion(psp);
    auto r = con->Consultar(sql);
    if (!r) ADD_FAILURE() << sql << "\n-> " << con->ultimoError;
    return r ? Filas(*r) : std::vector<std::vector<std::string>>{};
}

// The only entry of a ZIP held in memory: its name and bytes; empty texts
// when the bytes are not a ZIP of exactly one readable entry.
std::pair<std::string, std::string> UnicaEntrada(const std::string& zipBytes) {
    try {
        const TZipLectura zip = TZipLectura::DeMemoria(zipBytes, "");
        const std::optional<TEntradaZip> e = zip.Cantidad() == 1 ? zip.Entrada(0) : std::nullopt;
        if (!e) return {"", ""};
        return {e->nombre, zip.Leer(e->nombre)};
    } catch (const Excepcion&) {
        return {"", ""};
    }
}

httplib::Result PedirArchivo(const httplib::Params& campos) {
    const std::string host = Sim().Valor("archive_host");
    httplib::Client c("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c.Post("/zeros/getvhdiario.php", campos);
}

httplib::Params CamposArchivo(int32_t medida, int32_t dia) {
    return {{"p", "qxv"},
            {"a", std::to_string(DescomponerFechaHora(dia).anio)},
            {"m", std::to_string(medida)},
            {"d", std::to_string(dia)}};
}

std::unique_ptr<TVentanaDiaria> VentanaDe(int32_t medida, int32_t dia) {
    auto r = PedirArchivo(CamposArchivo(medida, dia));
    if (!r || r->status != 200) {
        ADD_FAILURE() << "no archive for " << medida << "/" << dia;
        return nullptr;
    }
    const auto [nombre, bytes] = UnicaEntrada(r->body);
    EXPECT_EQ(nombre, "m" + std::to_string(medida) + "d" + std::to_string(dia) + ".dat");
    std::istringstream flujo(bytes);
    return TVentanaDiaria::CreateFromStream(flujo, nombre);
}

TEST(Simulador, CatalogueQueriesOfTheDesktopProgram) {
    const int central = Sim().Demo("central");
    ASSERT_GT(central, 0);

    auto con = Conexion();
    auto r = con->Consultar(TukestroController::SqlCentrales(1));
    ASSERT_TRUE(r) << con->ultimoError;
    EXPECT_EQ(Nombres(*r), (std::vector<std::string>{"nid", "centralgeneradora"}));
    EXPECT_EQ(r->campos[0].tipo, "int4");
    const auto plantas = Filas(*r);
    ASSERT_GE(plantas.size(), 12u);
    EXPECT_TRUE(std::is_sorted(plantas.begin(), plantas.end(),
                               [](const auto& a, const auto& b) { return a[1] < b[1]; }));
    std::set<std::string> ids;
    for (const auto& p : plantas) ids.insert(p[0]);
    EXPECT_TRUE(ids.count(std::to_string(central)));
    // Retired plants and plants of system 2 are not listed; all systems adds the latter.
    const auto todas = Consulta(TukestroController::SqlCentrales(-1));
    EXPECT_GT(todas.size(), plantas.size());
    const auto retiradas = Consulta("SELECT nid FROM centrales WHERE activo = 0");
    ASSERT_FALSE(retiradas.empty());
    for (const auto& x : retiradas) EXPECT_FALSE(ids.count(x[0])) << x[0];

    const auto tipos = Consulta(TukestroController::SqlTiposMedida(central));
    ASSERT_GE(tipos.size(), 4u);
    std::map<std::string, std::string> unidades;
    for (const auto& t : tipos) {
        EXPECT_NE(t[3], "X");
        unidades[t[0]] = t[2];
    }
    EXPECT_EQ(unidades["1"], "MW");
    EXPECT_EQ(unidades["3"], "m/s");
    EXPECT_EQ(unidades["4"], "\u00b0");

    struct Caso {
        std::string sql;
        std::string esperado;  // field 0 of row 0, "" for no row
    } casos[] = {
        {TukestroController::SqlNidMedida(central, 1), std::to_string(Sim().Demo("potencia"))},
        {TukestroController::SqlNidMedida(central, 4), std::to_string(Sim().Demo("direccion"))},
        {TukestroController::SqlNidMedida(central, 5), ""},
        {TukestroController::SqlUnidades(4), "\u00b0"},
        {TukestroController::SqlUnidades(17), "MW"},
        {TukestroController::SqlUnidades(999), ""},
    };
    for (const auto& c : casos) {
        const auto filas = Consulta(c.sql);
        EXPECT_EQ(filas.empty() ? "" : filas[0][0], c.esperado) << c.sql;
    }

    const std::string ahora = con->ConsultarValor("SELECT NOW();");
    ASSERT_EQ(ahora.size(), 19u) << ahora;
    const double dt = IsoAFechaHora(ahora);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_NEAR(dt,
                DiaDeFecha(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                    (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0,
                2.0 / 1440);
}

TEST(Simulador, CodeListQueriesOfTheConsoleProgram) {
    const std::vector<std::string> columnas{"nombre", "nid_scada", "codigo", "lat", "lon"};

    // The plants of each type, to check every listed row against.
    std::map<std::string, int> tipoDe;
    for (const auto& f : Consulta("SELECT centralgeneradora, tipo FROM centrales")) {
        tipoDe[f[0]] = std::stoi(f[1]);
    }
    const std::string potencia = std::to_string(Sim().Demo("potencia"));
    const std::string velocidad = std::to_string(Sim().Demo("velocidad"));

    struct Lista {
        const char* sql;
        std::set<int> tipos;
    } listas[] = {{kSqlDemandas, {9}}, {kSqlCentrales, {0, 1, 2, 3, 4, 6}}};
    for (const Lista& l : listas) {
        auto con = Conexion();
        auto r = con->Consultar(l.sql);
        ASSERT_TRUE(r) << con->ultimoError;
        EXPECT_EQ(Nombres(*r), columnas);
        const auto filas = Filas(*r);
        ASSERT_FALSE(filas.empty());
        std::set<std::string> nids;
        int tipoPrevio = -1;
        for (const auto& f : filas) {
            ASSERT_TRUE(tipoDe.count(f[0])) << f[0];
            EXPECT_TRUE(l.tipos.count(tipoDe[f[0]])) << f[0];
            EXPECT_GE(tipoDe[f[0]], tipoPrevio) << "ORDER BY tipo";
            tipoPrevio = tipoDe[f[0]];
            EXPECT_TRUE(nids.insert(f[1]).second) << "repeated " << f[1];
            EXPECT_LT(std::stod(f[3]), -29.0);  // latitudes of the region
            EXPECT_LT(std::stod(f[4]), -53.0);
        }
        if (l.tipos.count(2)) {
            EXPECT_TRUE(nids.count(potencia));
            EXPECT_FALSE(nids.count(velocidad));  // only active power (1, 17)
        }
    }

    auto con = Conexion(kToken);
    auto r = con->Consultar(kSqlLineas);
    ASSERT_TRUE(r) << con->ultimoError;
    EXPECT_EQ(Nombres(*r), (std::vector<std::string>{"tension_a", "tension_b", "estacion_a",
                                                     "estacion_b", "nid_scada"}));
    const auto filas = Filas(*r);
    const auto todas = Consulta("SELECT count(*) FROM public.linea_alta", kToken);
    ASSERT_FALSE(filas.empty());
    EXPECT_LT(filas.size(), static_cast<size_t>(std::stoi(todas.at(0).at(0))));  // some filtered
    for (const auto& f : filas) {
        EXPECT_GE(std::stod(f[0]), 150.0);
        EXPECT_GE(std::stod(f[1]), 150.0);
        EXPECT_NE(f[2], f[3]);
    }
}

TEST(Simulador, PublicSchemaAnswersOnlyWithTheToken) {
    for (const std::string sql :
         {"SELECT id, tension FROM public.barra_alta", "SELECT count(*) FROM public.linea_alta",
          "SELECT * FROM centrales JOIN public.barra_alta ON 1 = 1"}) {
        for (const std::string psp : {"", "otro", "tok-prueba_"}) {
            auto con = Conexion(psp);
            EXPECT_FALSE(con->Consultar(sql)) << sql << " psp=" << psp;
            EXPECT_NE(con->ultimoError.find("psp"), std::string::npos) << con->ultimoError;
        }
        auto con = Conexion(kToken);
        EXPECT_TRUE(con->Consultar(sql)) << sql << ": " << con->ultimoError;
    }
}

TEST(Simulador, WritesAndSecondStatementsAreRefused) {
    const char* sqls[] = {
        "INSERT INTO centrales (nid, centralgeneradora) VALUES (999, 'x')",
        "UPDATE centrales SET activo = 0",
        "DELETE FROM tsdb_diarios",
        "DROP TABLE centrales",
        "CREATE TABLE x (a int)",
        "CREATE TEMP TABLE x (a int)",
        "ATTACH DATABASE '/tmp/varn_sim_ataque.db' AS x",
        "PRAGMA writable_schema = 1",
        "BEGIN",
        "SELECT 1; DELETE FROM centrales",
        "SELECT 1; SELECT 2",
        "",
    };
    const auto antes = Consulta("SELECT count(*), sum(activo) FROM centrales");
    for (const char* sql : sqls) {
        auto con = Conexion(kToken);
        EXPECT_FALSE(con->Consultar(sql)) << sql;
        EXPECT_EQ(con->ultimoError.rfind("TResultadoQuery.ros: ", 0), 0u) << con->ultimoError;
    }
    EXPECT_EQ(Consulta("SELECT count(*), sum(activo) FROM centrales"), antes);
    EXPECT_FALSE(std::filesystem::exists("/tmp/varn_sim_ataque.db"));
    // A trailing semicolon or comment is not a second statement.
    EXPECT_EQ(Consulta("SELECT 1 AS uno; -- fin\n"),
              (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST(Simulador, IndexAndArchivesAgree) {
    const int32_t medida = Sim().Demo("potencia");
    const int32_t d0 = DiaDeFecha(2024, 3, 5), d1 = DiaDeFecha(2024, 3, 7);
    auto con = Conexion();
    auto r = con->Consultar(SqlIndiceDiarios(medida, d0, d1));
    ASSERT_TRUE(r) << con->ultimoError;
    EXPECT_EQ(r->campos[1].tipo, "timestamp");
    int32_t esperado = d0 - 1;
    for (r->First(); !r->Eof(); r->Next(), ++esperado) {
        const int32_t dia = r->Fields[0].AsInteger(0);
        const double stamp = r->Fields[1].AsDateTime(0);
        EXPECT_EQ(dia, esperado);
        EXPECT_EQ(r->Fields[3].AsInteger(0), medida);
        EXPECT_GT(stamp, dia + 1.0);  // updated after the day ended
        auto v = VentanaDe(medida, dia);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->nid_Medida, medida);
        EXPECT_EQ(v->kDia, dia);
        EXPECT_EQ(v->dtUltimaActualizacion, stamp);  // bit for bit
        ASSERT_GT(v->muestras.size(), 500u);
        for (size_t i = 0; i < v->muestras.size(); ++i) {
            EXPECT_GE(v->muestras[i].dt, dia);
            EXPECT_LT(v->muestras[i].dt, dia + 1.0);
            if (i) {
                ASSERT_GT(v->muestras[i].dt, v->muestras[i - 1].dt) << i;
            }
        }
    }
    EXPECT_EQ(esperado, d1 + 1);

    // Days absent from the index are unknown to the archive service too.
    const auto huecos =
        Consulta("SELECT medida, count(*) FROM tsdb_diarios GROUP BY medida HAVING count(*) < " +
                 std::to_string(kHasta - kDesde + 1));
    ASSERT_FALSE(huecos.empty());
    const int32_t conHueco = std::stoi(huecos[0][0]);
    std::set<int32_t> presentes;
    for (const auto& f : Consulta("SELECT dia FROM tsdb_diarios WHERE medida = " + huecos[0][0])) {
        presentes.insert(std::stoi(f[0]));
    }
    int32_t faltante = kDesde;
    while (presentes.count(faltante)) ++faltante;
    auto res = PedirArchivo(CamposArchivo(conHueco, faltante));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    res = PedirArchivo(CamposArchivo(medida, kDesde - 1));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(Simulador, SamplesLookLikeScada) {
    // Over a few days: some invalid samples, a wind direction crossing north,
    // irregular steps; the same request twice gives the same bytes.
    int invalidas = 0;
    double minDir = 360, maxDir = 0;
    std::set<long> pasos;
    for (int32_t dia = kDesde; dia < kDesde + 6; ++dia) {
        for (const char* clave : {"potencia", "direccion"}) {
            auto v = VentanaDe(Sim().Demo(clave), dia);
            ASSERT_TRUE(v);
            for (size_t i = 0; i < v->muestras.size(); ++i) {
                const auto& m = v->muestras[i];
                if (m.calidad < 0) ++invalidas;
                if (i) pasos.insert(std::lround((m.dt - v->muestras[i - 1].dt) * 86400));
                if (std::string(clave) == "direccion" && m.calidad >= 0) {
                    ASSERT_GE(m.valor, 0.0);
                    ASSERT_LT(m.valor, 360.0);
                    minDir = std::min(minDir, m.valor);
                    maxDir = std::max(maxDir, m.valor);
                }
            }
        }
    }
    EXPECT_GT(invalidas, 0);
    EXPECT_LT(minDir, 20.0);
    EXPECT_GT(maxDir, 340.0);
    EXPECT_GT(pasos.size(), 50u);  // not a regular grid

    const auto a = PedirArchivo(CamposArchivo(Sim().Demo("velocidad"), kDesde + 2));
    const auto b = PedirArchivo(CamposArchivo(Sim().Demo("velocidad"), kDesde + 2));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(UnicaEntrada(a->body).second, UnicaEntrada(b->body).second);
}

TEST(Simulador, ArchiveErrors) {
    const int32_t medida = Sim().Demo("potencia");
    auto campos = CamposArchivo(medida, kDesde + 3);
    struct Caso {
        const char* que;
        httplib::Params campos;
        int estado;
    };
    auto sin = [&](const char* campo) {
        httplib::Params p = campos;
        p.erase(campo);
        return p;
    };
    auto con = [&](const char* campo, const char* valor) {
        httplib::Params p = sin(campo);
        p.emplace(campo, valor);
        return p;
    };
    const Caso casos[] = {
        {"wrong code", con("p", "abc"), 403},
        {"no code", sin("p"), 400},
        {"no day", sin("d"), 400},
        {"day not a number", con("d", "45x"), 400},
        {"unknown measure", con("m", "999999"), 404},
        {"year of another day", con("a", "2023"), 404},
    };
    for (const Caso& c : casos) {
        auto r = PedirArchivo(c.campos);
        ASSERT_TRUE(r) << c.que;
        EXPECT_EQ(r->status, c.estado) << c.que;
        EXPECT_NE(r->body.find("<html>"), std::string::npos) << c.que;
    }

    auto r = PedirArchivo(CamposArchivo(medida, kDiaQueFalla));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.rfind("PK", 0), 0u);
    EXPECT_TRUE(UnicaEntrada(r->body).first.empty());  // libzip cannot open it
    EXPECT_TRUE(
        UnicaEntrada(PedirArchivo(CamposArchivo(medida, kDiaQueFalla + 1))->body).second.size());
}

TEST(Simulador, TheStoreSynchronisesFromItThroughItsIni) {
    // The programs' own settings come from the ini the simulator wrote.
    Sim().ApuntarAjustes();
    IniciarCarpetasFijas();
    ASSERT_EQ(CarpetaHome(), std::filesystem::path(Sim().Home()));

    auto con = CrearConexionSeries();
    const int32_t medida = Sim().Demo("direccion");
    EXPECT_FALSE(SincronizarDiarios(*con, medida, kDesde + 1, kDesde + 3));  // downloaded
    for (int32_t dia = kDesde; dia <= kDesde + 3; ++dia) {
        auto v = TVentanaDiaria::CreateFromFile(medida, dia);
        EXPECT_EQ(v->kDia, dia);
        EXPECT_FALSE(v->muestras.empty()) << dia;
    }
    EXPECT_TRUE(SincronizarDiarios(*con, medida, kDesde + 1, kDesde + 3));  // all current

    try {
        SincronizarDiarios(*con, medida, kDiaQueFalla - 1, kDiaQueFalla + 1);
        ADD_FAILURE() << "the failing day did not fail";
    } catch (const Excepcion& e) {
        const std::filesystem::path zip =
            std::filesystem::path(NombreArchivoDiario(medida, kDiaQueFalla, false))
                .replace_extension(".zip");
        EXPECT_EQ(std::string(e.what()),
                  "No fue posible bajar el archivo Medida: " + std::to_string(medida) + " kDia: " +
                      std::to_string(kDiaQueFalla) + " (" + FechaHoraAIso(kDiaQueFalla) +
                      "): la respuesta del servicio de archivos no es un archivo ZIP (HTTP 200, "
                      "tipo application/zip); revise el ajuste archive_code; la respuesta quedó "
                      "en " +
                      zip.string());
    }
    prueba::FijarEntorno("VARN_CONFIG", nullptr);
    RecargarAjustes();
}

TEST(Simulador, LoginOverTlsGivesTheTokenForTheRightPassword) {
    const std::string host = Sim().Valor("login_host");
    const int puerto = std::stoi(host.substr(host.find(':') + 1));
    auto pedir = [&](const std::string& usuario, const std::string& clave, bool conCa) {
        httplib::SSLClient c("127.0.0.1", puerto);
        if (conCa) c.set_ca_cert_path(Sim().Valor("ca_file").c_str());
        c.enable_server_certificate_verification(true);
        c.set_connection_timeout(5);
        return c.Get(
            ("/rpc.php?xf=login&usuario=" + UrlEncode(usuario) + "&pass=" + UrlEncode(clave))
                .c_str());
    };
    auto r = pedir("analista", kClave, true);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_NE(r->body.find(std::string("<pasaporte>") + kToken + "</pasaporte>"), std::string::npos)
        << r->body;

    for (const auto& [usuario, clave] : std::vector<std::pair<std::string, std::string>>{
             {"analista", "cl@ve &=+#%"}, {"analista", ""}, {"otro", kClave}, {"", ""}}) {
        auto m = pedir(usuario, clave, true);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->body.find("<pasaporte>"), std::string::npos) << usuario << "/" << clave;
        EXPECT_NE(m->status, 200);
    }
    // Without the simulator's certificate as CA the connection is refused.
    EXPECT_FALSE(pedir("analista", kClave, false));
}

TEST(Simulador, ListensOnLoopbackOnly) {
    EXPECT_EQ(Sim().Valor("query_host"), "127.0.0.1");
    EXPECT_EQ(Sim().Valor("archive_host").rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(Sim().Valor("login_host").rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(Sim().Valor("psp"), kToken);
    EXPECT_EQ(Sim().Valor("home"), Sim().Home());
    EXPECT_TRUE(std::filesystem::exists(Sim().Valor("ca_file")));
    EXPECT_EQ(std::filesystem::status(Sim().RutaIni()).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // Every listening socket of the three ports is bound to 127.0.0.1
    // (0100007F in /proc/net/tcp), none to a wildcard or another address.
    std::set<int> puertos{std::stoi(Sim().Valor("query_port"))};
    for (const char* k : {"archive_host", "login_host"}) {
        const std::string h = Sim().Valor(k);
        puertos.insert(std::stoi(h.substr(h.find(':') + 1)));
    }
    std::map<int, std::set<std::string>> direcciones;
    for (const char* archivo : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream f(archivo);
        std::string linea;
        std::getline(f, linea);
        while (std::getline(f, linea)) {
            std::istringstream s(linea);
            std::string n, local, remota, estado;
            s >> n >> local >> remota >> estado;
            if (estado != "0A") continue;  // LISTEN
            const int p = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
            if (puertos.count(p)) direcciones[p].insert(local.substr(0, local.find(':')));
        }
    }
    for (const int p : puertos) {
        EXPECT_EQ(direcciones[p], (std::set<std::string>{"0100007F"})) << "port " << p;
    }
    EXPECT_TRUE(Conexion()->Consultar("SELECT 1"));
}

TEST(Simulador, CommandLineAndCleanStop) {
    auto ayuda = prueba::Ejecutar("varn_sim", {"--help"}, {}, {}, 20);
    EXPECT_EQ(ayuda.estado, 0);
    for (const char* o : {"--seed", "--desde", "--hasta", "--codigo", "--usuario", "--clave",
                          "--token", "--latencia-ms", "--fallar-dias", "--puerto-consultas",
                          "--puerto-archivo", "--puerto-login", "--ini", "--carpeta", "--home"}) {
        EXPECT_NE(ayuda.salida.find(o), std::string::npos) << o;
    }
    for (const std::vector<std::string>& malos :
         {std::vector<std::string>{"--semilla", "3"},
          {"--desde", "2024-02-30"},
          {"--latencia-ms"},
          {"--desde", "2024-03-02", "--hasta", "2024-03-01"},
          {"--token", "a&b"}}) {
        auto r = prueba::Ejecutar("varn_sim", malos, {}, {}, 20);
        EXPECT_EQ(r.estado, 2) << malos[0];
        EXPECT_NE(r.error.find("varn_sim: "), std::string::npos) << malos[0];
        EXPECT_EQ(r.salida.find("listo"), std::string::npos);
    }

    // A port in use is an error, not a port shared with another process.
    auto ocupado = prueba::Ejecutar("varn_sim",
                                    {"--puerto-consultas", Sim().Valor("query_port"), "--desde",
                                     "2024-03-01", "--hasta", "2024-03-01"},
                                    {}, {}, 20);
    EXPECT_EQ(ocupado.estado, 1);
    EXPECT_NE(ocupado.error.find("cannot listen on 127.0.0.1"), std::string::npos) << ocupado.error;

    // A second simulator with the same seed, another day range, extra
    // latency and its own access code: the same day serves the same daily
    // file, and SIGTERM stops it with status 0.
    SimuladorEnMarcha otro({"--seed", "7", "--latencia-ms", "150", "--codigo", "zzz", "--desde",
                            "2024-03-01", "--hasta", "2024-03-02"});
    EXPECT_EQ(otro.Valor("archive_code"), "zzz");
    EXPECT_EQ(otro.Valor("psp").size(), 32u);  // a random token when none is given
    EXPECT_NE(otro.Valor("psp"), kToken);
    TDBrosxCon con(otro.Valor("query_host"), otro.Valor("query_port"), "/scripts/rosx.php", "");
    const auto inicio = std::chrono::steady_clock::now();
    // Nothing is archived past --hasta.
    EXPECT_EQ(con.ConsultarValor("SELECT count(*) FROM tsdb_diarios WHERE dia > " +
                                 std::to_string(DiaDeFecha(2024, 3, 2))),
              "0");
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(150));
    const std::string host = otro.Valor("archive_host");
    httplib::Client http("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
    auto campos = CamposArchivo(Sim().Demo("velocidad"), kDesde);
    auto propio = PedirArchivo(campos);
    campos.find("p")->second = "zzz";
    auto ajeno = http.Post("/zeros/getvhdiario.php", campos);
    ASSERT_TRUE(propio && ajeno);
    ASSERT_EQ(ajeno->status, 200);
    const std::string dat = UnicaEntrada(propio->body).second;
    EXPECT_GT(dat.size(), 1000u);
    EXPECT_EQ(UnicaEntrada(ajeno->body).second, dat);

    EXPECT_EQ(otro.Detener(), 0);
    EXPECT_NE(otro.Salida().find("stopping (SIGTERM)"), std::string::npos);
}

}  // namespace
}  // namespace varn
