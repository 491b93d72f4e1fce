#include "scada_store/cursor_scada.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "comun/almacen_prueba.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::AlmacenPrueba;

constexpr int32_t kNid = 4321;
constexpr int32_t D = 45000;
constexpr double kMin = 1.0 / 1440.0;
constexpr double kSinDato = -222222.0;
constexpr double kInv = kValorInvalido;

// Minutes divided (not multiplied by 1/1440) so that binary fractions of a
// day, such as 11.25 minutes, come out exact.
double T(int32_t dia, double minutos) { return dia + minutos / 1440.0; }

struct Muestra {
    double minuto;
    double valor;
    int32_t calidad = 0;
};

// Days of the test store: day number -> samples (minutes into that day).
using Dias = std::map<int32_t, std::vector<Muestra>>;

void Escribir(const AlmacenPrueba& almacen, const Dias& dias) {
    for (const auto& [dia, ms] : dias) {
        std::vector<TRecMedida> recs;
        for (const Muestra& m : ms) recs.push_back({T(dia, m.minuto), m.valor, m.calidad});
        almacen.Dia(kNid, dia, recs);
    }
}

struct Esperado {
    double valor;
    int32_t estado;
};

struct Caso {
    const char* nombre;
    Dias dias;
    double desde, hasta, pasoMin;
    bool angulo = false, cuadrado = false;
    std::vector<Esperado> esperado;  // [0] from IniciarPasos, then one per step
    TPoliticaHuecos politica = {};
};

// Runs a case the way the series writer does: kDiaDesde = day - 1,
// kDiaHasta = last day + 2, IniciarPasos then SiguientePasoPromedio.
void Correr(const Caso& c) {
    AlmacenPrueba almacen;
    Escribir(almacen, c.dias);
    TCursorScada cursor(kNid, static_cast<int32_t>(std::trunc(c.desde)) - 1,
                        static_cast<int32_t>(std::trunc(c.hasta)) + 2, kSinDato, c.angulo,
                        c.cuadrado);
    cursor.FijarPolitica(c.politica);
    for (size_t k = 0; k < c.esperado.size(); ++k) {
        int32_t estado = 99;
        double t = -7;
        const double v = k == 0 ? cursor.IniciarPasos(c.desde, c.hasta, c.pasoMin / 1440.0, estado)
                                : cursor.SiguientePasoPromedio(t, estado);
        EXPECT_NEAR(v, c.esperado[k].valor, 1e-7) << c.nombre << ", paso " << k;
        EXPECT_EQ(estado, c.esperado[k].estado) << c.nombre << ", paso " << k;
        if (k > 0 && estado != -1) {
            EXPECT_NEAR(t, c.desde + static_cast<double>(k) * c.pasoMin / 1440.0, 1e-12)
                << c.nombre << ", paso " << k;
        }
    }
}

TEST(CursorScada, CasosTrabajados) {
    const std::vector<Esperado> horaFin12 = [] {
        std::vector<Esperado> e(6, {11, 0});                     // 11:00 .. 11:50
        for (int i = 0; i < 7; ++i) e.push_back({kSinDato, 1});  // 12:00 .. 13:00
        e.push_back({kSinDato, -1});
        return e;
    }();
    Dias hasta12;
    for (int h = 0; h <= 12; ++h) hasta12[D].push_back({h * 60.0, static_cast<double>(h)});

    Dias desde06;
    for (int h = 6; h < 24; ++h) desde06[D].push_back({h * 60.0, h - 1.0});
    desde06[D + 1] = {{0, 100}};
    std::vector<Esperado> e06(7, {kInv, 0});  // step 0, then steps ending 01:00 .. 06:00
    e06[0].estado = -1;
    e06.push_back({5, 0});  // 06:00-07:00 held 5
    e06.push_back({6, 0});

    const Dias gaps = {
        {D, {{0, 2}, {720, 4}}}, {D + 3, {{720, 10}, {1080, 1}}}, {D + 4, {{0, 9}, {360, 8}}}};

    // The angle cases use a step of 1/64 day and samples at binary fractions
    // of a day, so that "equal times" are exactly equal.
    // clang-format off
    const Caso casos[] = {
        {"promedio 15", {{D, {{0, 10}, {5, 20}, {20, 30}}}}, T(D, 0), T(D, 15), 10, false, false,
         {{10, 0}, {15, 0}, {kSinDato, -1}, {kSinDato, -1}}},
        {"muestra marcada", {{D, {{0, 10}, {5, 20, -1}, {20, 30}}}}, T(D, 0), T(D, 15), 10, false, false,
         {{10, 0}, {kInv, 0}}},
        {"primer valor marcado", {{D, {{0, 10, -4}, {5, 20}, {20, 30}}}}, T(D, 0), T(D, 15), 10, false, false,
         {{kInv, 0}, {kInv, 0}}},
        {"angulos 350 y 10", {{D, {{0, 350}, {11.25, 10}, {45, 0}}}}, T(D, 0), T(D, 30), 22.5, true, false,
         {{350, 0}, {360, 0}}},
        {"angulos 80 y 100", {{D, {{0, 80}, {11.25, 100}, {45, 0}}}}, T(D, 0), T(D, 30), 22.5, true, false,
         {{80, 0}, {90, 0}}},
        {"angulos opuestos", {{D, {{0, 90}, {11.25, 270}, {45, 0}}}}, T(D, 0), T(D, 30), 22.5, true, false,
         {{90, 0}, {0, 0}}},
        {"cuadrados 3 y 5", {{D, {{0, 3}, {5, 5}, {20, 0}}}}, T(D, 0), T(D, 15), 10, false, true,
         {{9, 0}, {17, 0}}},
        {"valor del dia anterior", {{D - 1, {{600, 7}, {1200, 8}}}, {D + 1, {{0, 1}}}}, T(D, 0), T(D, 35), 10,
         false, false, {{8, 0}, {8, 0}, {8, 0}, {8, 0}, {kSinDato, -1}}},
        {"datos desde las 06:00", desde06, T(D, 0), T(D, 490), 60, false, false, e06},
        {"datos hasta las 12:00", hasta12, T(D, 660), T(D, 785), 10, false, false, horaFin12},
        {"huecos de varios dias, paso diario", gaps, T(D, 0), T(D + 4, 60), 1440, false, false,
         {{2, 0}, {3, 0}, {4, 0}, {4, 0}, {4.75, 0}, {kSinDato, -1}}},
        {"hueco dentro de un paso", gaps, T(D, 0), T(D + 4, 60), 2880, false, false,
         {{2, 0}, {3.5, 0}, {4.375, 0}, {kSinDato, -1}}},
        {"sin ningun dato", {}, T(D, 0), T(D, 35), 10, false, false,
         {{kInv, -2}, {kSinDato, 1}, {kSinDato, 1}, {kSinDato, 1}, {kSinDato, -1}}},
    };
    // clang-format on
    for (const Caso& c : casos) Correr(c);
}

// The policy for holes on hourly steps over samples every 10 minutes (value
// = minute / 10 + 1), each case worked out by hand: with a minimum coverage
// a step touched by invalid samples is the mean of its valid pieces when
// they cover enough of it; with a limit of age a step that holds a value
// longer than that has no data.
TEST(CursorScada, PoliticaDeHuecosCasosAMano) {
    const auto dia = [](std::vector<int> invalidas, std::vector<int> faltan = {}) {
        Dias d;
        for (int m = 0; m <= 180; m += 10) {
            if (std::find(faltan.begin(), faltan.end(), m) != faltan.end()) continue;
            const bool invalida =
                std::find(invalidas.begin(), invalidas.end(), m) != invalidas.end();
            d[D].push_back({static_cast<double>(m), m / 10 + 1.0, invalida ? -1 : 0});
        }
        return d;
    };
    const TPoliticaHuecos c80{0, 0.8};
    const int32_t viejo = kEstadoViejo;
    // Angles: 10° held 40 minutes and 350° held 10 (a third piece invalid)
    // point along atan(0.6 tan 10°).
    Dias angulos;
    angulos[D] = {{0, 10}, {10, 350}, {20, 180, -1}, {30, 10}, {60, 10}, {120, 10}};
    const double anguloEsperado =
        std::atan(0.6 * std::tan(10 * std::numbers::pi / 180)) * 180 / std::numbers::pi;
    // clang-format off
    const Caso casos[] = {
        {"todas validas", dia({}), T(D, 0), T(D, 120), 60, false, false,
         {{1, 0}, {3.5, 0}, {9.5, 0}}, c80},
        {"invalida al empezar el paso", dia({0}), T(D, 0), T(D, 120), 60, false, false,
         {{kInv, 0}, {4, 0}, {9.5, 0}}, c80},
        {"invalida en medio", dia({30}), T(D, 0), T(D, 120), 60, false, false,
         {{1, 0}, {3.4, 0}, {9.5, 0}}, c80},
        {"invalida al final", dia({50}), T(D, 0), T(D, 120), 60, false, false,
         {{1, 0}, {3, 0}, {9.5, 0}}, c80},
        // The sample at 50 holds to 70: 10 minutes of each step are invalid.
        {"invalida a traves del limite", dia({50}, {60}), T(D, 0), T(D, 120), 60, false, false,
         {{1, 0}, {3, 0}, {10, 0}}, c80},
        {"justo en el umbral", dia({0, 10, 20}), T(D, 0), T(D, 120), 60, false, false,
         {{kInv, 0}, {5, 0}}, {0, 0.5}},
        {"apenas bajo el umbral", dia({0, 10, 20}), T(D, 0), T(D, 120), 60, false, false,
         {{kInv, 0}, {kInv, 0}}, {0, 0.51}},
        {"sin cobertura minima", dia({30}), T(D, 0), T(D, 120), 60, false, false,
         {{1, 0}, {kInv, 0}}, {}},
        {"angulos", angulos, T(D, 0), T(D, 120), 60, true, false,
         {{10, 0}, {anguloEsperado, 0}}, c80},
        // 10 is held from 10 to 50: 40 minutes.
        {"valor de 40 minutos con limite de 30", dia({}, {20, 30, 40}), T(D, 0), T(D, 120), 60,
         false, false, {{1, 0}, {kSinDato, viejo}, {9.5, 0}}, {30 * kMin, 0}},
        {"valor de 40 minutos con limite de 40", dia({}, {20, 30, 40}), T(D, 0), T(D, 120), 60,
         false, false, {{1, 0}, {(1 + 2 * 4 + 6) / 6.0, 0}, {9.5, 0}}, {40 * kMin, 0}},
        // Whole steps held by the sample at 0: its age at each step's end.
        {"paso entero arrastrado", {{D, {{0, 4}, {150, 5}}}}, T(D, 0), T(D, 100), 50, false, false,
         {{4, 0}, {4, 0}, {kSinDato, viejo}}, {60 * kMin, 0}},
        // An old value over the valid part of a covered step gives no data.
        {"invalido y viejo", dia({30}, {10, 20}), T(D, 0), T(D, 120), 60, false, false,
         {{1, 0}, {kSinDato, viejo}}, {15 * kMin, 0.5}},
        {"primer valor viejo", {{D - 1, {{1380, 2}}}, {D, {{30, 3}, {120, 4}}}}, T(D, 0), T(D, 120), 60, false,
         false, {{kSinDato, viejo}, {kSinDato, viejo}}, {50 * kMin, 0}},
    };
    // clang-format on
    for (const Caso& c : casos) Correr(c);
}

// Steps held whole by a sample taken before the step began are counted as
// carried; a step in which a sample starts, or held by a sample taken at its
// very start, is not.
TEST(CursorScada, CuentaPasosArrastrados) {
    AlmacenPrueba almacen;
    Escribir(almacen,
             {{D, {{0, 1}, {62, 2}, {65, 3}, {305, 4}, {405, 5, -1}, {605, 6}, {800, 7}}}});
    TCursorScada c(kNid, D - 1, D + 2, kSinDato, false, false);
    int32_t estado = 0;
    c.IniciarPasos(T(D, 0), T(D, 780), 60 * kMin, estado);
    double t = 0;
    // Steps ending 01:00 (held by the sample at 0, taken at its start),
    // 02:00 (62 and 65 start in it), 03:00 .. 05:00 (held by 65), 06:00 and
    // 07:00 (305 and 405 start), 08:00 .. 10:00 (held by the invalid 405: no
    // value), 11:00 (605 starts), 12:00 (held by 605).
    const int64_t esperados[] = {0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 4};
    for (int k = 0; k < 12; ++k) {
        c.SiguientePasoPromedio(t, estado);
        EXPECT_EQ(c.PasosArrastrados(), esperados[k]) << "paso " << k + 1;
    }
}

TEST(CursorScada, PosicionarYMuestras) {
    AlmacenPrueba almacen;
    Escribir(almacen, {{D, {{60, 1}, {120, 2}}}, {D + 2, {{30, 3}}}});
    TCursorScada c(kNid, D, D + 3, kSinDato, false, false);
    struct {
        double t;
        int32_t estado;
        double valor;  // of MuestraEn when estado is 0
    } casos[] = {
        {T(D - 1, 600), -1, 0}, {T(D + 4, 0), 1, 0},  {T(D, 30), -1, 0},    {T(D, 90), 0, 1},
        {T(D + 1, 600), 0, 2},  {T(D + 2, 10), 0, 2}, {T(D + 2, 40), 0, 3}, {T(D + 3, 10), 0, 3},
    };
    for (const auto& k : casos) {
        int32_t estado = 99;
        c.Posicionar(k.t, estado);
        EXPECT_EQ(estado, k.estado) << k.t;
        const TRecMedida* m = c.MuestraEn(k.t);
        EXPECT_EQ(m != nullptr, k.estado == 0) << k.t;
        if (m) {
            EXPECT_EQ(m->valor, k.valor) << k.t;
        }
        EXPECT_TRUE(c.ventanaAnterior() == nullptr || !c.ventanaAnterior()->muestras.empty());
    }
    // No day from kDiaDesde to the day of t has samples.
    TCursorScada vacio(kNid + 1, D, D + 3, kSinDato, false, false);
    int32_t estado = 0;
    vacio.Posicionar(T(D + 1, 0), estado);
    EXPECT_EQ(estado, -3);

    // SiguienteMuestra walks to later days up to the limit, then stays.
    TCursorScada s(kNid, D, D + 3, kSinDato, false, false);
    ASSERT_NE(s.MuestraEn(T(D, 60)), nullptr);
    EXPECT_EQ(s.SiguienteMuestra(T(D, 0))->valor, 2);
    // At the day's last sample with a limit that opens no later day: none,
    // never the same day's first sample again.
    EXPECT_EQ(s.SiguienteMuestra(T(D, 0)), nullptr);
    EXPECT_EQ(s.iMuestra(), 1);
    EXPECT_EQ(s.SiguienteMuestra(T(D + 1, 0)), nullptr);  // day D+1 only, empty
    EXPECT_EQ(s.SiguienteMuestra(T(D + 1, 0)), nullptr);
    EXPECT_EQ(s.SiguienteMuestra(T(D + 1, 1))->valor, 3);
    EXPECT_EQ(s.ventanaAnterior()->kDia, D);
}

// A cached day whose header names another day is refused when the cursor
// opens it, naming the file, before any walk over the days the header
// names: no folder of another year appears in the store.
TEST(CursorScada, DiaConCabeceraDeOtroDiaEsError) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMinimo = std::numeric_limits<int32_t>::min();
    const struct {
        int32_t dia, diaCabecera;
    } casos[] = {{D, kMax}, {D, kMinimo}, {D + 1, kMax}, {D + 1, D}};
    for (const auto& c : casos) {
        AlmacenPrueba almacen;
        Escribir(almacen, {{D - 1, {{600, 1}}}});
        const TRecMedida m[] = {{T(c.dia, 60), 3, 0}};
        const auto ruta = NombreArchivoDiario(kNid, c.dia, true);
        EscribirArchivoDiario(ruta, kNid, c.diaCabecera, 1.0, -1.0, m);
        try {
            TCursorScada cursor(kNid, D - 1, D + 3, kSinDato, false, false);
            int32_t estado = 0;
            cursor.IniciarPasos(T(D, 0), T(D + 2, 0), 10 * kMin, estado);
            for (int k = 1; k < 2 * 144; ++k) {
                double t = 0;
                cursor.SiguientePasoPromedio(t, estado);
            }
            ADD_FAILURE() << c.diaCabecera << ": no error";
        } catch (const ErrorEntradaSalida& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Archivo diario dañado: " + ruta.string() + ": su cabecera es del día " +
                          std::to_string(c.diaCabecera) + ", no del " + std::to_string(c.dia));
        }
        std::vector<std::string> anios;
        for (const auto& e : std::filesystem::directory_iterator(CarpetaDatosScada())) {
            anios.push_back(e.path().filename().string());
        }
        EXPECT_EQ(anios, std::vector<std::string>{"2023"}) << c.diaCabecera;
    }
}

// A sample time that is not a finite number is refused as the walk reaches
// it, with the message of a full check of the file, and no step whose
// average holds that sample is ever given. Two days of samples at minute
// 5 + 10 g (g counts over both days, 144 a day); the sample g falls in step
// g + 1. Each cursor kind (its own walk), from the first step and from a
// range starting near the sample.
TEST(CursorScada, TiempoNoFinitoSeRechazaAlLlegarAEl) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double malos[] = {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf};
    for (const int g : {0, 70, 143, 144, 287}) {
        for (const double malo : malos) {
            for (const int tipo : {0, 1, 2}) {  // values, angles, values and squares
                for (const int32_t inicio : {1, std::max(1, g - 2), g + 1}) {
                    AlmacenPrueba almacen;
                    std::vector<TRecMedida> dias[2];
                    for (int k = 0; k < 288; ++k) {
                        dias[k / 144].push_back(
                            {T(D - 1, 5 + 10.0 * k), static_cast<double>(k % 50), 0});
                    }
                    dias[g / 144][g % 144].dt = malo;
                    almacen.Dia(kNid, D - 1, dias[0]);
                    almacen.Dia(kNid, D, dias[1]);
                    const std::string donde = std::to_string(g) + " " + std::to_string(malo) +
                                              " tipo " + std::to_string(tipo) + " desde " +
                                              std::to_string(inicio);
                    TCursorScada cursor(kNid, D - 1, D, kSinDato, tipo == 1, false);
                    if (tipo == 2) cursor.SumarTambienCuadrados();
                    int32_t dado = 0;  // the last step given
                    try {
                        if (inicio == 1) {
                            int32_t estado = 0;
                            cursor.IniciarPasos(T(D - 1, 0), T(D + 1, 0), 10 * kMin, estado);
                        } else {
                            cursor.ContinuarPasos(T(D - 1, 0), T(D + 1, 0), 10 * kMin, inicio);
                        }
                        for (dado = inicio - 1; dado < 288;) {
                            double t = 0;
                            int32_t estado = 0;
                            cursor.SiguientePasoPromedio(t, estado);
                            dado = cursor.kPaso();
                        }
                        ADD_FAILURE() << donde << ": no error";
                    } catch (const ErrorEntradaSalida& e) {
                        EXPECT_EQ(std::string(e.what()),
                                  "Archivo diario dañado: " +
                                      NombreArchivoDiario(kNid, D - 1 + g / 144, false).string() +
                                      ": la fecha de la muestra " + std::to_string(g % 144) +
                                      " no es un número finito")
                            << donde;
                        EXPECT_LE(dado, g) << donde;
                    }
                }
            }
        }
    }
}

// At the ends of the day range the walks stop instead of wrapping around.
TEST(CursorScada, DiasExtremosNoDesbordan) {
    AlmacenPrueba almacen;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMinimo = std::numeric_limits<int32_t>::min();
    TCursorScada ultimo(kNid, kMax, kMax, kSinDato, false, false);
    EXPECT_EQ(ultimo.SiguienteMuestra(1e12), nullptr);
    EXPECT_EQ(ultimo.ventana().kDia, kMax);
    TCursorScada primero(kNid, kMinimo, kMinimo, kSinDato, false, false);
    int32_t estado = 0;
    primero.Posicionar(kMinimo - 0.5, estado);  // its day is kMinimo (trunc)
    EXPECT_EQ(estado, -3);
}

TEST(CursorScada, FuncionesAngulares) {
    struct {
        double x, y, grados;
    } casos[] = {{1, 0, 0},  {0, 1, 90},    {0, -1, 270}, {0, 0, 0},        {-1, 0, 180},
                 {1, 1, 45}, {-1, -1, 225}, {1, -1, 315}, {1, -1e-12, 360}, {5e-11, 0, 0}};
    for (const auto& c : casos) {
        EXPECT_NEAR(AnguloDeComponentes(c.x, c.y), c.grados, 1e-9) << c.x << "," << c.y;
    }
    EXPECT_NEAR(CosGrados(60), 0.5, 1e-15);
    EXPECT_NEAR(SinGrados(30), 0.5, 1e-15);
}

// A plain rendering of the stepping over every sample of the job in one
// vector (no windows, no days): the held value carries across days, one
// running sum per step takes each piece in sample order, and the sum is
// divided by the step at the end (angles: the components' direction).
class Referencia {
  public:
    // With a policy for holes: a piece governed by an invalid sample is left
    // out and its length out of the valid time; a step with such pieces is
    // averaged over the valid time when that reaches the share, else
    // invalid; a step (or first value) that uses a value older than the
    // limit at a piece's end has no data (kEstadoViejo).
    Referencia(const std::vector<TRecMedida>& m, double desde, double hasta, double paso,
               bool angulo, bool cuadrado, TPoliticaHuecos politica = {})
        : m_(m),
          desde_(desde),
          paso_(paso),
          angulo_(angulo),
          cuadrado_(cuadrado),
          politica_(politica),
          nPasos_(static_cast<int>(std::trunc((hasta - desde) / paso)) + 1) {}

    Esperado Inicio() {
        while (sig_ < m_.size() && m_[sig_].dt <= desde_) ant_ = m_[sig_++];
        int32_t estado = ant_.calidad == kCalidadMarcador ? -1 : 0;
        if (sig_ == m_.size()) estado = estado == 0 ? 1 : -2;
        const double v = cuadrado_ ? ant_.valor * ant_.valor : ant_.valor;
        if (ant_.calidad >= 0 && Viejo(desde_)) return {kSinDato, kEstadoViejo};
        return {ant_.calidad < 0 ? kInv : v, estado};
    }

    // Step k >= 1. promedio() then tells whether a sample started inside it.
    Esperado Paso(int k) {
        promedio_ = cubierto_ = false;
        if (k >= nPasos_) return {kSinDato, -1};
        if (sig_ == m_.size()) return {kSinDato, 1};
        const double t = k * paso_ + desde_;
        if (m_[sig_].dt > t) {
            if (ant_.calidad >= 0 && Viejo(t)) return {kSinDato, kEstadoViejo};
            return {ant_.calidad < 0 ? kInv : Valor(ant_), 0};
        }
        promedio_ = true;
        bool valido = true, viejo = false;
        double s = 0, x = 0, y = 0, inicio = t - paso_, tiempoValido = 0;
        auto pieza = [&](double fin) {
            if (ant_.calidad < 0) {
                valido = false;
                return;
            }
            if (!valido && !politica_.Activa()) return;
            const double w = fin - inicio;
            tiempoValido += w;
            viejo = viejo || Viejo(fin);
            if (angulo_) {
                x += w * CosGrados(ant_.valor);
                y += w * SinGrados(ant_.valor);
            } else {
                s += w * Valor(ant_);
            }
        };
        for (; sig_ < m_.size() && m_[sig_].dt <= t; ++sig_) {
            pieza(m_[sig_].dt);
            ant_ = m_[sig_];
            inicio = ant_.dt;
        }
        if (sig_ == m_.size()) return {kSinDato, 1};
        pieza(t);
        double divisor = paso_;
        if (!valido) {
            const double c = politica_.coberturaMinima;
            if (!(c > 0 && tiempoValido > 0 && tiempoValido >= c * paso_ - kToleranciaCobertura)) {
                return {kInv, 0};
            }
            divisor = tiempoValido;
            cubierto_ = true;
        }
        if (viejo) return {kSinDato, kEstadoViejo};
        return {angulo_ ? AnguloDeComponentes(x, y) : s / divisor, 0};
    }

    bool promedio() const { return promedio_; }
    // The last step was touched by invalid samples and averaged over its
    // valid time.
    bool cubierto() const { return cubierto_; }

  private:
    double Valor(const TRecMedida& r) const {
        return cuadrado_ && !angulo_ ? r.valor * r.valor : r.valor;
    }
    // The held sample's value, used up to `hasta`, is older than the limit.
    bool Viejo(double hasta) const {
        return politica_.huecoMaximo > 0 &&
               hasta - ant_.dt > politica_.huecoMaximo + kToleranciaHueco;
    }

    const std::vector<TRecMedida>& m_;
    double desde_, paso_;
    bool angulo_, cuadrado_;
    TPoliticaHuecos politica_;
    int nPasos_;
    size_t sig_ = 0;
    bool promedio_ = false, cubierto_ = false;
    TRecMedida ant_{-1.0, kSinDato, kCalidadMarcador};
};

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

struct Aleatorio {
    const char* nombre;
    uint32_t semilla;
    int maxPorDia;     // samples per day drawn from 1 .. maxPorDia
    double pasoMin;    // step length in minutes
    double pInvalida;  // probability of a negative calidad
    bool angulo, cuadrado;
    bool conCuadrados;  // the plain cursor also sums squares (SumarTambienCuadrados)
    TPoliticaHuecos politica = {};
    double pRepite = 0;  // probability that a sample repeats the value before it
};

// What the walk gave at one step, to compare a cursor started there with.
struct PasoVisto {
    uint64_t valor, cuadrado;
    int32_t estado;
    int64_t arrastrados;
};

// A cursor started at step k (ContinuarPasos) gives, from there on, what the
// walk from step 0 gave, bit for bit, arrastrados counted alike. Cuts at
// every step whose start is a midnight or the time of a sample (a sample
// exactly at the cut), on every step of the days without a file or without
// samples, and at every 7th step; each walks a few steps, the last ones to
// the end (after the samples ran out).
void CompararCortes(const Aleatorio& a, const std::vector<PasoVisto>& vistos, double desde,
                    double hasta, double paso, const std::vector<TRecMedida>& todas) {
    const int n = static_cast<int>(vistos.size());
    int enMedianoche = 0, enMuestra = 0, enHueco = 0;
    for (int k = 2; k < n; ++k) {
        const double inicio = (k - 1) * paso + desde;
        const double fin = k * paso + desde;
        const bool medianoche =
            std::trunc(inicio) != std::trunc(fin) || inicio == std::trunc(inicio);
        const bool muestra = std::binary_search(
            todas.begin(), todas.end(), TRecMedida{inicio, 0, 0},
            [](const TRecMedida& x, const TRecMedida& y) { return x.dt < y.dt; });
        const int32_t dia = static_cast<int32_t>(std::trunc(inicio));
        const bool hueco = dia >= D + 2 && dia <= D + 4;
        if (!medianoche && !muestra && !hueco && k % 7 != 0) continue;
        enMedianoche += medianoche;
        enMuestra += muestra;
        enHueco += hueco;
        TCursorScada c(kNid, D - 1, static_cast<int32_t>(hasta) + 2, kSinDato, a.angulo, a.cuadrado,
                       {}, dia);
        c.FijarPolitica(a.politica);
        if (a.conCuadrados) c.SumarTambienCuadrados();
        c.ContinuarPasos(desde, hasta, paso, k);
        const int hastaPaso = k + 7 >= n - 40 ? n - 1 : std::min(n - 1, k + 3);
        for (int j = k; j <= hastaPaso; ++j) {
            double t = 0;
            int32_t estado = 99;
            const double v = c.SiguientePasoPromedio(t, estado);
            ASSERT_EQ(Bits(v), vistos[j].valor) << "corte " << k << ", paso " << j;
            ASSERT_EQ(estado, vistos[j].estado) << "corte " << k << ", paso " << j;
            if (a.conCuadrados) {
                ASSERT_EQ(Bits(c.UltimoCuadrado()), vistos[j].cuadrado)
                    << "corte " << k << ", paso " << j;
            }
            ASSERT_EQ(c.PasosArrastrados(), vistos[j].arrastrados - vistos[k - 1].arrastrados)
                << "corte " << k << ", paso " << j;
        }
    }
    EXPECT_GE(enMedianoche, 6);
    EXPECT_GT(enHueco, 0);
    if (a.maxPorDia >= 3000) {
        EXPECT_GT(enMuestra, 0);
    }
}

// Random days D-1 .. D+6 (D+2 and D+3 without a file, D+4 empty; D+7 and
// later without files, so the samples run out before the last step), some
// samples exactly on step times and some sharing a time with the one before
// (pieces of zero length). Every value and status must be bit for bit the
// reference's.
void CompararConReferencia(const Aleatorio& a) {
    AlmacenPrueba almacen;
    std::mt19937 gen(a.semilla);
    std::uniform_real_distribution<double> minuto(0, 1440), u(0, 1);
    std::uniform_real_distribution<double> valor(a.angulo ? 0 : -100, a.angulo ? 360 : 100);
    const double desde = T(D, 437.3), hasta = T(D + 7, 300), paso = a.pasoMin / 1440.0;
    std::vector<TRecMedida> todas;
    for (int32_t dia = D - 1; dia <= D + 6; ++dia) {
        if (dia == D + 2 || dia == D + 3) continue;
        std::vector<TRecMedida> recs;
        const int n = dia == D + 4 ? 0 : 1 + static_cast<int>(u(gen) * a.maxPorDia);
        for (int i = 0; i < n; ++i) {
            // The first sample within two minutes of midnight: the step
            // across midnight then takes samples of both days.
            double dt = T(dia, i == 0 ? 2 * u(gen) : minuto(gen));
            const double sorteo = u(gen);
            const double pasoAntes = std::floor((dt - desde) / paso);
            if (sorteo < 0.05 && pasoAntes >= 1) {  // on the step time just before
                dt = std::max(pasoAntes * paso + desde, T(dia, 0));
            } else if (sorteo < 0.1 && !recs.empty()) {
                dt = recs.back().dt;
            }
            double v = valor(gen);
            // Archived values stored again unchanged; a zero angle also as
            // -0, whose sine differs in sign.
            if (a.pRepite > 0 && !recs.empty() && u(gen) < a.pRepite) {
                v = recs.back().valor == 0 ? -recs.back().valor : recs.back().valor;
            } else if (a.pRepite > 0 && u(gen) < 0.05) {
                v = 0;
            }
            recs.push_back({dt, v, u(gen) < a.pInvalida ? -1 : 0});
        }
        std::stable_sort(recs.begin(), recs.end(),
                         [](const TRecMedida& x, const TRecMedida& y) { return x.dt < y.dt; });
        almacen.Dia(kNid, dia, recs);
        todas.insert(todas.end(), recs.begin(), recs.end());
    }

    TCursorScada c(kNid, D - 1, static_cast<int32_t>(hasta) + 2, kSinDato, a.angulo, a.cuadrado);
    c.FijarPolitica(a.politica);
    Referencia ref(todas, desde, hasta, paso, a.angulo, a.cuadrado, a.politica);
    // With conCuadrados, the same walk must also give the squared cursor's
    // values, bit for bit.
    Referencia refCuadrados(todas, desde, hasta, paso, false, true, a.politica);
    if (a.conCuadrados) c.SumarTambienCuadrados();
    int32_t estado = 99;
    const double v0 = c.IniciarPasos(desde, hasta, paso, estado);
    const Esperado e0 = ref.Inicio();
    ASSERT_EQ(Bits(v0), Bits(e0.valor)) << v0 << " vs " << e0.valor;
    ASSERT_EQ(estado, e0.estado);
    if (a.conCuadrados) {
        ASSERT_EQ(Bits(c.UltimoCuadrado()), Bits(refCuadrados.Inicio().valor));
    }

    // What the steps went through, so that a case cannot pass on trivia.
    int promedios = 0, invalidos = 0, retenidos = 0, cruzanDia = 0, agotados = 0, viejos = 0,
        cubiertos = 0, k = 1;
    std::vector<PasoVisto> vistos(1);
    for (;; ++k) {
        double t = 0;
        const double v = c.SiguientePasoPromedio(t, estado);
        vistos.push_back({Bits(v), Bits(c.UltimoCuadrado()), estado, c.PasosArrastrados()});
        const Esperado e = ref.Paso(k);
        ASSERT_EQ(Bits(v), Bits(e.valor))
            << "paso " << k << std::setprecision(17) << ": " << v << " vs " << e.valor;
        ASSERT_EQ(estado, e.estado) << "paso " << k;
        if (a.conCuadrados) {
            const double esperado = refCuadrados.Paso(k).valor;
            ASSERT_EQ(Bits(c.UltimoCuadrado()), Bits(esperado))
                << "paso " << k << std::setprecision(17) << ": " << c.UltimoCuadrado() << " vs "
                << esperado;
        }
        if (estado == -1) break;
        ASSERT_EQ(Bits(t), Bits(k * paso + desde)) << "paso " << k;
        if (estado == 1) {
            ++agotados;
        } else if (estado == kEstadoViejo) {
            ++viejos;
        } else if (v == kInv) {
            ++invalidos;
        } else if (ref.promedio()) {
            ++promedios;
            cubiertos += ref.cubierto();
            cruzanDia += std::trunc(t - paso) != std::trunc(t);
        } else {
            ++retenidos;
        }
    }
    EXPECT_EQ(k, static_cast<int>(std::trunc((hasta - desde) / paso)) + 1);
    CompararCortes(a, vistos, desde, hasta, paso, todas);
    EXPECT_GT(agotados, 0);
    EXPECT_GT(invalidos, 0);
    if (!a.politica.Activa()) {
        EXPECT_GT(promedios, 100);
        EXPECT_GE(cruzanDia, 3);
        EXPECT_LT(invalidos, promedios);
        EXPECT_GT(retenidos, 0);  // at least the steps inside the days without data
        return;
    }
    // Under a policy: each part of it was put to work.
    EXPECT_GT(promedios, 20);
    if (a.politica.huecoMaximo > 0) {
        EXPECT_GT(viejos, 0);  // the days without data at least
    }
    if (a.politica.coberturaMinima > 0) {
        EXPECT_GT(cubiertos, 0);
    }
}

// Cursors started at every step of small hand-made stores give what the
// walk from step 0 gives: samples a hair (under the search's 0.1 ms
// tolerance) after a step time, exactly on one and on midnight, a day
// without a file and one without samples, invalid samples, no sample before
// the start, and samples that run out before the end.
TEST(CursorScada, EmpezarEnCualquierPasoEsLaMismaCaminata) {
    const double pelo = 0.05 / 86400000.0;  // 0.05 ms in days
    struct CasoCorte {
        const char* nombre;
        Dias dias;
        double pasoMin;
        bool angulo;
        TPoliticaHuecos politica = {};
    };
    const CasoCorte casos[] = {
        {"pelo tras el paso",
         {{D - 1, {{1430, 5}}},
          {D, {{0, 7}, {10 + pelo * 1440, 8}, {20, 9}, {20, 10}, {35, 11, -1}, {1000, 14}}},
          {D + 1, {{0 + pelo * 1440, 12}, {600, 13}}}},
         10,
         false},
        {"hueco y dia vacio",
         {{D, {{300, 1}, {1435, 2}}}, {D + 2, {}}, {D + 3, {{10, 3}, {10, 4}, {700, 5}}}},
         60,
         false,
         {90 * kMin, 0}},
        {"sin muestra antes del inicio", {{D + 1, {{0, 40}, {5, 50}, {700, 60, -2}}}}, 1, true},
        {"angulos que se agotan",
         {{D - 1, {{1000, 350}}}, {D, {{0, 10}, {0.5, 10}, {1, -0.0}, {2, 0.0}, {3, 0.0}}}},
         1,
         true,
         {0, 0.5}},
    };
    for (const CasoCorte& c : casos) {
        SCOPED_TRACE(c.nombre);
        AlmacenPrueba almacen;
        Escribir(almacen, c.dias);
        const double desde = T(D, 0), hasta = T(D + 4, 0), paso = c.pasoMin / 1440.0;
        TCursorScada entero(kNid, D - 1, D + 6, kSinDato, c.angulo, false);
        entero.FijarPolitica(c.politica);
        int32_t estado = 0;
        entero.IniciarPasos(desde, hasta, paso, estado);
        std::vector<PasoVisto> vistos(1);
        for (;;) {
            double t = 0;
            const double v = entero.SiguientePasoPromedio(t, estado);
            vistos.push_back({Bits(v), 0, estado, entero.PasosArrastrados()});
            if (estado == -1) break;
        }
        const int n = static_cast<int>(vistos.size());
        for (int k = 2; k < n; ++k) {
            const auto dia = static_cast<int32_t>(std::trunc((k - 1) * paso + desde));
            TCursorScada corte(kNid, D - 1, D + 6, kSinDato, c.angulo, false, {}, dia);
            corte.FijarPolitica(c.politica);
            corte.ContinuarPasos(desde, hasta, paso, k);
            for (int j = k; j < std::min(n, k + 3); ++j) {
                double t = 0;
                const double v = corte.SiguientePasoPromedio(t, estado);
                ASSERT_EQ(Bits(v), vistos[j].valor) << "corte " << k << ", paso " << j;
                ASSERT_EQ(estado, vistos[j].estado) << "corte " << k << ", paso " << j;
                ASSERT_EQ(corte.PasosArrastrados(),
                          vistos[j].arrastrados - vistos[k - 1].arrastrados)
                    << "corte " << k << ", paso " << j;
            }
        }
    }
}

// Sparse samples (mostly one or none per step) and dense ones (dozens to
// hundreds per step), linear, squared and angles.
TEST(CursorScada, PasosIgualesBitABitALaReferencia) {
    const Aleatorio casos[] = {
        {"dispersas", 20240611, 120, 17, 0.02, false, false, false},
        {"densas", 7, 3000, 47, 0.0005, false, false, false},
        {"muy densas", 11, 40000, 10, 0.0001, false, false, false},
        {"dispersas al cuadrado", 5, 120, 17, 0.02, false, true, false},
        {"densas al cuadrado", 99, 3000, 47, 0.0005, false, true, false},
        {"muy densas al cuadrado", 12, 40000, 10, 0.0001, false, true, false},
        {"angulos dispersos", 3, 120, 17, 0.02, true, false, false},
        {"angulos densos", 4, 3000, 47, 0.0005, true, false, false},
        {"angulos repetidos", 41, 3000, 47, 0.0005, true, false, false, {}, 0.7},
        {"angulos repetidos con politica",
         42,
         120,
         17,
         0.1,
         true,
         false,
         false,
         {120 * kMin, 0.5},
         0.7},
        {"dispersas y sus cuadrados", 21, 120, 17, 0.02, false, false, true},
        {"densas y sus cuadrados", 8, 3000, 47, 0.0005, false, false, true},
        {"muy densas y sus cuadrados", 14, 40000, 10, 0.0001, false, false, true},
        // Under a policy for holes: the same pieces in the same order, the
        // invalid ones left out (a high share of invalid samples, so that
        // the threshold is met and missed).
        {"politica dispersas", 31, 120, 17, 0.1, false, false, false, {90 * kMin, 0.6}},
        {"politica densas", 32, 3000, 47, 0.05, false, false, false, {20 * kMin, 0.97}},
        {"politica al cuadrado", 33, 120, 17, 0.2, false, true, false, {0, 0.5}},
        {"politica angulos", 34, 120, 17, 0.1, true, false, false, {120 * kMin, 0.5}},
        {"politica y sus cuadrados", 35, 3000, 47, 0.05, false, false, true, {25 * kMin, 0.96}},
        {"politica sin limite de edad", 36, 120, 17, 0.2, false, false, true, {0, 0.3}},
    };
    for (const Aleatorio& a : casos) {
        SCOPED_TRACE(a.nombre);
        CompararConReferencia(a);
    }
}

// Two cursors stepping the same measure through one source read each day
// once (they hold the same window) and give what separate cursors give.
TEST(CursorScada, FuenteCompartidaLeeCadaDiaUnaVez) {
    AlmacenPrueba almacen;
    Dias dias;
    for (int32_t dia = D - 1; dia <= D + 3; ++dia) {
        for (int m = 0; m < 1440; m += 7) dias[dia].push_back({m + 0.5, dia * 0.001 + m});
    }
    Escribir(almacen, dias);
    const auto fuente = std::make_shared<TFuenteVentanas>();
    TCursorScada a(kNid, D - 1, D + 4, kSinDato, false, false, fuente);
    TCursorScada b(kNid, D - 1, D + 4, kSinDato, false, true, fuente);
    TCursorScada solo(kNid, D - 1, D + 4, kSinDato, false, true);
    EXPECT_EQ(&a.ventana(), &b.ventana());
    int32_t ea = 0, eb = 0, es = 0;
    a.IniciarPasos(T(D, 0), T(D + 3, 0), 10 * kMin, ea);
    EXPECT_EQ(b.IniciarPasos(T(D, 0), T(D + 3, 0), 10 * kMin, eb),
              solo.IniciarPasos(T(D, 0), T(D + 3, 0), 10 * kMin, es));
    for (int k = 1; k < 3 * 144; ++k) {
        double t = 0;
        a.SiguientePasoPromedio(t, ea);
        const double vb = b.SiguientePasoPromedio(t, eb);
        ASSERT_EQ(vb, solo.SiguientePasoPromedio(t, es)) << k;
        ASSERT_EQ(eb, es) << k;
        ASSERT_EQ(&a.ventana(), &b.ventana()) << k;
    }
}

TEST(CursorScada, PasoNoPositivoEsError) {
    AlmacenPrueba almacen;
    TCursorScada c(kNid, D, D + 1, kSinDato, false, false);
    int32_t estado = 0;
    EXPECT_THROW(c.IniciarPasos(T(D, 0), T(D, 60), 0.0, estado), Excepcion);
}

}  // namespace
}  // namespace varn
