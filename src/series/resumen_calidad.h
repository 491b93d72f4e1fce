// What a job found, in words: the data-quality summary of its measures and
// the warnings for measures that got no value at all. Both programs show the
// same lines: the window in its log panel (and a warning box), varn_batch on
// standard error, so that its standard output keeps only the progress lines.
//
//   for (const auto& l : LineasResumenCalidad(calidad)) std::cerr << l << '\n';
//   for (const auto& l : AvisosSinDatos(calidad, diaDesde, diaHasta)) std::cerr << l << '\n';
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "series/generador_series.h"

namespace varn {

// "resumen de calidad de los datos:" and then one line per measure: steps
// with a value, invalid, without data (and without measure when any), days
// downloaded and days already current.
std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad);

// True for a measure read from the store (an id above 0) of which no step
// holds a value: an id the archive does not know, or an interval without
// archived days. Columns without a measure or with a constant are never
// counted here: they hold what the parameters file asked for.
bool MedidaSinValores(const TCalidadMedida& c);

// One warning line per measure for which MedidaSinValores holds, naming it,
// its id and the job's interval (diaDesde .. diaHasta, both included); empty
// when every measure got some value.
std::vector<std::string> AvisosSinDatos(const std::vector<TCalidadMedida>& calidad,
                                        int32_t diaDesde, int32_t diaHasta);

}  // namespace varn
