// End-to-end tests of varn_sim's archive service, on the shared simulator:
// its archives agree with the index, their samples look like SCADA ones, its
// refusals, and the store synchronising from it through the simulator's ini.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "comun/entorno.h"
#include "scada_store/carpetas.h"
#include "scada_store/sincronizacion.h"
#include "simulador_compartido.h"
#include "support/ajustes_despliegue.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::CamposArchivo;
using prueba::Conexion;
using prueba::Consulta;
using prueba::kDesde;
using prueba::kDiaQueFalla;
using prueba::kHasta;
using prueba::PedirArchivo;
using prueba::Sim;
using prueba::UnicaEntrada;
using prueba::VentanaDe;

// For the potencia demo, compares each index row of 5 to 7 March with the archive that the service
// returns for that row's day. Afterwards, it checks that days missing from the index are refused.
TEST(Simulador, IndiceYArchivosCoinciden) {
    const int32_t medida = Sim().Demo("potencia");
    const int32_t d0 = DiaDeFecha(2024, 3, 5), d1 = DiaDeFecha(2024, 3, 7);
    auto con = Conexion();
    auto r = con->Consultar(SqlIndiceDiarios(medida, d0, d1));
    ASSERT_TRUE(r) << con->ultimoError;
    EXPECT_EQ(r->campos[1].tipo, "timestamp");
    // The index query also yields the day before d0. With d0 = 5 and d1 = 7 March, the rows are
    // days 4, 5, 6 and 7, so esperado ends at 8 March, which is d1 + 1, as checked after the loop.
    int32_t esperado = d0 - 1;
    for (r->First(); !r->Eof(); r->Next(), ++esperado) {
        const int32_t dia = r->Fields[0].AsInteger(0);
        const double stamp = r->Fields[1].AsDateTime(0);
        EXPECT_EQ(dia, esperado);
        EXPECT_EQ(r->Fields[3].AsInteger(0), medida);
        // Days and stamps share one unit, a day number with a fraction, so dia + 1.0 is the
        // midnight that ends that day.
        EXPECT_GT(stamp, dia + 1.0);  // updated after the day ended
        auto v = VentanaDe(medida, dia);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->nid_Medida, medida);
        EXPECT_EQ(v->kDia, dia);
        // Exact double equality: the stamp in the archive must carry the index's value unchanged.
        EXPECT_EQ(v->dtUltimaActualizacion, stamp);  // bit for bit
        ASSERT_GT(v->muestras.size(), 500u);
        for (size_t i = 0; i < v->muestras.size(); ++i) {
            EXPECT_GE(v->muestras[i].dt, dia);
            EXPECT_LT(v->muestras[i].dt, dia + 1.0);
            if (i) {
                // Sample times inside one day must rise strictly, so a duplicate time fails here.
                ASSERT_GT(v->muestras[i].dt, v->muestras[i - 1].dt) << i;
            }
        }
    }
    EXPECT_EQ(esperado, d1 + 1);

    // Days absent from the index are unknown to the archive service too.
    const auto huecos =
        Consulta("SELECT medida, count(*) FROM tsdb_diarios GROUP BY medida HAVING count(*) < " +
                 std::to_string(kHasta - kDesde + 1));
    // The query keeps only measures with fewer rows than days in kDesde..kHasta, so each of them
    // lacks at least one day.
    ASSERT_FALSE(huecos.empty());
    const int32_t conHueco = std::stoi(huecos[0][0]);
    std::set<int32_t> presentes;
    for (const auto& f : Consulta("SELECT dia FROM tsdb_diarios WHERE medida = " + huecos[0][0])) {
        presentes.insert(std::stoi(f[0]));
    }
    // Walks up from kDesde to the first day not in that measure's index rows.
    int32_t faltante = kDesde;
    while (presentes.count(faltante)) ++faltante;
    auto res = PedirArchivo(CamposArchivo(conHueco, faltante));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // The day before kDesde lies outside the simulated span, so it is refused as unknown.
    res = PedirArchivo(CamposArchivo(medida, kDesde - 1));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST(Simulador, MuestrasParecenDeScada) {
    // Over a few days: some invalid samples, a wind direction crossing north,
    // irregular steps; the same request twice gives the same bytes.
    int invalidas = 0;
    // The extremes start inverted, so the first valid direction sets both of them.
    double minDir = 360, maxDir = 0;
    std::set<long> pasos;
    for (int32_t dia = kDesde; dia < kDesde + 6; ++dia) {
        for (const char* clave : {"potencia", "direccion"}) {
            auto v = VentanaDe(Sim().Demo(clave), dia);
            ASSERT_TRUE(v);
            for (size_t i = 0; i < v->muestras.size(); ++i) {
                const auto& m = v->muestras[i];
                if (m.calidad < 0) ++invalidas;
                // The gap between samples is turned from days to whole seconds. For example,
                // 0.0001157 days times 86400 rounds to 10 s.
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
    // More than 50 distinct rounded gaps over six days and two measures means the samples are not
    // on a fixed grid.
    EXPECT_GT(pasos.size(), 50u);  // not a regular grid

    const auto a = PedirArchivo(CamposArchivo(Sim().Demo("velocidad"), kDesde + 2));
    const auto b = PedirArchivo(CamposArchivo(Sim().Demo("velocidad"), kDesde + 2));
    ASSERT_TRUE(a && b);
    // Only the entry's bytes are compared, through the second member of the pair.
    EXPECT_EQ(UnicaEntrada(a->body).second, UnicaEntrada(b->body).second);
}

TEST(Simulador, ErroresDelServicioDeArchivo) {
    const int32_t medida = Sim().Demo("potencia");
    auto campos = CamposArchivo(medida, kDesde + 3);
    struct Caso {
        const char* que;
        httplib::Params campos;
        int estado;
    };
    // sin copies the valid fields without one of them. con replaces that field with a new value.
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
    // Each case breaks exactly one field of an otherwise valid request and gives the status
    // expected for it.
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
        // Every refusal must carry an HTML body, whatever its status.
        EXPECT_NE(r->body.find("<html>"), std::string::npos) << c.que;
    }

    // kDiaQueFalla gets a 200 answer whose body does not start with PK, so it cannot be read as a
    // ZIP.
    auto r = PedirArchivo(CamposArchivo(medida, kDiaQueFalla));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.rfind("PK", 0), 0u);
    EXPECT_TRUE(UnicaEntrada(r->body).first.empty());  // libzip cannot open it
    // The next day is served normally, with a non-empty entry, so the failure is tied to one day.
    EXPECT_TRUE(
        UnicaEntrada(PedirArchivo(CamposArchivo(medida, kDiaQueFalla + 1))->body).second.size());
}

// Points the process-wide settings at the simulator's ini. The last two lines of the test undo
// this.
TEST(Simulador, AlmacenSeSincronizaDeElPorSuIni) {
    // The programs' own settings come from the ini the simulator wrote.
    Sim().ApuntarAjustes();
    IniciarCarpetasFijas();
    ASSERT_EQ(CarpetaHome(), std::filesystem::path(Sim().Home()));

    auto con = CrearConexionSeries();
    const int32_t medida = Sim().Demo("direccion");
    // A false result means something was downloaded. The reads then start at kDesde, because the
    // day before the range is stored as well.
    EXPECT_FALSE(SincronizarDiarios(*con, medida, kDesde + 1, kDesde + 3));  // downloaded
    for (int32_t dia = kDesde; dia <= kDesde + 3; ++dia) {
        auto v = TVentanaDiaria::CreateFromFile(medida, dia);
        EXPECT_EQ(v->kDia, dia);
        EXPECT_FALSE(v->muestras.empty()) << dia;
    }
    EXPECT_TRUE(SincronizarDiarios(*con, medida, kDesde + 1, kDesde + 3));  // all current

    // The days around the failing one come with the same code: the message
    // does not blame it.
    try {
        // This range must throw. The message must name the failing day with its date and the path
        // where the raw answer was kept, which is the daily file's name with .zip.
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
                      "tipo application/zip); la respuesta quedó "
                      "en " +
                      zip.string());
    }
    // Resets VARN_CONFIG and reloads the settings so that later tests in this process do not keep
    // using the simulator's ini.
    prueba::FijarEntorno("VARN_CONFIG", nullptr);
    RecargarAjustes();
}

}  // namespace
}  // namespace varn
