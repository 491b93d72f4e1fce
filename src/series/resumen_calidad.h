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

// Where a job's measure ids came from, which decides what a column without a
// measure means. In a parameters file an id of 0 or below is what the file
// asked for: a column without a measure, or a constant (below -100). In the
// window every column is a measure type the analyst ticked, and an id of -1
// is the catalogue saying the plant lacks it.
enum class TOrigenMedidas { Parametros, Catalogo };

// True for a column that was to hold a measure and of which no step holds a
// value: an id the archive does not know, or an interval without archived
// days. From a parameters file only ids above 0 count (a column without a
// measure or with a constant holds what the file asked for); from the
// catalogue every column counts, the plant's missing measures included.
bool MedidaSinValores(const TCalidadMedida& c, TOrigenMedidas origen);

// The names of the measures for which MedidaSinValores holds, in job order.
std::vector<std::string> MedidasSinValores(const std::vector<TCalidadMedida>& calidad,
                                           TOrigenMedidas origen);

// One warning line per measure of a parameters file for which
// MedidaSinValores holds, naming it, its id and the job's interval
// (diaDesde .. diaHasta, both included); empty when every measure got some
// value.
std::vector<std::string> AvisosSinDatos(const std::vector<TCalidadMedida>& calidad,
                                        int32_t diaDesde, int32_t diaHasta);

}  // namespace varn
