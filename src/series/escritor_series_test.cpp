#include "series/escritor_series.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comun/almacen_prueba.h"
#include "comun/carpeta_temporal.h"
#include "scada_store/escritor_diario.h"
#include "support/archivo_atomico.h"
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

// The steps of each measure column (not the deviation) by class, read from
// the rows of a file.
std::vector<TCuentaPasos> ContarEnFilas(const std::vector<std::string>& l, size_t medidas) {
    std::vector<TCuentaPasos> r(medidas);
    for (size_t i = 6; i < l.size(); ++i) {
        const auto c = Celdas(l[i]);
        for (size_t j = 0; j < medidas; ++j) {
            r[j].Contar(ClasificarValor(std::strtod(c[1 + j].c_str(), nullptr)));
        }
    }
    return r;
}

TEST(EscritorSeries, CabeceraYFilasDeUnDiaHorario) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "salida" / "c1_horaria.sas").string();
    std::vector<TCuentaPasos> cuentas;
    EscribirArchivoSeries(archivo, {1201, 1305}, {"P", "Dir"}, kDia, kDia + 1, kPasoHora, {0, 1},
                          &cuentas);
    const auto l = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(l.size(), 6u + 24u);
    EXPECT_EQ(cuentas, ContarEnFilas(l, 2));
    EXPECT_EQ(cuentas[0].sinDatos, 24);  // -121111 once, then -222222
    EXPECT_EQ(l[0], "3\tNSeries");
    EXPECT_EQ(
        l[1],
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
    // The missing folder was created; no temporary file is left beside the file.
    EXPECT_EQ(prueba::NombresEn(almacen.home() / "salida"),
              (std::vector<std::string>{"c1_horaria.sas"}));
}

TEST(EscritorSeries, DiezMinutosConstantesYVacias) {
    AlmacenPrueba almacen;
    const std::string archivo = (almacen.home() / "s.sas").string();
    // The smallest id stands for 2147483648 / 100 in single precision.
    EscribirArchivoSeries(archivo, {-150, std::numeric_limits<int32_t>::min(), 0}, {"K", "M", "V"},
                          kDia, kDia + 1, kPaso10, {});
    const auto l = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(l.size(), 6u + 144u);
    EXPECT_EQ(l[3], "144\tNPuntos");
    for (size_t i = 6; i < l.size(); ++i) {
        const auto c = Celdas(l[i]);
        ASSERT_EQ(c.size(), 5u);
        EXPECT_EQ(c[1], " 1.500000000E+00");
        EXPECT_EQ(c[2], " 2.147483600E+07");
        EXPECT_EQ(c[3], "-111111");
    }
    // The last instant is dtDesde + 143 steps of the single-precision step.
    char esperado[32];
    std::snprintf(esperado, sizeof esperado, "%14.8f", kDia + 143 * kPaso10);
    EXPECT_EQ(Celdas(l.back())[0], esperado);
}

TEST(EscritorSeries, ArgumentosInvalidosNoTocanNada) {
    AlmacenPrueba almacen;
    const auto salida = almacen.home() / "salida";
    const std::string archivo = (salida / "s.sas").string();
    prueba::EscribirArchivo(archivo, "anterior");
    struct Caso {
        TDAofNInt nid;
        TDAofString nombres;
        double desde, hasta, paso;
        std::string mensaje;
    } casos[] = {
        // clang-format off
        {{1}, {"P"}, kDia, kDia + 1, 0.0,
         "El paso entre muestras debe ser de al menos un minuto (se indicó 0)"},
        {{1}, {"P"}, kDia, kDia + 1, -kPaso10,
         "El paso entre muestras debe ser de al menos un minuto (se indicó -10)"},
        {{}, {}, kDia, kDia + 1, kPaso10, "La serie no tiene medidas: no hay nada que escribir"},
        {{1, 2}, {"P"}, kDia, kDia + 1, kPaso10,
         "La cantidad de nombres de serie no coincide con la de medidas"},
        // A reversed interval would write a negative count of points; the
        // last day is the one that ends at dtHasta.
        {{1201}, {"P"}, kDia + 1, kDia, kPaso10,
         "Intervalo invertido: el primer día (2023-01-02) es posterior al último (2022-12-31)"},
        {{1201}, {"P"}, kDia, kDia, kPaso10,
         "Intervalo invertido: el primer día (2023-01-01) es posterior al último (2022-12-31)"},
        // A TAB, CR or LF in a name would shift the header's columns or lines.
        {{1, 2}, {"P", "Potencia\tactiva"}, kDia, kDia + 1, kPaso10,
         "El nombre de la serie 2 contiene un tabulador o un salto de línea: "
         "\"Potencia\\tactiva\""},
        {{1}, {"P\r\n"}, kDia, kDia + 1, kPaso10,
         "El nombre de la serie 1 contiene un tabulador o un salto de línea: \"P\\r\\n\""},
        // clang-format on
    };
    for (const Caso& c : casos) {
        try {
            EscribirArchivoSeries(archivo, c.nid, c.nombres, c.desde, c.hasta, c.paso, {});
            ADD_FAILURE() << c.mensaje << ": accepted";
        } catch (const Excepcion& e) {
            EXPECT_EQ(e.what(), c.mensaje);
        }
    }
    EXPECT_EQ(LeerArchivo(archivo), "anterior");
    EXPECT_EQ(prueba::NombresEn(salida), (std::vector<std::string>{"s.sas"}));
}

#ifndef _WIN32
TEST(EscritorSeries, SoloReemplazaArchivosComunes) {
    // A FIFO, a link or a folder at the series path is refused before
    // anything is opened (opening a FIFO would block), and stays as it was.
    AlmacenPrueba almacen;
    const auto fifo = almacen.home() / "fifo.sas";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto blanco = almacen.home() / "blanco.txt";
    prueba::EscribirArchivo(blanco, "intacto");
    const auto enlace = almacen.home() / "enlace.sas";
    std::filesystem::create_symlink(blanco, enlace);
    const auto carpeta = almacen.home() / "carpeta.sas";
    std::filesystem::create_directory(carpeta);
    for (const auto& p : {fifo, enlace, carpeta}) {
        EXPECT_THROW(
            EscribirArchivoSeries(p.string(), {1201}, {"P"}, kDia, kDia + 1, kPasoHora, {}),
            ErrorEntradaSalida)
            << p;
    }
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(enlace));
    EXPECT_TRUE(std::filesystem::is_directory(carpeta));
    EXPECT_EQ(LeerArchivo(blanco), "intacto");
}
#endif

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
    std::vector<TCuentaPasos> cuentas;
    EscribirArchivoSeries(archivo, {1201, 1305, -150, 0}, {"P", "Dir", "K", "V"}, kDia, kDia + 1,
                          kPasoHora, {0, 1}, &cuentas);
    const auto l = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(l.size(), 6u + 24u);
    // Counted as written, class by class, as the rows read back.
    EXPECT_EQ(cuentas, ContarEnFilas(l, 4));
    EXPECT_EQ(cuentas[0], (TCuentaPasos{.conValor = 11, .invalidos = 1, .sinDatos = 12}));
    EXPECT_EQ(cuentas[2], (TCuentaPasos{.conValor = 24}));
    EXPECT_EQ(cuentas[3], (TCuentaPasos{.sinMedida = 24}));
    EXPECT_EQ(l[0], "5\tNSeries");
    EXPECT_EQ(l[5], "\tP\tDir\tK\tV\tVar(vel)");

    auto valor = [&](size_t fila, size_t col) {
        return std::strtod(Celdas(l[6 + fila])[1 + col].c_str(), nullptr);
    };
    struct Caso {
        size_t fila, col;
        double esperado;
    } casos[] = {
        {0, 0, 5.0},        // previous day's last sample holds at 00:00
        {0, 4, 0.0},        // a single value has no spread
        {1, 0, 7.5},        // 5 for half the hour, 10 for the other half
        {1, 4, 2.5},        // sqrt((25 + 100) / 2 - 7.5^2)
        {2, 0, -555555.0},  // the invalid sample at 01:30 falls in the step
        {2, 4, -555555.0},  // and the deviation keeps the marker
        {3, 0, 30.0},       {3, 4, 0.0},        {11, 0, 30.0},  // the step ending at 11:00
        {12, 0, -222222.0},  // the step that reaches the last sample at 12:00
        {12, 4, -222222.0}, {23, 0, -222222.0}, {0, 1, 80.0},  // angle held at 00:00
        {1, 1, 90.0},                                          // 80 and 100 for half an hour each
        {2, 1, 100.0},      {5, 2, 1.5},
    };
    for (const auto& c : casos) {
        EXPECT_NEAR(valor(c.fila, c.col), c.esperado, 1e-4) << "row " << c.fila << " col " << c.col;
    }
    for (size_t fila = 0; fila < 24; ++fila) EXPECT_EQ(Celdas(l[6 + fila])[4], "-111111");

    // With an angle first, the deviation comes from a cursor of its own over
    // the raw degrees: sqrt(mean of squares - (mean direction)^2).
    EscribirArchivoSeries(archivo, {1305, 1201}, {"Dir", "P"}, kDia, kDia + 1, kPasoHora, {1, 0});
    const auto a = Lineas(LeerArchivo(archivo));
    ASSERT_EQ(a.size(), 6u + 24u);
    const double desvio[] = {0.0, 10.0, 0.0};  // 80; 80 and 100 half an hour each; 100
    for (size_t fila = 0; fila < 3; ++fila) {
        EXPECT_NEAR(std::strtod(Celdas(a[6 + fila])[3].c_str(), nullptr), desvio[fila], 1e-4)
            << "row " << fila;
    }
}

// Under options: a day left out is not read (its stale file would change
// the next day's first step) and its steps are no data in the measure's
// column and in the deviation column; a minimum coverage averages a step
// over its valid part in both columns; the carried steps are counted.
TEST(EscritorSeries, DiaOmitidoYCoberturaEnLaMedidaYSuDesvio) {
    AlmacenPrueba almacen;
    const TRecMedida previo[] = {{kDia - 1 + 23.25 * kHora, 5.0, 0}};
    const TRecMedida dia0[] = {{kDia + 0.5 * kHora, 10.0, 0},
                               {kDia + 1.5 * kHora, 20.0, -1},
                               {kDia + 1.75 * kHora, 30.0, 0},
                               {kDia + 12.25 * kHora, 50.0, 0}};
    const TRecMedida viejo[] = {{kDia + 1 + 0.5 * kHora, 999.0, 0}};
    const TRecMedida dia2[] = {{kDia + 2 + 0.25 * kHora, 9.0, 0},
                               {kDia + 2 + 1.5 * kHora, 10.0, 0}};
    const TRecMedida dia3[] = {{kDia + 3 + 0.5 * kHora, 11.0, 0}};
    almacen.Dia(1201, kDia - 1, previo);
    almacen.Dia(1201, kDia, dia0);
    almacen.Dia(1201, kDia + 1, viejo);
    almacen.Dia(1201, kDia + 2, dia2);
    almacen.Dia(1201, kDia + 3, dia3);

    const TEscritorSeries escritor({1201}, {"P"}, kDia, kDia + 3, kPasoHora, {});
    TOpcionesEscritura opciones;
    opciones.politica = {0, 0.5};
    opciones.diasOmitidos = {{kDia + 1}};
    TArchivoAtomico salida(almacen.home() / "s.sas");
    std::vector<int64_t> arrastrados;
    const auto cuentas = escritor.Escribir(salida, opciones, &arrastrados);
    salida.Instalar();
    const auto l = Lineas(LeerArchivo(almacen.home() / "s.sas"));
    ASSERT_EQ(l.size(), 6u + 72u);
    // The step is kept in single precision: its ends drift by microseconds.
    auto valor = [&](size_t fila, size_t col) {
        return std::strtod(Celdas(l[6 + fila])[1 + col].c_str(), nullptr);
    };
    // 10 for half an hour, the invalid sample a quarter, 30 a quarter.
    EXPECT_NEAR(valor(2, 0), (10 * 0.5 + 30 * 0.25) / 0.75, 1e-4);
    const double media = (10 * 0.5 + 30 * 0.25) / 0.75;
    EXPECT_NEAR(valor(2, 1), std::sqrt((100 * 0.5 + 900 * 0.25) / 0.75 - media * media), 1e-4);
    EXPECT_EQ(valor(24, 0), 50.0);  // the last step of the first day is not the left-out day's
    for (size_t fila = 25; fila <= 48; ++fila) {
        EXPECT_EQ(Celdas(l[6 + fila])[1], "-121111") << fila;
        EXPECT_EQ(Celdas(l[6 + fila])[2], "-121111") << fila;
    }
    // 50 carried over the left-out day to 00:15, then 9.
    EXPECT_NEAR(valor(49, 0), 50 * 0.25 + 9 * 0.75, 1e-4);
    EXPECT_NEAR(valor(50, 0), 9.5, 1e-4);
    EXPECT_EQ(cuentas[0], (TCuentaPasos{.conValor = 72 - 24, .sinDatos = 24}));
    // Held whole: 03:00 .. 12:00 by 30, 14:00 .. 24:00 by 50, then 03:00 ..
    // 23:00 of the third day by 10.
    EXPECT_EQ(arrastrados, (std::vector<int64_t>{10 + 11 + 21}));
}

// One store and job written with hilos = 1 and with several threads: the
// bytes, the counts and the carried steps must be the same.
struct Hilado {
    std::string bytes;
    std::vector<TCuentaPasos> cuentas;
    std::vector<int64_t> arrastrados;
    std::set<std::pair<int32_t, int32_t>> leidos;  // (nid, day) given to alLeerDia
};

Hilado EscribirConHilos(const AlmacenPrueba& almacen, const TDAofNInt& nids,
                        const TDAOfBoolean& angulos, double desde, double hasta, double paso,
                        TOpcionesEscritura opciones, int hilos) {
    TDAofString nombres;
    for (size_t i = 0; i < nids.size(); ++i) {
        std::ostringstream nombre;
        nombre << 's' << i;
        nombres.push_back(nombre.str());
    }
    const TEscritorSeries escritor(nids, nombres, desde, hasta, paso, angulos);
    opciones.hilos = hilos;
    TArchivoAtomico salida(almacen.home() / "h.sas");
    Hilado r;
    std::mutex mutex;
    opciones.alLeerDia = [&](const TVentanaDiaria& v) {
        const std::lock_guard<std::mutex> cerrojo(mutex);
        r.leidos.insert({v.nid_Medida, v.kDia});
    };
    r.cuentas = escritor.Escribir(salida, opciones, &r.arrastrados);
    salida.Instalar();
    r.bytes = LeerArchivo(almacen.home() / "h.sas");
    return r;
}

// Random samples of measure nid over days desde .. hasta: some exactly at
// midnight and on step times (pasoMin), repeated values, invalid ones; the
// days in `vacios` have a file without samples, those in `sinArchivo` none.
void LlenarAleatorio(const AlmacenPrueba& almacen, int32_t nid, int32_t desde, int32_t hasta,
                     double pasoMin, int porDia, bool angulo, std::mt19937& gen,
                     const std::vector<int32_t>& vacios, const std::vector<int32_t>& sinArchivo) {
    std::uniform_real_distribution<double> u(0, 1);
    for (int32_t dia = desde; dia <= hasta; ++dia) {
        if (std::find(sinArchivo.begin(), sinArchivo.end(), dia) != sinArchivo.end()) continue;
        std::vector<TRecMedida> m;
        const bool vacio = std::find(vacios.begin(), vacios.end(), dia) != vacios.end();
        // Some days start late: a cut in their morning takes the held
        // value from an earlier day.
        const double primero = u(gen) < 0.3 ? 720 : 0;
        for (int i = 0; !vacio && i < porDia; ++i) {
            const double sorteo = u(gen);
            double minuto = primero + u(gen) * (1440 - primero);
            if (sorteo < 0.1) minuto = std::floor(minuto / pasoMin) * pasoMin;  // on a step time
            if (i == 0 && sorteo < 0.5 && primero == 0) minuto = 0;             // at midnight
            double v = angulo ? u(gen) * 360 : u(gen) * 200 - 100;
            if (!m.empty() && u(gen) < 0.4) v = m.back().valor;
            m.push_back({dia + minuto / 1440, v, u(gen) < 0.01 ? -1 : 0});
        }
        std::sort(m.begin(), m.end(),
                  [](const TRecMedida& a, const TRecMedida& b) { return a.dt < b.dt; });
        almacen.Dia(nid, dia, m);
    }
}

// Jobs by hand: angle columns, the deviation column (summed in the first
// measure's walk, or by a cursor of its own when the first is an angle),
// constants and id 0, steps of 1, 10 and 60 minutes, a day without samples
// and days without a file inside the interval, a policy for holes and a day
// left out. Thread counts from 2 to 8 cut the columns at different steps.
TEST(EscritorSeries, HilosDanElMismoArchivo) {
    AlmacenPrueba almacen;
    std::mt19937 gen(2026);
    const float minutos[] = {1.0f, 10.0f, 60.0f};
    LlenarAleatorio(almacen, 1201, kDia - 1, kDia + 12, 10, 400, false, gen, {kDia + 4},
                    {kDia + 6, kDia + 7});
    LlenarAleatorio(almacen, 1305, kDia - 1, kDia + 12, 60, 90, true, gen, {kDia + 2}, {kDia + 9});
    LlenarAleatorio(almacen, 1410, kDia - 1, kDia + 12, 1, 3000, false, gen, {}, {kDia + 3});
    struct Caso {
        const char* nombre;
        TDAofNInt nids;
        TDAOfBoolean angulos;
        int32_t dias;
        TOpcionesEscritura opciones = {};
    };
    TOpcionesEscritura conPolitica;
    conPolitica.politica = {90.0 / 1440, 0.5};
    conPolitica.diasOmitidos = {{}, {kDia + 5}};
    const Caso casos[] = {
        {"medida, angulo, constante e id 0", {1201, 1305, -150, 0}, {0, 1}, 12},
        {"angulo primero", {1305, 1201, 1410}, {1, 0, 0}, 12},
        {"densa sola", {1410}, {}, 5},
        {"politica y dia omitido", {1201, 1410, 1305}, {0, 0, 1}, 11, conPolitica},
        {"constante primero", {-150, 1305, 1201}, {0, 1, 0}, 4},
    };
    for (const Caso& c : casos) {
        for (const float m : minutos) {
            const double paso = static_cast<double>(m / 1440.0f);
            std::ostringstream traza;
            traza << c.nombre << ", " << m << " min";
            SCOPED_TRACE(traza.str());
            const Hilado uno = EscribirConHilos(almacen, c.nids, c.angulos, kDia, kDia + c.dias,
                                                paso, c.opciones, 1);
            ASSERT_GT(uno.bytes.size(), 1000u);
            for (const int hilos : {2, 3, 5, 8}) {
                const Hilado varios = EscribirConHilos(almacen, c.nids, c.angulos, kDia,
                                                       kDia + c.dias, paso, c.opciones, hilos);
                ASSERT_TRUE(varios.bytes == uno.bytes) << hilos << " hilos";
                EXPECT_EQ(varios.cuentas, uno.cuentas) << hilos << " hilos";
                EXPECT_EQ(varios.arrastrados, uno.arrastrados) << hilos << " hilos";
                // Every day of every measure read is given to alLeerDia (the
                // hole analysis then reads none of them again), the days
                // left out excepted.
                for (const Hilado* h : {&uno, &varios}) {
                    for (size_t j = 0; j < c.nids.size(); ++j) {
                        if (c.nids[j] <= 0) continue;
                        for (int32_t d = kDia - 1; d < kDia + c.dias; ++d) {
                            const auto& omitidos = c.opciones.diasOmitidos;
                            const bool omitido =
                                j < omitidos.size() &&
                                std::count(omitidos[j].begin(), omitidos[j].end(), d);
                            EXPECT_EQ(h->leidos.count({c.nids[j], d}), omitido ? 0u : 1u)
                                << hilos << " hilos, " << c.nids[j] << " " << d;
                        }
                    }
                }
            }
        }
    }
}

// A damaged day met by one range among several fails the job with the same
// message as the single walk.
TEST(EscritorSeries, HilosFallanComoUnaCaminata) {
    AlmacenPrueba almacen;
    std::mt19937 gen(5);
    LlenarAleatorio(almacen, 1201, kDia - 1, kDia + 12, 10, 200, false, gen, {}, {});
    const TRecMedida m[] = {{kDia + 9.5, 1.0, 0}};
    EscribirArchivoDiario(NombreArchivoDiario(1201, kDia + 9, true), 1201, kDia + 9, 1.0, -1.0, m,
                          /*version=*/0);
    std::string mensajes[2];
    for (const int hilos : {1, 4}) {
        try {
            EscribirConHilos(almacen, {1201}, {}, kDia, kDia + 12, kPaso10, {}, hilos);
            ADD_FAILURE() << hilos << " hilos";
        } catch (const Excepcion& e) {
            mensajes[hilos == 1 ? 0 : 1] = e.what();
        }
    }
    EXPECT_FALSE(mensajes[0].empty());
    EXPECT_EQ(mensajes[1], mensajes[0]);
}

// A sample time that is not a finite number, met by the walk of one range
// among several, fails the job with the file and the sample named, as the
// single walk does.
TEST(EscritorSeries, HilosRechazanTiempoNoFinitoComoUnaCaminata) {
    for (const double malo :
         {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        AlmacenPrueba almacen;
        std::mt19937 gen(7);
        LlenarAleatorio(almacen, 1201, kDia - 1, kDia + 12, 10, 200, false, gen, {}, {});
        std::vector<TRecMedida> m;
        for (int h = 0; h < 24; ++h) m.push_back({kDia + 9 + h / 24.0, 1.0 * h, 0});
        m[7].dt = malo;
        const auto ruta = almacen.Dia(1201, kDia + 9, m);
        for (const int hilos : {1, 4}) {
            try {
                EscribirConHilos(almacen, {1201}, {}, kDia, kDia + 12, kPaso10, {}, hilos);
                ADD_FAILURE() << malo << ", " << hilos << " hilos";
            } catch (const Excepcion& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Archivo diario dañado: " + ruta.string() +
                              ": la fecha de la muestra 7 no es un número finito")
                    << malo << ", " << hilos << " hilos";
            }
        }
    }
}

// Random stores split at random points: random measures, step, interval
// (starting on any day) and thread count.
TEST(EscritorSeries, HilosCortesAleatorios) {
    std::mt19937 gen(77);
    std::uniform_int_distribution<int> dado(0, 1 << 30);
    for (int ronda = 0; ronda < 6; ++ronda) {
        SCOPED_TRACE(ronda);
        AlmacenPrueba almacen;
        const int32_t dias = 2 + dado(gen) % 40;
        const int32_t inicio = kDia + dado(gen) % 3;
        const float minutos = static_cast<float>(1 + dado(gen) % 60);
        TDAofNInt nids;
        TDAOfBoolean angulos;
        for (int j = 0; j < 1 + dado(gen) % 3; ++j) {
            const bool angulo = dado(gen) % 3 == 0;
            const int32_t nid = 2000 + j;
            std::vector<int32_t> vacios, sinArchivo;
            for (int d = 0; d < 3; ++d) {
                vacios.push_back(inicio + dado(gen) % dias);
                sinArchivo.push_back(inicio + dado(gen) % dias);
            }
            LlenarAleatorio(almacen, nid, kDia - 1, inicio + dias + 2, minutos, 1 + dado(gen) % 500,
                            angulo, gen, vacios, sinArchivo);
            nids.push_back(nid);
            angulos.push_back(angulo);
        }
        const double paso = static_cast<double>(minutos / 1440.0f);
        const Hilado uno =
            EscribirConHilos(almacen, nids, angulos, inicio, inicio + dias, paso, {}, 1);
        const int hilos = 2 + dado(gen) % 8;
        const Hilado varios =
            EscribirConHilos(almacen, nids, angulos, inicio, inicio + dias, paso, {}, hilos);
        ASSERT_TRUE(varios.bytes == uno.bytes)
            << hilos << " hilos, " << dias << " días, paso " << minutos << " min";
        EXPECT_EQ(varios.cuentas, uno.cuentas);
        EXPECT_EQ(varios.arrastrados, uno.arrastrados);
    }
}

TEST(EscritorSeries, UnFalloDejaIntactoElArchivoAnterior) {
    AlmacenPrueba almacen;
    const auto salida = almacen.home() / "salida";
    const std::string archivo = (salida / "s.sas").string();
    prueba::EscribirArchivo(archivo, "anterior");
    // A corrupt daily file in the middle of the range fails the job.
    const TRecMedida m[] = {{kDia + 0.1, 1.0, 0}};
    const auto ruta = NombreArchivoDiario(1201, kDia + 1, true);
    EscribirArchivoDiario(ruta, 1201, kDia + 1, 1.0, -1.0, m, /*version=*/0);
    almacen.Dia(1201, kDia, m);
    EXPECT_THROW(EscribirArchivoSeries(archivo, {1201}, {"P"}, kDia, kDia + 3, kPasoHora, {}),
                 Excepcion);
    EXPECT_EQ(LeerArchivo(archivo), "anterior");
    EXPECT_EQ(prueba::NombresEn(salida), (std::vector<std::string>{"s.sas"}));
}

}  // namespace
}  // namespace varn
