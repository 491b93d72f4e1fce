#include "scada_store/escritor_series.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "scada_store/almacen_prueba.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::AlmacenPrueba;
using prueba::LeerArchivo;

constexpr int32_t kDia = 44927;  // 2023-01-01
constexpr double kHora = 1.0 / 24;
const double kPasoHora = static_cast<double>(60.0f / 1440.0f);
const double kPaso10 = static_cast<double>(10.0f / 1440.0f);

std::vector<std::string> Lineas(const std::string& texto) {
    std::vector<std::string> r;
    size_t i = 0;
    while (i < texto.size()) {
        const size_t f = texto.find("\r\n", i);
        EXPECT_NE(f, std::string::npos) << "every line ends with CR LF";
        if (f == std::string::npos) break;
        r.push_back(texto.substr(i, f - i));
        i = f + 2;
    }
    return r;
}

std::vector<std::string> Celdas(const std::string& linea) {
    std::vector<std::string> r;
    std::stringstream ss(linea);
    std::string c;
    while (std::getline(ss, c, '\t')) r.push_back(c);
    return r;
}

TEST(EscritorSeries, CabeceraYFilasDeUnDiaHorario) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "salida" / "c1_horaria.sas").string();
    EscribirArchivoSeries(archivo, {1201, 1305}, {"P", "Dir"}, kDia, kDia + 1, kPasoHora, {0, 1});
    const auto l = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(l.size(), 6u + 24u);
    EXPECT_EQ(l[0], "3\tNSeries");
    EXPECT_EQ(l[1],
              "2023\t1\t1\t0\t0\t0\t// año  mes dia hora minuto segundo  fecha de la primera muestra");
    EXPECT_EQ(l[2], " 1.0000000298023224E+000\t// Período de muestreo en horas");
    EXPECT_EQ(l[3], "24\tNPuntos");
    EXPECT_EQ(l[4], "1\tPuntos por ciclo");
    EXPECT_EQ(l[5], "\tP\tDir\tVar(vel)");
    // No data at all: no value for the first instant, then the end of data.
    EXPECT_EQ(l[6], "44927.00000000\t-121111\t-121111\t-121111");
    EXPECT_EQ(l[7],
              "44927.04166667\t-2.2222200000000000E+005\t-2.2222200000000000E+005\t"
              "-2.2222200000000000E+005");
    EXPECT_FALSE(std::filesystem::exists(archivo + ".tmp"));
}

TEST(EscritorSeries, DiezMinutosConstantesYVacias) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "s.sas").string();
    EscribirArchivoSeries(archivo, {-150, 0}, {"K", "V"}, kDia, kDia + 1, kPaso10, {});
    const auto l = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(l.size(), 6u + 144u);
    EXPECT_EQ(l[3], "144\tNPuntos");
    for (size_t i = 6; i < l.size(); ++i) {
        const auto c = Celdas(l[i]);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[1], " 1.500000000E+00");
        EXPECT_EQ(c[2], "-111111");
    }
    // The last instant is dtDesde + 143 steps of the single-precision step.
    char esperado[32];
    std::snprintf(esperado, sizeof esperado, "%14.8f", kDia + 143 * kPaso10);
    EXPECT_EQ(Celdas(l.back())[0], esperado);
}

TEST(EscritorSeries, IntervaloInvertidoSoloCabecera) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "s.sas").string();
    EscribirArchivoSeries(archivo, {1201}, {"P"}, kDia + 1, kDia, kPaso10, {});
    EXPECT_EQ(Lineas(LeerArchivo(archivo)).size(), 6u);
}

TEST(EscritorSeries, ArgumentosInvalidos) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "s.sas").string();
    EXPECT_THROW(EscribirArchivoSeries(archivo, {1}, {"P"}, kDia, kDia + 1, 0.0, {}), Excepcion);
    EXPECT_THROW(EscribirArchivoSeries(archivo, {}, {}, kDia, kDia + 1, kPaso10, {}), Excepcion);
    EXPECT_THROW(EscribirArchivoSeries(archivo, {1, 2}, {"P"}, kDia, kDia + 1, kPaso10, {}),
                 Excepcion);
    EXPECT_FALSE(std::filesystem::exists(archivo));
}

// A small store of known samples; every value is checked against averages
// computed by hand (the step is a hair longer than an hour, so values carry
// tiny weights of the next sample: compared with a small tolerance).
TEST(EscritorSeries, ValoresPromediadosAMano) {
    AlmacenPrueba almacen;
    const TRecMedida previo[] = {{kDia - 1 + 23 * kHora, 5.0, 0}};
    const TRecMedida lineal[] = {{kDia + 0.5 * kHora, 10.0, 0},
                                 {kDia + 1.5 * kHora, 20.0, -1},
                                 {kDia + 2 * kHora, 30.0, 0},
                                 {kDia + 12 * kHora, 50.0, 0}};
    const TRecMedida angulo[] = {
        {kDia, 80.0, 0}, {kDia + 0.5 * kHora, 100.0, 0}, {kDia + 23.5 * kHora, 100.0, 0}};
    almacen.Dia(1201, kDia - 1, previo);
    almacen.Dia(1201, kDia, lineal);
    almacen.Dia(1305, kDia, angulo);

    const std::string archivo = (almacen.home() / "s.sas").string();
    EscribirArchivoSeries(archivo, {1201, 1305, -150, 0}, {"P", "Dir", "K", "V"}, kDia, kDia + 1,
                          kPasoHora, {0, 1});
    const auto l = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(l.size(), 6u + 24u);
    EXPECT_EQ(l[0], "5\tNSeries");
    EXPECT_EQ(l[5], "\tP\tDir\tK\tV\tVar(vel)");

    auto valor = [&](size_t fila, size_t col) {
        return std::strtod(Celdas(l[6 + fila])[1 + col].c_str(), nullptr);
    };
    struct Caso {
        size_t fila, col;
        double esperado;
    } casos[] = {
        {0, 0, 5.0},                  // previous day's last sample holds at 00:00
        {0, 4, 0.0},                  // a single value has no spread
        {1, 0, 7.5},                  // 5 for half the hour, 10 for the other half
        {1, 4, 2.5},                  // sqrt((25 + 100) / 2 - 7.5^2)
        {2, 0, -555555.0},            // the invalid sample at 01:30 falls in the step
        {2, 4, -555555.0},            // and the deviation keeps the marker
        {3, 0, 30.0},
        {3, 4, 0.0},
        {11, 0, 30.0},                // the step ending at 11:00
        {12, 0, -222222.0},           // the step that reaches the last sample at 12:00
        {12, 4, -222222.0},
        {23, 0, -222222.0},
        {0, 1, 80.0},                 // angle held at 00:00
        {1, 1, 90.0},                 // 80 and 100 for half an hour each
        {2, 1, 100.0},
        {5, 2, 1.5},
    };
    for (const auto& c : casos) {
        EXPECT_NEAR(valor(c.fila, c.col), c.esperado, 1e-4) << "row " << c.fila << " col " << c.col;
    }
    for (size_t fila = 0; fila < 24; ++fila) EXPECT_EQ(Celdas(l[6 + fila])[4], "-111111");
}

TEST(EscritorSeries, UnFalloDejaIntactoElArchivoAnterior) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "s.sas").string();
    prueba::EscribirArchivo(archivo, "anterior");
    // A corrupt daily file in the middle of the range fails the job.
    const TRecMedida m[] = {{kDia + 0.1, 1.0, 0}};
    const auto ruta = NombreArchivoDiario(1201, kDia + 1, true);
    EscribirArchivoDiario(ruta, 1201, kDia + 1, 1.0, -1.0, m, /*version=*/0);
    almacen.Dia(1201, kDia, m);
    EXPECT_THROW(EscribirArchivoSeries(archivo, {1201}, {"P"}, kDia, kDia + 3, kPasoHora, {}),
                 Excepcion);
    EXPECT_EQ(LeerArchivo(archivo), "anterior");
    EXPECT_FALSE(std::filesystem::exists(archivo + ".tmp"));
}

}  // namespace
}  // namespace varn
