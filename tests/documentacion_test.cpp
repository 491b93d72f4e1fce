// What varn_batch --help says, what README.md says and what the Windows
// package's LEEME.txt says must agree: the same settings with the same
// environment variables, the same exit statuses, and the weekly schedule in
// each. The lists are read from the three texts, never written here, so a
// setting or a status added to one and not to the others fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using Pares = std::set<std::pair<std::string, std::string>>;

// The lines of `texto` from the first one that starts with `inicio` up to,
// not including, the first later one that starts with `fin` (the end when
// there is none). Line ends (LF or CR LF) are dropped.
std::vector<std::string> Seccion(const std::string& texto, const std::string& inicio,
                                 const std::string& fin) {
    std::vector<std::string> r;
    std::istringstream e(texto);
    bool dentro = false;
    for (std::string l; std::getline(e, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!dentro) {
            dentro = l.starts_with(inicio);
            continue;
        }
        if (l.starts_with(fin)) break;
        r.push_back(l);
    }
    return r;
}

// Every match of `patron` among the lines: (group 1, group 2).
Pares Coincidencias(const std::vector<std::string>& lineas, const std::regex& patron) {
    Pares r;
    for (const std::string& l : lineas) {
        std::smatch m;
        if (std::regex_search(l, m, patron)) r.emplace(m[1], m.size() > 2 ? m[2].str() : "");
    }
    return r;
}

struct Textos {
    std::string ayuda, leeme, readme;
    Textos() {
        const auto r = prueba::Ejecutar("varn_batch", {"--help"}, {}, {}, 30);
        EXPECT_EQ(r.estado, 0) << r.error;
        ayuda = r.salida;
        leeme = prueba::LeerArchivo(fs::path(VARN_SOURCE_DIR) / "scripts" / "windows-paquete" /
                                    "LEEME.txt");
        readme = prueba::LeerArchivo(fs::path(VARN_SOURCE_DIR) / "README.md");
    }
};

TEST(Documentacion, AjustesIgualesEnAyudaReadmeYLeeme) {
    const Textos t;
    const std::regex fila(R"(^\s*([a-z_]+)\s+(VARN_[A-Z_]+)\s)");
    const Pares ayuda = Coincidencias(Seccion(t.ayuda, "Ajustes", "Estado de salida"), fila);
    const Pares leeme = Coincidencias(Seccion(t.leeme, "Ajustes", "\x01"), fila);
    const Pares readme = Coincidencias(Seccion(t.readme, "## Deployment settings", "## "),
                                       std::regex(R"(^\| `([a-z_]+)` \| `(VARN_[A-Z_]+)` \|)"));
    // The settings every program has had; the rest are whatever the texts
    // list, as long as all three list them.
    EXPECT_TRUE(ayuda.contains({"query_host", "VARN_QUERY_HOST"}));
    EXPECT_TRUE(ayuda.contains({"sin_datos_es_error", "VARN_SIN_DATOS_ES_ERROR"}));
    EXPECT_EQ(leeme, ayuda);
    EXPECT_EQ(readme, ayuda);
}

TEST(Documentacion, EstadosDeSalidaIgualesEnAyudaReadmeYLeeme) {
    const Textos t;
    const std::regex linea(R"(^  (\d+) +(\S.*)$)");
    const Pares ayuda = Coincidencias(Seccion(t.ayuda, "Estado de salida:", "\x01"), linea);
    const Pares leeme =
        Coincidencias(Seccion(t.leeme, "Estado de salida:", "Trabajo semanal"), linea);
    // README is in English: the numbers only.
    const Pares readme = Coincidencias(Seccion(t.readme, "Exit status", "A weekly job"),
                                       std::regex(R"(^\| (\d+) \|)"));
    ASSERT_GE(ayuda.size(), 4u);
    EXPECT_EQ(leeme, ayuda);
    std::set<std::string> numerosAyuda, numerosReadme;
    for (const auto& [n, _] : ayuda) numerosAyuda.insert(n);
    for (const auto& [n, _] : readme) numerosReadme.insert(n);
    EXPECT_EQ(numerosReadme, numerosAyuda);
    // -h is no wrong usage: it ends with 0, as all three say.
    EXPECT_TRUE(ayuda.contains({"0", "terminado"}));
}

// A scheduled weekly job, for cron and for the Windows Task Scheduler, with
// the relative days and --fechar, in each text.
TEST(Documentacion, TrabajoSemanalEnCadaTexto) {
    const Textos t;
    for (const auto& [nombre, texto] :
         {std::pair{"--help", &t.ayuda}, {"LEEME.txt", &t.leeme}, {"README.md", &t.readme}}) {
        for (const char* palabra : {"crontab", "schtasks", "/SC WEEKLY", "-7 ayer --fechar"}) {
            EXPECT_NE(texto->find(palabra), std::string::npos) << nombre << ": " << palabra;
        }
    }
}

}  // namespace
}  // namespace varn
