// Synthetic SCADA samples of one measure for one day, as the archive
// service would hold them.
//
// Samples are irregular in time (seconds to minutes apart, denser while the
// value moves, sparse at night for solar plants), with an outage gap on some
// days and a few invalid samples (negative calidad). Values follow the
// signal's nature: wind speed with gusts, a wind direction that wraps across
// 0/360, solar power and irradiance following the sun, dispatched hydro and
// thermal blocks, a daily load curve. The slow part of a plant's weather is a
// function of absolute time, so the measures of one plant agree with each
// other (wind power follows wind speed) and days join smoothly.
//
// Pure: the result depends only on the arguments (no clock, no global
// random state), so the same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogo.h"
#include "scada_store/formato_diario.h"

namespace varn::sim {

// Samples of measure m on day `dia`, in strictly increasing dt, all within
// [dia, dtHasta); dtHasta is dia + 1 for a complete day, earlier for the day
// in progress. central is the measure's plant (nullptr for a line).
std::vector<TRecMedida> GenerarMuestras(const Medida& m, const Central* central, uint64_t semilla,
                                        int32_t dia, double dtHasta);

}  // namespace varn::sim
