// End-to-end test of varn_sim's query service with the desktop program's
// catalogue queries (the texts TukestroController sends), on the shared
// simulator. Built with the catalogue library.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "catalogue/controlador_catalogo.h"
#include "simulador_compartido.h"

namespace varn {
namespace {

using prueba::Conexion;
using prueba::Consulta;
using prueba::Filas;
using prueba::Nombres;
using prueba::Sim;

// The demo plant's id must be positive, since the rest of the test looks that plant up in every
// list.
TEST(Simulador, ConsultasDeCatalogoDelProgramaDeEscritorio) {
    const int central = Sim().Demo("central");
    ASSERT_GT(central, 0);

    auto con = Conexion();
    auto r = con->Consultar(TukestroController::SqlCentrales(1));
    ASSERT_TRUE(r) << con->ultimoError;
    // The plant list has exactly two columns, the id and then the name, and the id comes back
    // typed as int4.
    EXPECT_EQ(Nombres(*r), (std::vector<std::string>{"nid", "centralgeneradora"}));
    EXPECT_EQ(r->campos[0].tipo, "int4");
    const auto plantas = Filas(*r);
    ASSERT_GE(plantas.size(), 12u);
    // Names are compared as std::string, so the order checked is byte order on column 1.
    EXPECT_TRUE(std::is_sorted(plantas.begin(), plantas.end(),
                               [](const auto& a, const auto& b) { return a[1] < b[1]; }));
    std::set<std::string> ids;
    for (const auto& p : plantas) ids.insert(p[0]);
    EXPECT_TRUE(ids.count(std::to_string(central)));
    // Retired plants and plants of system 2 are not listed; all systems adds the latter.
    const auto todas = Consulta(TukestroController::SqlCentrales(-1));
    EXPECT_GT(todas.size(), plantas.size());
    // Every inactive plant must be absent from the first list, not just one of them.
    const auto retiradas = Consulta("SELECT nid FROM centrales WHERE activo = 0");
    ASSERT_FALSE(retiradas.empty());
    for (const auto& x : retiradas) EXPECT_FALSE(ids.count(x[0])) << x[0];

    const auto tipos = Consulta(TukestroController::SqlTiposMedida(central));
    ASSERT_GE(tipos.size(), 4u);
    std::map<std::string, std::string> unidades;
    // Column 0 is the type id and column 2 its unit; a repeated id would keep the last unit seen.
    for (const auto& t : tipos) {
        EXPECT_NE(t[3], "X");
        unidades[t[0]] = t[2];
    }
    // operator[] inserts an empty unit for a missing id, so an absent type fails the comparison
    // instead of throwing.
    EXPECT_EQ(unidades["1"], "MW");
    EXPECT_EQ(unidades["3"], "m/s");
    EXPECT_EQ(unidades["4"], "\u00b0");

    // Each case expects field 0 of the first row: types 1 and 4 must give the demo power and
    // direction measures, while type 5 and unit id 999 must give no row.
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
    // NOW() becomes a day number plus a fraction of a day and is compared with local time, so the
    // service must report local time; 18:00:00 adds 64800/86400 = 0.75, and the tolerance of
    // 2/1440 is two minutes.
    const double dt = IsoAFechaHora(ahora);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_NEAR(dt,
                DiaDeFecha(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                    (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0,
                2.0 / 1440);
}

}  // namespace
}  // namespace varn
