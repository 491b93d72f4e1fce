// End-to-end tests of varn_sim's query service, on the shared simulator: the
// console program's code-list queries, the public schema that answers only
// with the token, and the statements it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "simulador_compartido.h"
#include "varn_batch/codigos.h"

namespace varn {
namespace {

using prueba::Conexion;
using prueba::Consulta;
using prueba::Filas;
using prueba::kToken;
using prueba::Nombres;
using prueba::Sim;

TEST(Simulador, ConsultasDeListasDeCodigosDelProgramaDeConsola) {
    const std::vector<std::string> columnas{"nombre", "nid_scada", "codigo", "lat", "lon"};

    // The plants of each type, to check every listed row against.
    std::map<std::string, int> tipoDe;
    // Maps every plant's name to its type, active or not; each listed row's name must be found
    // here.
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
        // Starting at -1, below every type, lets the first row pass the nondecreasing check.
        int tipoPrevio = -1;
        for (const auto& f : filas) {
            ASSERT_TRUE(tipoDe.count(f[0])) << f[0];
            EXPECT_TRUE(l.tipos.count(tipoDe[f[0]])) << f[0];
            EXPECT_GE(tipoDe[f[0]], tipoPrevio) << "ORDER BY tipo";
            tipoPrevio = tipoDe[f[0]];
            // insert reports false for a repeated nid_scada, so each may appear once per list.
            EXPECT_TRUE(nids.insert(f[1]).second) << "repeated " << f[1];
            EXPECT_LT(std::stod(f[3]), -29.0);  // latitudes of the region
            EXPECT_LT(std::stod(f[4]), -53.0);
        }
        // Only the plant list allows type 2; it must include the demo power measure and leave out
        // the wind speed one.
        if (l.tipos.count(2)) {
            EXPECT_TRUE(nids.count(potencia));
            EXPECT_FALSE(nids.count(velocidad));  // only active power (1, 17)
        }
    }

    // The line list reads the public schema, so it needs the token.
    auto con = Conexion(kToken);
    auto r = con->Consultar(kSqlLineas);
    ASSERT_TRUE(r) << con->ultimoError;
    EXPECT_EQ(Nombres(*r), (std::vector<std::string>{"tension_a", "tension_b", "estacion_a",
                                                     "estacion_b", "nid_scada"}));
    const auto filas = Filas(*r);
    const auto todas = Consulta("SELECT count(*) FROM public.linea_alta", kToken);
    ASSERT_FALSE(filas.empty());
    // The count comes back as text; the filtered list must be strictly shorter than all lines, and
    // at() throws rather than reading past an empty result.
    EXPECT_LT(filas.size(), static_cast<size_t>(std::stoi(todas.at(0).at(0))));  // some filtered
    for (const auto& f : filas) {
        // Both voltages are at least 150, and the two stations of a line differ.
        EXPECT_GE(std::stod(f[0]), 150.0);
        EXPECT_GE(std::stod(f[1]), 150.0);
        EXPECT_NE(f[2], f[3]);
    }
}

TEST(Simulador, EsquemaPublicoSoloRespondeConElToken) {
    for (const std::string sql :
         {"SELECT id, tension FROM public.barra_alta", "SELECT count(*) FROM public.linea_alta",
          "SELECT * FROM centrales JOIN public.barra_alta ON 1 = 1"}) {
        // The wrong tokens include kToken without its last character, so only the whole token
        // opens the public schema; the join shows that a public table anywhere in the statement
        // needs it.
        for (const std::string psp : {"", "otro", "tok-prueba_"}) {
            auto con = Conexion(psp);
            EXPECT_FALSE(con->Consultar(sql)) << sql << " psp=" << psp;
            // The refusal must name psp in its error text.
            EXPECT_NE(con->ultimoError.find("psp"), std::string::npos) << con->ultimoError;
        }
        auto con = Conexion(kToken);
        // The real token then gets an answer to each of the three statements.
        EXPECT_TRUE(con->Consultar(sql)) << sql << ": " << con->ultimoError;
    }
}

TEST(Simulador, EscriturasYSegundasSentenciasSeRechazan) {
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
        // rfind from position 0 matches only at the start, so this checks the error text's prefix.
        EXPECT_EQ(con->ultimoError.rfind("TResultadoQuery.ros: ", 0), 0u) << con->ultimoError;
    }
    // An unchanged count and active sum after the loop show that no refused statement took effect.
    EXPECT_EQ(Consulta("SELECT count(*), sum(activo) FROM centrales"), antes);
    EXPECT_FALSE(std::filesystem::exists("/tmp/varn_sim_ataque.db"));
    // A trailing semicolon or comment is not a second statement.
    EXPECT_EQ(Consulta("SELECT 1 AS uno; -- fin\n"),
              (std::vector<std::vector<std::string>>{{"1"}}));
}

}  // namespace
}  // namespace varn
