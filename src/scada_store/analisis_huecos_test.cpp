#include "scada_store/analisis_huecos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "comun/almacen_prueba.h"
#include "scada_store/carpetas.h"
#include "scada_store/ventana_diaria.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::AlmacenPrueba;

constexpr int32_t kNid = 2468;
constexpr int32_t D = 45000;
constexpr double kHora = 1.0 / 24;

// A job over D .. D + 4 whose store has each kind of hole: the day before
// gives the value at midnight; D + 1 is not in the index (no file); D + 2
// is listed but its file holds no sample; D + 3 holds only invalid samples;
// D + 4 could not be downloaded (its stale file is not read). The value of
// 20:00 on D is held until the first sample of D + 5, after the interval:
// up to the interval's end.
// The analysis reads the days without the read's check of sample times and
// checks each time as it walks: a time that is not a finite number, on a day
// of the job or on the day before it, is refused with the file's message.
TEST(AnalisisHuecos, TiempoNoFinitoEsArchivoDanado) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const int32_t dia : {D - 1, D, D + 1}) {
        for (const std::size_t k : {0u, 1u, 3u}) {
            for (const double malo : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
                AlmacenPrueba almacen;
                for (int32_t d = D - 1; d <= D + 1; ++d) {
                    std::vector<TRecMedida> m;
                    for (int h = 0; h < 4; ++h) m.push_back({d + (1 + 5 * h) * kHora, 1.0 * h, 0});
                    if (d == dia) m[k].dt = malo;
                    almacen.Dia(kNid, d, m);
                }
                const std::string donde =
                    std::to_string(dia) + " " + std::to_string(k) + " " + std::to_string(malo);
                try {
                    AnalizarHuecos(kNid, D, D + 1, {D - 1, D, D + 1}, {});
                    ADD_FAILURE() << donde << ": no error";
                } catch (const ErrorEntradaSalida& e) {
                    EXPECT_EQ(
                        std::string(e.what()),
                        "Archivo diario dañado: " + NombreArchivoDiario(kNid, dia, false).string() +
                            ": la fecha de la muestra " + std::to_string(k) +
                            " no es un número finito")
                        << donde;
                }
            }
        }
    }
}

TEST(AnalisisHuecos, NombraCadaClaseDeHuecoYElMayorArrastre) {
    AlmacenPrueba almacen;
    const TRecMedida antes[] = {{D - 1 + 22 * kHora, 1, 0}};
    const TRecMedida d0[] = {{D + 1 * kHora, 2, 0}, {D + 20 * kHora, 3, 0}};
    const TRecMedida d3[] = {{D + 3 + 2 * kHora, 4, -1}, {D + 3 + 5 * kHora, 5, -3}};
    const TRecMedida d4[] = {{D + 4 + 1 * kHora, 99, 0}};
    const TRecMedida d5[] = {{D + 5 + 6 * kHora, 6, 0}};
    almacen.Dia(kNid, D - 1, antes);
    almacen.Dia(kNid, D, d0);
    almacen.Dia(kNid, D + 2, {});
    almacen.Dia(kNid, D + 3, d3);
    almacen.Dia(kNid, D + 4, d4);
    almacen.Dia(kNid, D + 5, d5);
    const std::vector<int32_t> listados = {D - 1, D, D + 2, D + 3, D + 4, D + 5};

    const TAnalisisHuecos h = AnalizarHuecos(kNid, D, D + 4, listados, {D + 4});
    EXPECT_EQ(h.fueraDelIndice, std::vector<int32_t>{D + 1});
    EXPECT_EQ(h.sinMuestras, std::vector<int32_t>{D + 2});
    EXPECT_EQ(h.soloInvalidas, std::vector<int32_t>{D + 3});
    // 3 is held from 20:00 on D to the first invalid sample at 02:00 on D + 3.
    EXPECT_NEAR(h.arrastreMaximo, 2 + 6 * kHora, 1e-9);
    EXPECT_EQ(h.muestraArrastre, D + 20 * kHora);

    // Read with D + 4, its value is held 23 hours, to the interval's end:
    // shorter than the first carry.
    const TAnalisisHuecos todo = AnalizarHuecos(kNid, D, D + 4, listados, {});
    EXPECT_EQ(todo.muestraArrastre, D + 20 * kHora);
    EXPECT_TRUE(todo.soloInvalidas == h.soloInvalidas && todo.sinMuestras == h.sinMuestras);
    // The day before the interval counts. The last value, with no later
    // sample up to the day after, is not carried (the job writes no data
    // after it): the longest is 2 from 01:00 to 20:00.
    const TAnalisisHuecos primero = AnalizarHuecos(kNid, D, D, {D}, {});
    EXPECT_EQ(primero.fueraDelIndice, std::vector<int32_t>{D - 1});
    EXPECT_NEAR(primero.arrastreMaximo, 19 * kHora, 1e-9);
    EXPECT_EQ(primero.muestraArrastre, D + 1 * kHora);
    // Nothing held: the listed day before has no file, the day itself no
    // sample, and the day after only invalid ones.
    const TAnalisisHuecos vacio = AnalizarHuecos(kNid, D + 2, D + 2, {D + 1, D + 2, D + 3}, {});
    EXPECT_FALSE(vacio.HayArrastre());
    EXPECT_EQ(vacio.sinMuestras, (std::vector<int32_t>{D + 1, D + 2}));
    EXPECT_TRUE(vacio.soloInvalidas.empty());  // D + 3 is after the interval
}

// The interval's two ends, for a job of the one day D: a carry that runs
// past the end counts up to it, and one that ends exactly at the start does
// not count at all.
TEST(AnalisisHuecos, LosExtremosDelIntervalo) {
    struct Caso {
        const char* nombre;
        std::vector<TRecMedida> antes, dia, despues;  // D - 1, D, D + 1
        double arrastre, muestra;
    } casos[] = {
        {"past the end", {}, {{D + 0.25, 1, 0}, {D + 0.5, 2, 0}}, {{D + 1.9, 3, 0}}, 0.5, D + 0.5},
        {"ends at the start",
         {{D - 1.0, 1, 0}},
         {{D + 0.0, 2, 0}, {D + 0.25, 3, 0}},
         {},
         0.25,
         D + 0.0},
    };
    for (const Caso& c : casos) {
        AlmacenPrueba almacen;
        almacen.Dia(kNid, D - 1, c.antes);
        almacen.Dia(kNid, D, c.dia);
        almacen.Dia(kNid, D + 1, c.despues);
        const TAnalisisHuecos h = AnalizarHuecos(kNid, D, D, {D - 1, D, D + 1}, {});
        EXPECT_EQ(h.arrastreMaximo, c.arrastre) << c.nombre;
        EXPECT_EQ(h.muestraArrastre, c.muestra) << c.nombre;
    }
}

// The analysis as one plain walk over every sample of every day, written
// for the tests only: what the day notes and the ranges must reproduce.
TAnalisisHuecos CaminataDeReferencia(int32_t nid, int32_t desde, int32_t hasta,
                                     const std::vector<int32_t>& listados,
                                     const std::vector<int32_t>& omitidos) {
    TAnalisisHuecos h;
    const double inicio = desde, fin = hasta + 1.0;
    bool hay = false;
    double sostenida = 0;
    for (int32_t d = desde - 1; d <= hasta + 1; ++d) {
        if (std::count(omitidos.begin(), omitidos.end(), d)) continue;
        const bool listado = std::binary_search(listados.begin(), listados.end(), d);
        const auto v = TVentanaDiaria::CreateFromFile(nid, d, false);
        if (d <= hasta && !listado) h.fueraDelIndice.push_back(d);
        if (d <= hasta && listado && v->muestras.empty()) h.sinMuestras.push_back(d);
        bool todasInvalidas = !v->muestras.empty();
        for (const TRecMedida& m : v->muestras) todasInvalidas &= m.calidad < 0;
        if (d <= hasta && listado && todasInvalidas) h.soloInvalidas.push_back(d);
        for (const TRecMedida& m : v->muestras) {
            if (hay) {
                const double corte = std::min(m.dt, fin);
                if (corte > inicio && corte - sostenida > h.arrastreMaximo) {
                    h.arrastreMaximo = corte - sostenida;
                    h.muestraArrastre = sostenida;
                }
                hay = false;
            }
            if (m.dt >= fin) break;
            if (m.calidad >= 0) {
                hay = true;
                sostenida = m.dt;
            }
        }
    }
    return h;
}

// Random stores of two measures over 12 days, with every kind of hole and
// carries that cross days and the interval's ends: the analysis is the plain
// walk's, and cut into
// any number of ranges, and shared among threads, finds what one walk finds,
// bit for bit (the carry's length and its sample's time).
TEST(AnalisisHuecos, CortadoEnTramosEsLaMismaCaminata) {
    std::mt19937_64 azar(20261217);
    for (int ronda = 0; ronda < 12; ++ronda) {
        AlmacenPrueba almacen;
        const int32_t desde = D, hasta = D + 11;
        std::vector<TPedidoHuecos> pedidos;
        std::vector<std::vector<int32_t>> listados(2), omitidos(2);
        for (const int32_t nid : {kNid, kNid + 1}) {
            auto& listado = listados[static_cast<size_t>(nid - kNid)];
            auto& omitido = omitidos[static_cast<size_t>(nid - kNid)];
            for (int32_t d = desde - 1; d <= hasta + 1; ++d) {
                // Round 0 is regular: every carry is half a day, and the
                // first of those equal carries is the one named.
                const auto clase =
                    ronda == 0 ? 4 : azar() % 8;  // 0: no file, 1: empty, 2: left out
                if (clase == 2) omitido.push_back(d);
                if (clase != 0) listado.push_back(d);
                if (clase == 0) continue;
                std::vector<TRecMedida> m;
                const auto n = clase == 1 ? 0 : ronda == 0 ? 2 : azar() % 6;
                // Times on a grid of 1/64 day (exact in binary): equal carries
                // are common, and the earlier must win.
                double t = d + (ronda == 0 ? 0.25 : static_cast<double>(azar() % 16) / 64.0);
                for (size_t k = 0; k < n; ++k) {
                    // Invalid samples, and whole days of them, now and then.
                    const int32_t calidad = ronda != 0 && (clase == 3 || azar() % 4 == 0) ? -1 : 0;
                    m.push_back({t, static_cast<double>(k), calidad});
                    t += ronda == 0 ? 0.5 : static_cast<double>(1 + azar() % 16) / 64.0;
                    if (t >= d + 1) break;
                }
                almacen.Dia(nid, d, m);
            }
            pedidos.push_back({nid, listado, omitido});
        }
        std::vector<TAnalisisHuecos> uno;
        for (size_t i = 0; i < 2; ++i) {
            uno.push_back(
                AnalizarHuecos(pedidos[i].nid_Medida, desde, hasta, listados[i], omitidos[i]));
            EXPECT_EQ(uno.back(), CaminataDeReferencia(pedidos[i].nid_Medida, desde, hasta,
                                                       listados[i], omitidos[i]))
                << ronda << " " << i;
        }
        EXPECT_TRUE(uno[0].HayArrastre() || uno[1].HayArrastre()) << ronda;
        if (ronda == 0) {
            EXPECT_EQ(uno[0].muestraArrastre, desde - 1 + 0.75);
        }
        for (size_t i = 0; i < 2; ++i) {
            for (int64_t tramos = 1; tramos <= 15; ++tramos) {
                const TAnalisisHuecos h = AnalizarHuecosEnTramos(pedidos[i], desde, hasta, tramos);
                EXPECT_EQ(h, uno[i]) << ronda << " " << i << " " << tramos;
            }
        }
        for (const int hilos : {1, 2, 3, 7, 64}) {
            EXPECT_EQ(AnalizarHuecosDeMedidas(pedidos, desde, hasta, hilos), uno) << hilos;
        }
        // Days noted from windows already read (a random half of them, some
        // twice) give the same; then, with every day noted and the files
        // gone, the notes alone do. Notes of another interval are not used:
        // the files are read, and there are none.
        TDiasLeidos leidos(desde, hasta), todos(desde, hasta), otros(desde, hasta + 1);
        for (const TPedidoHuecos& p : pedidos) {
            for (int32_t d = desde - 1; d <= hasta + 1; ++d) {
                const auto v = TVentanaDiaria::CreateFromFile(p.nid_Medida, d, false);
                for (int vez = 0; vez < static_cast<int>(azar() % 3); ++vez) leidos.Anotar(*v);
                todos.Anotar(*v);
                otros.Anotar(*v);
            }
        }
        for (const int hilos : {1, 2, 5}) {
            EXPECT_EQ(AnalizarHuecosDeMedidas(pedidos, desde, hasta, hilos, &leidos), uno) << hilos;
        }
        std::vector<std::filesystem::path> archivos;
        for (const auto& e : std::filesystem::recursive_directory_iterator(CarpetaDatosScada())) {
            if (e.is_regular_file()) archivos.push_back(e.path());
        }
        for (const auto& a : archivos) std::filesystem::remove(a);
        EXPECT_EQ(AnalizarHuecosDeMedidas(pedidos, desde, hasta, 2, &todos), uno) << ronda;
        const auto sinArchivos = AnalizarHuecosDeMedidas(pedidos, desde, hasta, 2, &otros);
        EXPECT_FALSE(sinArchivos[0].HayArrastre() || sinArchivos[1].HayArrastre()) << ronda;
    }
}

// Damaged days in both measures and in two ranges of the first: the error is
// the first measure's earliest, whichever range fails first in time.
TEST(AnalisisHuecos, ErrorDeLaPrimeraMedidaYElDiaMasTemprano) {
    AlmacenPrueba almacen;
    const std::vector<int32_t> listado = {D - 1, D, D + 1, D + 2, D + 3, D + 4, D + 5};
    for (const int32_t nid : {kNid, kNid + 1}) {
        for (int32_t d = D - 1; d <= D + 5; ++d) {
            std::vector<TRecMedida> m = {{d + 0.25, 1.0, 0}, {d + 0.5, 2.0, 0}};
            const bool malo =
                (nid == kNid && (d == D + 1 || d == D + 4)) || (nid == kNid + 1 && d == D - 1);
            if (malo) m[1].dt = std::numeric_limits<double>::quiet_NaN();
            almacen.Dia(nid, d, m);
        }
    }
    const std::vector<TPedidoHuecos> pedidos = {{kNid, listado, {}}, {kNid + 1, listado, {}}};
    const std::string esperado =
        "Archivo diario dañado: " + NombreArchivoDiario(kNid, D + 1, false).string() +
        ": la fecha de la muestra 1 no es un número finito";
    // A damaged day is not taken from notes: it is read, and refused.
    TDiasLeidos leidos(D, D + 4);
    for (int32_t d = D - 1; d <= D + 5; ++d) {
        leidos.Anotar(*TVentanaDiaria::CreateFromFile(kNid, d, false));
    }
    for (const int hilos : {1, 2, 4, 8}) {
        try {
            AnalizarHuecosDeMedidas(pedidos, D, D + 4, hilos, hilos % 2 ? nullptr : &leidos);
            ADD_FAILURE() << hilos << ": no error";
        } catch (const ErrorEntradaSalida& e) {
            EXPECT_EQ(std::string(e.what()), esperado) << hilos;
        }
    }
}

}  // namespace
}  // namespace varn
