#include "series/plan_grafico.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "series/formato_series.h"

namespace varn {
namespace {

constexpr double M = kMarcaInvalida;   // -555555
constexpr double S = kMarcaSinDato;    // a step without data
constexpr double N = kMarcaSinMedida;  // no measure

// The plan of one series (steps one day apart from day 0) over `columnas`
// pixels showing days desde..hasta.
TPlanGrafico PlanDe(const std::vector<double>& v, int columnas, double desde, double hasta) {
    const TDatosGrafico d = PrepararGrafico({"P (MW)"}, {v}, {false}, 0.0, 1.0);
    TVistaGrafico vista = VistaCompleta(d);
    vista.desde = desde;
    vista.hasta = hasta;
    return PlanDeGrafico(d, vista, {columnas, 100, 10, 10});
}

// A column written as {minimo, maximo, primero, ultimo, unida}; `vacia` for
// a column without values.
struct Col {
    double minimo, maximo, primero, ultimo;
    bool unida;
};
const Col vacia{NAN, NAN, NAN, NAN, false};

struct CasoColumnas {
    const char* nombre;
    std::vector<double> valores;
    int columnas;
    double desde, hasta;
    std::vector<Col> esperadas;
};

TEST(PlanGrafico, EnvolventesPorColumna) {
    const CasoColumnas casos[] = {
        // 9 steps, 3 per column; the step at the right edge goes in the last one.
        {"envolventes exactas",
         {1, 5, 3, 2, 8, 4, 7, 7, 7, 6},
         3,
         0,
         9,
         {{1, 5, 1, 3, false}, {2, 8, 2, 4, true}, {6, 7, 7, 6, true}}},
        {"marca al final de una columna",
         {1, 2, M, 3, 4, 5},
         2,
         0,
         6,
         {{1, 2, 1, 2, false}, {3, 5, 3, 5, false}}},
        {"marca al principio de una columna",
         {1, 2, 3, S, 4, 5},
         2,
         0,
         6,
         {{1, 3, 1, 3, false}, {4, 5, 4, 5, false}}},
        // Inside a column the mark cannot be seen: its envelope holds both sides,
        // and the line comes in from the left.
        {"marca dentro de una columna",
         {1, 2, 3, 4, N, 5},
         2,
         0,
         6,
         {{1, 3, 1, 3, false}, {4, 5, 4, 5, true}}},
        // A step wider than a column: columns without steps between, the line
        // goes on over them.
        {"un paso más ancho que una columna",
         {2, 4, 6},
         8,
         0,
         2,
         {{2, 2, 2, 2, false},
          vacia,
          vacia,
          vacia,
          {4, 4, 4, 4, true},
          vacia,
          vacia,
          {6, 6, 6, 6, true}}},
        {"un paso más ancho con una marca",
         {2, M, 6},
         4,
         0,
         2,
         {{2, 2, 2, 2, false}, vacia, vacia, {6, 6, 6, 6, false}}},
        {"un solo punto", {5}, 3, -1, 1, {vacia, {5, 5, 5, 5, false}, vacia}},
        {"todo marcas", {M, S, N, M}, 2, 0, 3, {vacia, vacia}},
        // NaN and infinities are no line either.
        {"valores no finitos",
         {1, NAN, 3, INFINITY},
         2,
         0,
         3,
         {{1, 1, 1, 1, false}, {3, 3, 3, 3, false}}},
    };
    for (const CasoColumnas& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const TPlanGrafico p = PlanDe(caso.valores, caso.columnas, caso.desde, caso.hasta);
        ASSERT_EQ(p.trazos.size(), 1u);
        const auto& cols = p.trazos[0].columnas;
        ASSERT_EQ(cols.size(), caso.esperadas.size());
        for (size_t c = 0; c < cols.size(); ++c) {
            SCOPED_TRACE(c);
            const Col& e = caso.esperadas[c];
            ASSERT_EQ(cols[c].conValor, !std::isnan(e.minimo));
            if (!cols[c].conValor) continue;
            EXPECT_EQ(cols[c].minimo, e.minimo);
            EXPECT_EQ(cols[c].maximo, e.maximo);
            EXPECT_EQ(cols[c].primero, e.primero);
            EXPECT_EQ(cols[c].ultimo, e.ultimo);
            EXPECT_EQ(cols[c].unidaAnterior, e.unida);
        }
        EXPECT_FALSE(p.trazos[0].conAntes);
        EXPECT_FALSE(p.trazos[0].conDespues);
    }
}

TEST(PlanGrafico, LineaQueCruzaLosBordes) {
    // Zoomed between steps 1 and 2 (values 10 and 30): no column holds a
    // step, and the line enters and leaves at the edges with the values on it.
    TPlanGrafico p = PlanDe({0, 10, 30, 40}, 4, 1.25, 1.75);
    const TTrazoSerie& t = p.trazos[0];
    for (const TColumnaSerie& c : t.columnas) EXPECT_FALSE(c.conValor);
    ASSERT_TRUE(t.conAntes && t.conDespues);
    EXPECT_DOUBLE_EQ(t.valorAntes, 15);
    EXPECT_DOUBLE_EQ(t.valorDespues, 25);

    // A mark before the view, and one after it: nothing enters or leaves.
    p = PlanDe({0, M, 10, 20, 30, S, 40}, 4, 2, 4);
    EXPECT_FALSE(p.trazos[0].conAntes);
    EXPECT_FALSE(p.trazos[0].conDespues);
    p = PlanDe({0, 5, 10, 20, 30, 35, 40}, 4, 2, 4);
    EXPECT_TRUE(p.trazos[0].conAntes);
    EXPECT_TRUE(p.trazos[0].conDespues);
    EXPECT_TRUE(p.trazos[0].columnas[0].unidaAnterior);

    // A hidden series draws nothing.
    TDatosGrafico d = PrepararGrafico({"a"}, {{1, 2, 3}}, {false}, 0, 1);
    d.series[0].visible = false;
    EXPECT_TRUE(PlanDeGrafico(d, VistaCompleta(d), {10, 10, 5, 5}).trazos[0].columnas.empty());
}

TEST(PlanGrafico, VistasSinPasos) {
    // A view far past the data, and a file whose step is 0: no column holds
    // a value, and nothing overflows on the way.
    const TPlanGrafico lejos = PlanDe({1, 2, 3}, 4, 1e12, 2e12);
    for (const TColumnaSerie& c : lejos.trazos[0].columnas) EXPECT_FALSE(c.conValor);
    const TDatosGrafico d = PrepararGrafico({"a"}, {{1, 2, 3}}, {false}, 10, 0);
    const TPlanGrafico p = PlanDeGrafico(d, VistaCompleta(d), {5, 10, 1, 1});
    for (const TColumnaSerie& c : p.trazos[0].columnas) EXPECT_FALSE(c.conValor);
    EXPECT_FALSE(p.trazos[0].conAntes || p.trazos[0].conDespues);
}

TEST(PlanGrafico, ResumenIgualAlRecorridoEntero) {
    // Every range of a series with marks: the tree's extremes are those of a
    // walk over the range, bit for bit.
    std::mt19937 azar(7);
    std::uniform_real_distribution<double> valor(-50, 50);
    std::vector<double> v(1000);
    for (double& x : v) x = azar() % 9 == 0 ? M : valor(azar);
    const TResumenSerie r(v, false);
    for (int prueba = 0; prueba < 3000; ++prueba) {
        int32_t a = static_cast<int32_t>(azar() % 1001), b = static_cast<int32_t>(azar() % 1001);
        if (a > b) std::swap(a, b);
        double lo = INFINITY, hi = -INFINITY;
        for (int32_t i = a; i < b; ++i) {
            if (v[static_cast<size_t>(i)] == M) continue;
            lo = std::min(lo, v[static_cast<size_t>(i)]);
            hi = std::max(hi, v[static_cast<size_t>(i)]);
        }
        double minimo = 0, maximo = 0;
        ASSERT_EQ(r.Extremos(a, b, minimo, maximo), lo <= hi) << a << ".." << b;
        if (lo <= hi) {
            ASSERT_EQ(minimo, lo) << a << ".." << b;
            ASSERT_EQ(maximo, hi) << a << ".." << b;
        }
    }
}

TEST(PlanGrafico, GiroPorElNorteCortaLaLinea) {
    // 350 -> 10 degrees is a turn of 20 across north, drawn as a gap.
    const TDatosGrafico d = PrepararGrafico({"Dir"}, {{340, 350, 10, 20}}, {true}, 0, 1);
    const TPlanGrafico p = PlanDeGrafico(d, VistaCompleta(d), {4, 100, 1, 10});
    ASSERT_EQ(p.trazos[0].columnas.size(), 4u);
    EXPECT_TRUE(p.trazos[0].columnas[1].unidaAnterior);
    EXPECT_FALSE(p.trazos[0].columnas[2].unidaAnterior);
    EXPECT_TRUE(p.trazos[0].columnas[3].unidaAnterior);
}

TEST(PlanGrafico, MarcasDeValorRedondas) {
    struct Caso {
        double desde, hasta;
        int maxIntervalos;
        bool grados;
        std::vector<std::string> etiquetas;
    };
    const Caso casos[] = {
        // A zoomed view with odd ends: ticks at round values only.
        {2.22222, 57.7778, 6, false, {"10", "20", "30", "40", "50"}},
        {0, 1, 4, false, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
        {-7.3, 12.1, 5, false, {"-5", "0", "5", "10"}},
        {0.1, 0.3, 2, false, {"0.1", "0.2", "0.3"}},
        {0, 360, 4, true, {"0", "90", "180", "270", "360"}},
        {100, 190, 6, true, {"105", "120", "135", "150", "165", "180"}},
        {1000, 1000, 5, false, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.desde << ".." << c.hasta);
        const TMarcasValor m = MarcasDeValor(c.desde, c.hasta, c.maxIntervalos, c.grados);
        EXPECT_EQ(m.etiquetas, c.etiquetas);
        ASSERT_EQ(m.marcas.size(), m.etiquetas.size());
        for (double x : m.marcas) {
            EXPECT_GE(x, c.desde - 1e-9);
            EXPECT_LE(x, c.hasta + 1e-9);
        }
    }
    double a = 3.2, b = 147.1;
    RedondearRango(a, b, 5);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 150);
}

TEST(PlanGrafico, NombresDeAngulos) {
    const std::pair<const char*, bool> casos[] = {
        {"Dirección_del_viento_(°)", true},
        {"Dir_viento", true},
        {"DIRECCION VIENTO", true},
        {"Rumbo", true},
        {"Angulo (grados)", true},
        {"Wind dir (deg)", true},
        {"Potencia_activa_(MW)", false},
        {"Directo_(MW)", false},
        {"Velocidad (m/s)", false},
        {"Var(vel)", false},
        {"Rendimiento", false},
    };
    for (const auto& [nombre, angulo] : casos)
        EXPECT_EQ(EsNombreDeAngulo(nombre), angulo) << nombre;
}

TEST(PlanGrafico, EjesDeLasSeries) {
    // Power up to 150 MW, wind 1..11 m/s (a second axis), a direction named
    // only as such (degrees), and the deviation in the units of the power.
    const TDatosGrafico d =
        PrepararGrafico({"Potencia_(MW)", "Viento_(m/s)", "Dir_viento", "Var(vel)"},
                        {{3, 150, M}, {1, 11, 5}, {350, 10, 20}, {0.5, 1, 2}}, {}, 45352, 1.0 / 24);
    ASSERT_EQ(d.series.size(), 4u);
    EXPECT_EQ(d.series[0].eje, 0);
    EXPECT_EQ(d.series[1].eje, 1);
    EXPECT_TRUE(d.series[2].angulo);
    EXPECT_EQ(d.series[2].eje, 2);
    EXPECT_EQ(d.series[3].unidad, "MW");
    EXPECT_EQ(d.series[3].eje, 0);
    EXPECT_EQ(d.tituloEje[0], "MW");
    EXPECT_EQ(d.tituloEje[1], "m/s");
    // Round ends around the data, not below zero for data never negative.
    EXPECT_EQ(d.desdeEje[0], 0);
    EXPECT_EQ(d.hastaEje[0], 160);
    EXPECT_EQ(d.desdeEje[2], 0);
    EXPECT_EQ(d.hastaEje[2], 360);

    // The view fits the data: the first to the last step.
    const TVistaGrafico v = VistaCompleta(d);
    EXPECT_EQ(v.desde, 45352);
    EXPECT_DOUBLE_EQ(v.hasta, 45352 + 2.0 / 24);

    // The user says the direction is no angle: it joins a value axis.
    TDatosGrafico otro = d;
    FijarAngulo(otro, 2, false);
    EXPECT_FALSE(otro.hayEje[2]);
    EXPECT_NE(otro.series[2].eje, 2);
}

TEST(PlanGrafico, VistaDentroDeLosDatos) {
    const TDatosGrafico d = PrepararGrafico({"a"}, {{1, 2, 3, 4, 5}}, {false}, 10, 1);
    const TVistaGrafico todo = VistaCompleta(d);
    TVistaGrafico v = todo;
    v.desde = 8;  // past the start, 2 wide: moved inside, same width
    v.hasta = 10;
    v = AcotarVista(d, v);
    EXPECT_EQ(v.desde, 10);
    EXPECT_EQ(v.hasta, 12);
    v.desde = 0;  // wider than the whole: the whole
    v.hasta = 100;
    v.desdeEje[0] = -50;
    v.hastaEje[0] = 50;
    EXPECT_EQ(AcotarVista(d, v), todo);
}

TEST(PlanGrafico, MarcasDeTiempoSinSolaparse) {
    // A year at 10 minutes over 900 pixels with labels 70 wide: ticks at
    // round instants, no two closer than a label.
    std::vector<double> v(365 * 144, 1.0);
    const TDatosGrafico d = PrepararGrafico({"a"}, {v}, {false}, 45292, 1.0 / 144);
    TVistaGrafico vista = VistaCompleta(d);
    for (int zoom = 0; zoom < 6; ++zoom) {
        const TPlanGrafico p = PlanDeGrafico(d, vista, {900, 400, 70, 16});
        ASSERT_GE(p.tiempo.marcas.size(), 2u);
        for (size_t i = 1; i < p.tiempo.marcas.size(); ++i) {
            EXPECT_GE(p.XDeTiempo(p.tiempo.marcas[i]) - p.XDeTiempo(p.tiempo.marcas[i - 1]),
                      70 * 0.9);
        }
        for (double m : p.tiempo.marcas) {
            const double minutos = m * 1440;
            EXPECT_NEAR(minutos, std::round(minutos), 1e-6);
        }
        // In by a factor of 3 around an odd point.
        const double centro = vista.desde + (vista.hasta - vista.desde) * 0.37;
        const double ancho = (vista.hasta - vista.desde) / 3;
        vista.desde = centro - ancho / 2;
        vista.hasta = centro + ancho / 2;
    }
}

}  // namespace
}  // namespace varn
