// The walk a chart makes over one series column, without widgets: the steps
// counted by class (the marks of series/formato_series.h) and the runs
// of values it draws as line pieces.
//
// A run is a stretch of consecutive steps that hold a value (a finite number
// that is no mark). It ends at a mark or a value that is not finite, and, for
// a measure in degrees, where the direction turns by more than 180 degrees
// from one step to the next (across north): such a turn is drawn as a gap,
// not as a sweep through every other direction. Pure; thread-safe.
//
//   const TRecorridoSerie r = RecorrerSerie(serie.Serie(j), esAngulo[j]);
//   for (const TTramo& t : r.tramos) { /* samples t.desde .. t.hasta */ }
#pragma once

#include <cstdint>
#include <vector>

#include "series/formato_series.h"
#include "support/matreal.h"

namespace varn {

// One run: sample indices of the vector (from 1), both ends included.
struct TTramo {
    int32_t desde = 0;
    int32_t hasta = 0;
    bool operator==(const TTramo&) const = default;
};

struct TRecorridoSerie {
    // Every step by class (a value that is not finite counts as a value).
    TCuentaPasos cuenta;
    // The runs, in order; together they hold every finite value.
    std::vector<TTramo> tramos;
};

// Counts the steps of v by class and cuts its values into runs; `angulo`
// also cuts where the value turns by more than 180 from one step to the next.
TRecorridoSerie RecorrerSerie(const TVectR& v, bool angulo);

}  // namespace varn
