// What a chart of series shows on its axes, worked out without any widget:
// round instants for the ticks of a time axis and their labels, the units
// written in series names, and which value axis each unit is drawn against.
// Every routine here is pure and safe to call from any thread.
//
//   TMarcasTiempo m = MarcasDeTiempo(45352.0, 45352.99, 6, true);
//   // 6-hour step; m.desde 45352.0, m.hasta 45353.0; ticks at 00, 06, 12, 18, 24 h
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varn {

enum class TUnidadPaso { Minuto, Hora, Dia, Semana, Mes, Anio };

// The distance between two ticks: `cantidad` units.
struct TPasoMarcas {
    TUnidadPaso unidad = TUnidadPaso::Hora;
    int cantidad = 1;
    bool operator==(const TPasoMarcas&) const = default;
};

// The ticks of a time axis, date-times (days since 1899-12-30) in order.
struct TMarcasTiempo {
    TPasoMarcas paso;
    double desde = 0;  // the axis range
    double hasta = 0;
    std::vector<double> marcas;  // the ticks within desde..hasta
};

// Chooses the first step of the ladder 1, 2, 5, 10, 15, 30 minutes; 1, 2, 3,
// 6, 12 hours; 1, 2 days; 1 week (from Monday); 1, 3, 6 months; 1, 2, 5, 10,
// 20, 50 ... years, that splits desde..hasta into at most maxIntervalos
// intervals (at least 1; unaligned, a part of a step at either end counts as
// one). Ticks fall on whole multiples of the step counted
// from midnight, from the first of January, or for weeks from a Monday.
// With `alinear` the range widens to whole steps, so that the first and last
// ticks are its ends; without it (a zoomed view) the range stays as given and
// the ticks are those inside it. A range shorter than a minute is taken as
// one minute from desde. Ends that are not finite or lie outside the years
// 256..9838 give no ticks and the range as given.
TMarcasTiempo MarcasDeTiempo(double desde, double hasta, int maxIntervalos, bool alinear);

// The label of tick `indice` of `marcas`: for steps under a day, the time of
// day and, on a second line, the date ("06:00\n01/03"); for days and weeks
// the date ("01/03"); for months the month and year ("mar 2024"); for years
// the year. The year is added to the date on the first tick and where the
// year changes ("00:00\n01/03/2024"). Labels of one axis are never equal.
std::string EtiquetaMarca(const TMarcasTiempo& marcas, size_t indice);

// A date-time as the chart writes it: "01/03/2024 06:30" ("01/03/2024" at
// midnight when soloFechaSiMedianoche).
std::string TextoFechaHora(double fechaHora, bool soloFechaSiMedianoche = false);

// The units written at the end of a series name, between parentheses:
// "Potencia_activa_(MW)" gives "MW", "Velocidad (m/s) " gives "m/s"; a name
// that does not end in ")" gives "".
std::string UnidadDeNombre(std::string_view nombre);

// The values of one unit over the series drawn in it.
struct TRangoUnidad {
    std::string unidad;
    double minimo = 0;
    double maximo = 0;
};

// Which value axis each unit is drawn against: 0 the main axis, 1 the second.
// The unit of widest range starts the main axis; another unit joins it while
// its range and the axis's grown range are within a factor of 10 of each
// other, so that no unit's line is squeezed into a tenth of the axis, and the
// main axis's own range stays within a factor of 10 of the grown one. The
// other units share the second axis. Units with no values (minimo >
// maximo) go to the main axis.
std::vector<int> EjesDeUnidades(const std::vector<TRangoUnidad>& unidades);

}  // namespace varn
