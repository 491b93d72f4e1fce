// End-to-end tests of varn_sim as a process: the shared simulator listens on
// loopback only and writes a private ini; the command line, a port in use,
// a second simulator with the same seed, and a clean stop on SIGTERM. Each
// service has its own file (simulador_compartido.h lists them).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "comun/proceso.h"
#include "simulador_compartido.h"

namespace varn {
namespace {

using prueba::CamposArchivo;
using prueba::Conexion;
using prueba::kDesde;
using prueba::kToken;
using prueba::PedirArchivo;
using prueba::Sim;
using prueba::SimuladorEnMarcha;
using prueba::UnicaEntrada;

TEST(Simulador, SoloEscuchaEnLoopback) {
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

TEST(Simulador, LineaDeOrdenesYParadaLimpia) {
    auto ayuda = prueba::Ejecutar("varn_sim", {"--help"}, {}, {}, 20);
    EXPECT_EQ(ayuda.estado, 0);
    for (const char* o : {"--seed", "--desde", "--hasta", "--codigo", "--usuario", "--clave",
                          "--token", "--latencia-ms", "--fallar-dias", "--omitir-dias",
                          "--dias-vacios", "--dias-invalidos", "--puerto-consultas",
                          "--puerto-archivo", "--puerto-login", "--ini", "--carpeta", "--home"}) {
        EXPECT_NE(ayuda.salida.find(o), std::string::npos) << o;
    }
    for (const std::vector<std::string>& malos :
         {std::vector<std::string>{"--semilla", "3"},
          {"--desde", "2024-02-30"},
          {"--dias-vacios", "2024-03-01,2024-02-30"},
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
