#include "support/temporales.h"

#include <gtest/gtest.h>

// These cases start and kill child processes with fork(): POSIX only. On
// Windows the jobs of varn_batch.exe under Wine run this code, but its
// dead-run and lock-release cases have no test of their own there yet.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/archivo_atomico.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

// host, pid and start of this process, as its transient names carry them.
struct Partes {
    std::string host, pid, inicio;
};
Partes Propias() {
    const std::string n = NombreTemporal("x").filename().string();  // ~varn.H.P.S.N.tmp
    std::vector<std::string> p;
    size_t i = 0;
    for (size_t j; (j = n.find('.', i)) != std::string::npos; i = j + 1)
        p.push_back(n.substr(i, j - i));
    return {p.at(1), p.at(2), p.at(3)};
}

// A pid that no process has: a child that has ended and been reaped.
std::string PidMuerto() {
    const pid_t h = ::fork();
    if (h == 0) ::_exit(0);
    ::waitpid(h, nullptr, 0);
    return std::to_string(h);
}

TEST(Temporales, NombresCortosPropiosYUnicos) {
    std::set<std::string> vistos;
    for (int i = 0; i < 100; ++i) {
        const fs::path t = NombreTemporal("/una/carpeta");
        EXPECT_EQ(t.parent_path(), fs::path("/una/carpeta"));
        const std::string n = t.filename().string();
        EXPECT_LT(n.size(), 64u) << n;
        EXPECT_TRUE(vistos.insert(n).second) << n;
        EXPECT_FALSE(EsTemporalHuerfano(n)) << n;  // this process is alive
    }
}

// Which names count as left by a run that is gone. A pid reused by a later
// process shows in its start time; another machine's runs cannot be
// checked and are left alone; names of other forms are never touched.
TEST(Temporales, QuienDejoElTemporal) {
    const Partes yo = Propias();
    const std::string muerto = PidMuerto();
    const std::string otroHost = yo.host == "00000000" ? "00000001" : "00000000";
    const struct {
        std::string nombre;
        bool huerfano;
    } casos[] = {
        {"~varn." + yo.host + "." + muerto + "." + yo.inicio + ".1.tmp", true},
        {"~varn." + yo.host + "." + muerto + ".5.9.tmp.AbC123", true},  // libzip's own suffix
        {"~varn." + yo.host + "." + yo.pid + ".1" + yo.inicio + ".1.tmp", true},   // pid reused
        {"~varn." + yo.host + "." + yo.pid + "." + yo.inicio + ".77.tmp", false},  // ours
        {"~varn." + otroHost + "." + muerto + ".5.1.tmp", false},
        {"~varn." + yo.host + "." + muerto + ".5.1.dat", false},
        {"~varn." + yo.host + "." + muerto + ".5.1.tmp.toolong", false},
        {"~varn.xx." + muerto + ".5.1.tmp", false},
        // Names of older versions: only the pid is known.
        {"m1234d45000.dat." + muerto + "-3.tmp", true},
        {"c1_series10min.ods." + muerto + "-2.tmp.XyZ789", true},
        {"c1_series10min.sas." + yo.pid + "-1.tmp", false},
        {"notas.tmp", false},
        {"a.b.tmp", false},
        {"c1_series10min.sas", false},
    };
    for (const auto& c : casos) EXPECT_EQ(EsTemporalHuerfano(c.nombre), c.huerfano) << c.nombre;
}

TEST(Temporales, LimpiarQuitaSoloLoDeRunsMuertos) {
    const fs::path dir =
        fs::temp_directory_path() / ("varn_temporales_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Partes yo = Propias();
    const std::string muerto = PidMuerto();
    const std::vector<std::string> quedan = {"c1_series10min.sas", "notas.tmp",
                                             NombreTemporal(dir).filename().string(),
                                             "c1.sas." + yo.pid + "-1.tmp"};
    const std::vector<std::string> van = {
        "~varn." + yo.host + "." + muerto + "." + yo.inicio + ".1.tmp",
        "c1.sas." + muerto + "-1.tmp", "c1.ods." + muerto + "-2.tmp.AbC123"};
    for (const auto& n : quedan) std::ofstream(dir / n) << "x";
    for (const auto& n : van) std::ofstream(dir / n) << "x";
    fs::create_directory(dir / ("~varn." + yo.host + "." + muerto + ".1.1.tmp"));  // a folder
    EXPECT_EQ(LimpiarTemporalesHuerfanos(dir), van.size());
    std::set<std::string> hay;
    for (const auto& e : fs::directory_iterator(dir)) hay.insert(e.path().filename().string());
    std::set<std::string> esperado(quedan.begin(), quedan.end());
    esperado.insert("~varn." + yo.host + "." + muerto + ".1.1.tmp");
    EXPECT_EQ(hay, esperado);

    // The first output written into a folder clears it too.
    for (const auto& n : van) std::ofstream(dir / n) << "x";
    EscribirArchivoAtomico(dir / "salida.txt", "hola");
    for (const auto& n : van) EXPECT_FALSE(fs::exists(dir / n)) << n;
    fs::remove_all(dir);
}

// An output whose name is as long as the file system allows (255 bytes)
// is still written: its transient name does not grow with it.
TEST(Temporales, NombreDeSalidaDeLargoMaximo) {
    const fs::path dir = fs::temp_directory_path() / ("varn_largo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string nombre = std::string(251, 'n') + ".sas";
    ASSERT_EQ(nombre.size(), 255u);
    EscribirArchivoAtomico(dir / nombre, "contenido");
    std::ifstream f(dir / nombre);
    std::string leido;
    std::getline(f, leido);
    EXPECT_EQ(leido, "contenido");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace varn
#endif  // _WIN32
