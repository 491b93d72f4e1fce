/*
 * Checks the chart-scale routines against worked cases: the tick step and aligned range for spans
 * from one instant to ten years, ticks kept inside an unaligned view, spans that give no ticks,
 * tick labels, units read from series names, and the split of units between two value axes. Dates
 * are built from calendar parts and compared through their text.
 */
#include "series/escalas_grafico.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fechas.h"

namespace varn {
namespace {

// The day number plus the time of day as a fraction of 1440 minutes; Fecha(2024, 3, 1, 6) is that
// day's number plus 0.25.
double Fecha(int anio, int mes, int dia, int hora = 0, int minuto = 0) {
    return DiaDeFecha(anio, mes, dia) + (hora * 60 + minuto) / 1440.0;
}

// The full "dd/mm/yyyy hh:mm" form, midnight included, so tick times compare as text.
std::string Texto(double t) { return TextoFechaHora(t); }

std::vector<std::string> Textos(const TMarcasTiempo& m) {
    std::vector<std::string> r;
    for (double t : m.marcas) r.push_back(Texto(t));
    return r;
}

TEST(MarcasDeTiempo, EligeUnPasoRedondoYAlineaElRango) {
    // The 10-minute step drifts (it is stored in single precision): the last
    // sample of a day lies a hair after 23:50.
    const double paso10 = 10.0f / 1440.0f;
    struct Caso {
        double desde, hasta;
        int maxIntervalos;
        TPasoMarcas paso;
        std::string primera, ultima;
        size_t marcas;
    } casos[] = {
        // One day of hours, and of 10-minute steps: 6 hours, midnight to midnight.
        {Fecha(2024, 3, 1),
         Fecha(2024, 3, 1, 23),
         6,
         {TUnidadPaso::Hora, 6},
         "01/03/2024 00:00",
         "02/03/2024 00:00",
         5},
        {Fecha(2024, 3, 1),
         Fecha(2024, 3, 1) + 143 * paso10,
         6,
         {TUnidadPaso::Hora, 6},
         "01/03/2024 00:00",
         "02/03/2024 00:00",
         5},
        // A day that starts at 17:57 begins its axis at 12:00.
        {Fecha(2024, 3, 1, 17, 57),
         Fecha(2024, 3, 2, 11, 55),
         8,
         {TUnidadPaso::Hora, 3},
         "01/03/2024 15:00",
         "02/03/2024 12:00",
         8},
        // A week: days; 31 days: weeks from Monday (2024-02-26 was one).
        {Fecha(2024, 3, 1),
         Fecha(2024, 3, 7, 23),
         8,
         {TUnidadPaso::Dia, 1},
         "01/03/2024 00:00",
         "08/03/2024 00:00",
         8},
        {Fecha(2024, 3, 1),
         Fecha(2024, 3, 31, 23),
         8,
         {TUnidadPaso::Semana, 1},
         "26/02/2024 00:00",
         "01/04/2024 00:00",
         6},
        // A year: quarters from January; a few hours: an hour.
        {Fecha(2024, 1, 15),
         Fecha(2024, 12, 20),
         6,
         {TUnidadPaso::Mes, 3},
         "01/01/2024 00:00",
         "01/01/2025 00:00",
         5},
        {Fecha(2024, 3, 1, 9, 10),
         Fecha(2024, 3, 1, 14, 40),
         8,
         {TUnidadPaso::Hora, 1},
         "01/03/2024 09:00",
         "01/03/2024 15:00",
         7},
        // Ten years: two years; a single sample: one minute.
        {Fecha(2015, 6, 1),
         Fecha(2024, 6, 1),
         8,
         {TUnidadPaso::Anio, 2},
         "01/01/2014 00:00",
         "01/01/2026 00:00",
         7},
        {Fecha(2024, 3, 1, 6),
         Fecha(2024, 3, 1, 6),
         8,
         {TUnidadPaso::Minuto, 1},
         "01/03/2024 06:00",
         "01/03/2024 06:01",
         2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(Texto(c.desde) + " .. " + Texto(c.hasta));
        const TMarcasTiempo m = MarcasDeTiempo(c.desde, c.hasta, c.maxIntervalos, true);
        EXPECT_TRUE(m.paso == c.paso)
            << static_cast<int>(m.paso.unidad) << " x " << m.paso.cantidad;
        // An ASSERT stops this case on a wrong count, before front() and back() read a vector that
        // may be empty.
        ASSERT_EQ(m.marcas.size(), c.marcas);
        EXPECT_EQ(Texto(m.marcas.front()), c.primera);
        EXPECT_EQ(Texto(m.marcas.back()), c.ultima);
        // Exact equality holds because, when aligned, the range ends are copied from the first and
        // last ticks.
        EXPECT_EQ(m.desde, m.marcas.front());
        EXPECT_EQ(m.hasta, m.marcas.back());
        EXPECT_LE(m.desde, c.desde);
        EXPECT_GE(m.hasta, c.hasta);
        // Ticks minus one are the intervals; the count asserted above is at least 2, so this
        // subtraction cannot wrap.
        EXPECT_LE(m.marcas.size() - 1, static_cast<size_t>(c.maxIntervalos));
    }
}

TEST(MarcasDeTiempo, SinAlinearQuedanLasMarcasDentroDelRango) {
    // A zoomed view from 07:23 to 19:41: ticks at whole steps inside it.
    const double desde = Fecha(2024, 3, 1, 7, 23), hasta = Fecha(2024, 3, 1, 19, 41);
    // The span is 12 h 18 min: a 2-hour step counts ceil(6.15) = 7 intervals, over 5, while 3
    // hours counts ceil(4.1) = 5. The ticks therefore run from 09:00, the first multiple after
    // 07:23, to 18:00.
    const TMarcasTiempo m = MarcasDeTiempo(desde, hasta, 5, false);
    EXPECT_EQ(m.desde, desde);
    EXPECT_EQ(m.hasta, hasta);
    EXPECT_EQ(Textos(m), (std::vector<std::string>{"01/03/2024 09:00", "01/03/2024 12:00",
                                                   "01/03/2024 15:00", "01/03/2024 18:00"}));
    // A view that is already whole steps is split as finely as allowed.
    const TMarcasTiempo dia = MarcasDeTiempo(Fecha(2024, 3, 1), Fecha(2024, 3, 2), 4, false);
    // 24 h over 6 h is exactly 4 intervals, since the small tolerance keeps it from rounding up to
    // 5. Both midnights lie inside, which gives 5 ticks.
    EXPECT_TRUE(dia.paso == (TPasoMarcas{TUnidadPaso::Hora, 6}));
    EXPECT_EQ(dia.marcas.size(), 5u);
    // Months, unaligned: the month starts inside the range only.
    const TMarcasTiempo meses = MarcasDeTiempo(Fecha(2024, 1, 15), Fecha(2024, 5, 1), 6, false);
    // 1 January lies before desde and is dropped; 1 May equals hasta and stays.
    EXPECT_EQ(Textos(meses), (std::vector<std::string>{"01/02/2024 00:00", "01/03/2024 00:00",
                                                       "01/04/2024 00:00", "01/05/2024 00:00"}));
}

TEST(MarcasDeTiempo, RangosSinMarcas) {
    for (double malo : {double{NAN}, double{INFINITY}, 1e9}) {
        const TMarcasTiempo m = MarcasDeTiempo(45000.0, malo, 8, true);
        EXPECT_TRUE(m.marcas.empty());
        EXPECT_EQ(m.desde, 45000.0);
    }
}

TEST(EtiquetaMarca, LleveElAnioAlPrincipioYAlCambiarDeAnio) {
    const auto etiquetas = [](double desde, double hasta, int n) {
        const TMarcasTiempo m = MarcasDeTiempo(desde, hasta, n, true);
        std::vector<std::string> r;
        for (size_t i = 0; i < m.marcas.size(); ++i) r.push_back(EtiquetaMarca(m, i));
        return r;
    };
    EXPECT_EQ(etiquetas(Fecha(2024, 3, 1), Fecha(2024, 3, 1, 23), 4),
              (std::vector<std::string>{"00:00\n01/03/2024", "06:00\n01/03", "12:00\n01/03",
                                        "18:00\n01/03", "00:00\n02/03"}));
    // Three days in at most 4 intervals: 12 hours would need 6, so the step is days. The year
    // reappears on 01/01, where it changes.
    EXPECT_EQ(etiquetas(Fecha(2024, 12, 30), Fecha(2025, 1, 2), 4),
              (std::vector<std::string>{"30/12/2024", "31/12", "01/01/2025", "02/01"}));
    // Monthly ticks would need 4 intervals, so the step is quarters counted from January. The axis
    // widens down to October and up to April.
    EXPECT_EQ(etiquetas(Fecha(2024, 11, 10), Fecha(2025, 2, 10), 2),
              (std::vector<std::string>{"oct 2024", "ene 2025", "abr 2025"}));
    EXPECT_EQ(etiquetas(Fecha(2015, 6, 1), Fecha(2024, 6, 1), 8).front(), "2014");
}

TEST(UnidadDeNombre, TomaElTextoEntreParentesisDelFinal) {
    // Trailing spaces and underscores are stripped before the ")" test. The last "(" opens the
    // unit, so "(neta)" is passed over, and any text after ")" gives no unit.
    const std::pair<const char*, const char*> casos[] = {
        {"Potencia_activa_(MW)", "MW"},
        {"Velocidad del viento (m/s) ", "m/s"},
        {"Dirección_del_viento_(°)", "°"},
        {"Tensión (kV)_", "kV"},
        {"Potencia (neta) (MW)", "MW"},
        {"Gen Potencia Activa", ""},
        {"Temperatura (°C) media", ""},
        {"(", ""},
        {")", ""},
        {"", ""},
    };
    for (const auto& [nombre, unidad] : casos) EXPECT_EQ(UnidadDeNombre(nombre), unidad) << nombre;
}

TEST(EjesDeUnidades, UnaUnidadDeOtroOrdenDeMagnitudVaAlSegundoEje) {
    struct Caso {
        const char* nombre;
        std::vector<TRangoUnidad> unidades;
        std::vector<int> ejes;
    } casos[] = {
        {"potencia y viento parecidos", {{"MW", 0, 8}, {"m/s", 1, 9}}, {0, 0}},
        {"potencia grande", {{"m/s", 0, 12}, {"MW", 0, 150}}, {1, 0}},
        {"tensión lejos de cero", {{"kV", 128, 132}, {"MW", 0, 20}}, {1, 0}},
        {"tres unidades", {{"MW", 0, 100}, {"MVAr", -30, 40}, {"m/s", 0, 9}}, {0, 0, 1}},
        {"sin valores", {{"MW", 0, 100}, {"m/s", 1, 0}}, {0, 0}},
        {"ninguna", {}, {}},
    };
    // In "tres unidades", MW (0..100) starts the main axis. MVAr grows it to -30..100, width 130,
    // and joins because 70 × 10 ≥ 130. m/s gives 90 < 130 and goes to axis 1.
    for (const Caso& c : casos) EXPECT_EQ(EjesDeUnidades(c.unidades), c.ejes) << c.nombre;
}

}  // namespace
}  // namespace varn
