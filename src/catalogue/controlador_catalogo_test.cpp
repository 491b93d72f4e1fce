/*
 * Checks the controller against a scripted catalogue service and against the simulator. The
 * scripted tests set the next reply with Responder, call one operation, and compare both its
 * result and the exact SQL text the service received. The last test runs the real texts on the
 * simulator's database and also drives the daily synchronisation.
 */
#include "catalogue/controlador_catalogo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "comun/entorno.h"
#include "comun/proxy_prueba.h"
#include "comun/servicio_catalogo.h"
#include "comun/simulador.h"
#include "scada_store/carpetas.h"
#include "support/ajustes_despliegue.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn {
namespace {

using prueba::Respuesta;
using prueba::ServicioCatalogo;

// Brackets each item so that blanks and empty items stay visible: {" a", ""} gives "[ a][]", while
// no items give "".
std::string Unir(const std::vector<std::string>& items) {
    std::string r;
    for (const auto& i : items) {
        r += '[';
        r += i;
        r += ']';
    }
    return r;
}

TEST(ControladorCatalogo, EnviaSusTextosSqlYDaFormaALasFilas) {
    ServicioCatalogo servicio;
    TukestroController c(servicio.Conexion());
    // servicio.Conexion() hands over a connection that the controller takes ownership of.
    EXPECT_TRUE(c.esDuenoConexion);
    struct Caso {
        const char* nombre;
        // Each operation's result is flattened to one text, so lists, ids and units are all
        // compared the same way.
        std::function<std::string(TukestroController&)> operacion;  // result as text
        std::string sql;
        std::string respuesta;
        std::string resultado;
    } casos[] = {
        {"plants of system 1", [](auto& k) { return Unir(k.ListaCentrales(1)); },
         "SELECT nid, centralgeneradora FROM centrales WHERE  sistema = 1 AND  activo > 0 "
         "ORDER BY centralgeneradora ASC",
         Respuesta(2, {{"7", "Arroyo Seco"}, {"3", " Bahía "}}), "[7: Arroyo Seco][3:  Bahía ]"},
        {"plants of every system", [](auto& k) { return Unir(k.ListaCentrales(-1)); },
         "SELECT nid, centralgeneradora FROM centrales WHERE  activo > 0 "
         "ORDER BY centralgeneradora ASC",
         Respuesta(2, {}), ""},
        {"system 0 is a system", [](auto& k) { return Unir(k.ListaCentrales(0)); },
         "SELECT nid, centralgeneradora FROM centrales WHERE  sistema = 0 AND  activo > 0 "
         "ORDER BY centralgeneradora ASC",
         Respuesta(2, {{"1", "x"}}), "[1: x]"},
        {"measure types, empty units, code unused",
         [](auto& k) { return Unir(k.ListaTiposMedida(-12)); },
         "SELECT   tms.nid, TRIM(tms.descripcion), TRIM(tms.unidades), TRIM(cms.codigo) FROM     "
         "tiposmedidasscada AS tms JOIN     codigosmedidasscada AS cms ON tms.nid = "
         "cms.tipomedida WHERE    cms.central = -12 AND      TRIM(cms.codigo) <> 'X'ORDER BY "
         "tms.nid ASC ",
         Respuesta(4, {{"1", "Potencia activa", "MW", "C_P"}, {"9", "Disponibilidad", "", "C_D"}}),
         "[1: Potencia activa (MW)][9: Disponibilidad ()]"},
        {"a plant without measure types", [](auto& k) { return Unir(k.ListaTiposMedida(5)); },
         TukestroController::SqlTiposMedida(5), Respuesta(4, {}), ""},
        {"measure id: first of two rows",
         [](auto& k) { return std::to_string(k.NidMedida(10, 4)); },
         "SELECT nid FROM codigosmedidasscada WHERE tipomedida = 4 AND central = 10",
         Respuesta(1, {{"1204"}, {"1299"}}), "1204"},
        {"measure id: no row", [](auto& k) { return std::to_string(k.NidMedida(10, 7)); },
         TukestroController::SqlNidMedida(10, 7), Respuesta(1, {}), "-1"},
        {"measure id: empty value", [](auto& k) { return std::to_string(k.NidMedida(1, 1)); },
         TukestroController::SqlNidMedida(1, 1), Respuesta(1, {{""}}), "0"},
        {"units, untrimmed", [](auto& k) { return Unir({k.Unidades(4)}); },
         "SELECT unidades FROM tiposmedidasscada WHERE nid = 4", Respuesta(1, {{" ° "}}), "[ ° ]"},
        {"units of an unknown type", [](auto& k) { return Unir({k.Unidades(99)}); },
         TukestroController::SqlUnidades(99), Respuesta(1, {}), "[]"},
    };
    // One controller serves every case in turn; each case's reply is set before its call, because
    // the service answers the next query with it.
    for (const auto& caso : casos) {
        servicio.Responder(caso.respuesta);
        EXPECT_EQ(caso.operacion(c), caso.resultado) << caso.nombre;
        EXPECT_EQ(servicio.Sql(), caso.sql) << caso.nombre;
    }

    // "12a" is not an integer, so converting the first field throws instead of giving a number.
    servicio.Responder(Respuesta(1, {{"12a"}}));
    EXPECT_THROW(c.NidMedida(1, 1), ErrorConversion);
}

TEST(ControladorCatalogo, ConsultaFallidaNombraLaOperacionYElErrorDeLaConexion) {
    ServicioCatalogo servicio;
    auto conexion = servicio.Conexion();
    // Here the connection is borrowed: the controller does not own it, and conexion stays in the
    // test's hands.
    TukestroController c(*conexion);
    EXPECT_FALSE(c.esDuenoConexion);
    servicio.Responder(
        "+inicio_query\n+error\nrelation \"centrales\" does not exist\n+fin_query\n");
    // This is the reason as the connection reports it, prefix and line end included; the
    // controller appends it without changes.
    const char* motivo = "TResultadoQuery.ros: relation \"centrales\" does not exist\r\n";
    struct Caso {
        const char* operacion;
        std::function<void()> llamar;
    } casos[] = {
        {"ListaCentrales", [&] { c.ListaCentrales(1); }},
        {"ListaTiposMedida", [&] { c.ListaTiposMedida(1); }},
        {"NidMedida", [&] { c.NidMedida(1, 1); }},
        {"Unidades", [&] { c.Unidades(1); }},
    };
    // The same failing reply stays set for all four operations, and each message must start with
    // its own operation's name.
    for (const auto& caso : casos) {
        try {
            caso.llamar();
            ADD_FAILURE() << caso.operacion << " did not fail";
        } catch (const Excepcion& e) {
            EXPECT_EQ(std::string(e.what()), std::string(caso.operacion) +
                                                 ": no se pudo consultar el catálogo: " + motivo);
        }
    }
}

TEST(ControladorCatalogo, ValoresDeProxyLleganALaConexionYVaciosSonConexionDirecta) {
    ServicioCatalogo servicio;
    servicio.Responder(Respuesta(2, {{"1", "a"}}));
    TukestroController c(servicio.Conexion());

    // Nothing listens on the proxy's port: with it set, the query fails.
    c.FijarProxy("127.0.0.1", std::to_string(prueba::PuertoLibre()), " u ", "c&1");
    EXPECT_EQ(c.conexion().proxy_user, " u ");
    EXPECT_EQ(c.conexion().proxy_pass, "c&1");
    try {
        c.ListaCentrales(1);
        ADD_FAILURE() << "the unreachable proxy was not used";
    } catch (const Excepcion&) {
        // The transport error must mention the proxy, which shows the query went to the proxy and
        // not straight to the service.
        EXPECT_NE(c.conexion().ultimoErrorTransporte.find("proxy"), std::string::npos)
            << c.conexion().ultimoErrorTransporte;
    }

    // Empty texts clear the proxy, and the same query, already answered by the service, now
    // succeeds directly.
    c.FijarProxy("", "", "", "");
    EXPECT_EQ(c.ListaCentrales(1), std::vector<std::string>{"1: a"});
}

// The real SQL texts on the simulator's database engine.
TEST(ControladorCatalogo, ContraElSimulador) {
    prueba::SimuladorEnMarcha sim({"--desde", "2024-03-01", "--hasta", "2024-03-05"});
    prueba::Entorno config("VARN_CONFIG", nullptr);  // as it was, once the test ends
    sim.ApuntarAjustes();
    TukestroController c(CrearConexionSeries());

    const auto centrales = c.ListaCentrales(1);
    ASSERT_FALSE(centrales.empty());
    // Sorted by the text after the id, ": " included, to match ORDER BY centralgeneradora; the ids
    // themselves need not be in order.
    EXPECT_TRUE(std::is_sorted(centrales.begin(), centrales.end(), [](auto& a, auto& b) {
        return a.substr(a.find(':')) < b.substr(b.find(':'));
    }));
    const auto contiene = [](const std::vector<std::string>& v, const std::string& x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    EXPECT_TRUE(contiene(centrales, "10: Parque Eólico Cerro Alto"));
    EXPECT_FALSE(contiene(centrales, "15: Parque Eólico Los Molinos"));      // retired
    EXPECT_FALSE(contiene(centrales, "16: Parque Eólico Cuchilla Grande"));  // system 2
    // With a negative system the system filter is gone, so plant 16 of system 2 now appears.
    EXPECT_TRUE(contiene(c.ListaCentrales(-1), "16: Parque Eólico Cuchilla Grande"));

    EXPECT_EQ(
        c.ListaTiposMedida(10),
        (std::vector<std::string>{"1: Potencia activa (MW)", "2: Potencia reactiva (MVAr)",
                                  "3: Velocidad del viento (m/s)", "4: Dirección del viento (°)"}));
    EXPECT_EQ(c.ListaTiposMedida(14).size(), 3u);  // its direction measure is out of use
    EXPECT_TRUE(c.ListaTiposMedida(15).empty());
    // The id must be the simulator's own id for that demo measure, not a fixed number.
    EXPECT_EQ(c.NidMedida(10, 4), sim.Demo("direccion"));
    EXPECT_EQ(c.NidMedida(10, 7), -1);
    EXPECT_EQ(c.Unidades(4), "°");
    EXPECT_EQ(c.Unidades(999), "");

    IniciarCarpetasFijas();
    const int32_t desde = DiaDeFecha(2024, 3, 3), hasta = DiaDeFecha(2024, 3, 4);
    // The first call has days to download and returns false; the second finds them current and
    // returns true, which also shows that the first call stored them.
    EXPECT_FALSE(c.Sincronizar(sim.Demo("potencia"), desde, hasta));  // downloaded
    EXPECT_TRUE(c.Sincronizar(sim.Demo("potencia"), desde, hasta));   // already current
}

}  // namespace
}  // namespace varn
