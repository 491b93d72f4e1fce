// What a job found, in words: the data-quality summary of its measures and
// the warnings for measures that got no value at all. Both programs show the
// same lines: the window in its log panel (and a warning box), varn_batch on
// standard error, so that its standard output keeps only the progress lines.
//
//   for (const auto& l : LineasResumenCalidad(calidad)) std::cerr << l << '\n';
//   for (const auto& l : AvisosSinDatos(calidad, diaDesde, diaHasta)) std::cerr << l << '\n';
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "series/generador_series.h"

namespace varn {

// "resumen de calidad de los datos:" and then one line per measure: steps
// with a value, invalid, without data (and without measure when any), days
// downloaded and days already current. For a measure read from the store
// (conHuecos) two more lines, indented further, name its holes: the days of
// the interval (and the day before it) that the index does not list, that
// hold no sample and that hold only invalid samples ("ninguno" when none),
// the days that could not be downloaded (only when any), the longest time a
// value was carried with no new sample and the time of that sample, and the
// steps whose whole value came from a sample taken before the step began.
// A policy that is on gets a line of its own after the first.
std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad);
std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad,
                                              const TPoliticaTrabajo& politica);

// The lines of LineasResumenCalidad that name the holes of one measure,
// without their indent; none for a measure not read from the store
// (!conHuecos).
std::vector<std::string> LineasHuecos(const TCalidadMedida& c);

// The days of a measure with a hole, each counted once: not listed by the
// index, without samples, with only invalid samples, or not downloaded.
// 0 for a measure not read from the store.
size_t DiasConHueco(const TCalidadMedida& c);

// The holes of a measure in a few words, for a narrow table cell: the days
// with a hole and, on a second line, the longest time without a new sample:
// "2 días\n1 d 3 h" ("1 día", "0 días\n10 min"); "ninguno" when neither; ""
// for a measure not read from the store.
std::string TextoBreveHuecos(const TCalidadMedida& c);

// "política de huecos: hueco_maximo_minutos = 90, cobertura_minima = 80 %,
// dia_fallido = marcar": the parts of the policy that are on; "" when none is.
std::string TextoPolitica(const TPoliticaTrabajo& politica);
// The same parts one by one (the workbook's legend gives each a row).
std::vector<std::string> PartesPolitica(const TPoliticaTrabajo& politica);

// A duration in days as the summary says it: "1 d 2 h 5 min", "45 min",
// "20 s" (rounded to the minute from one minute on, to the second below).
std::string TextoDuracion(double dias);

// Days as the summary lists them, increasing, consecutive days joined:
// "2024-03-06, 2024-03-08 a 2024-03-10"; "ninguno" for none.
std::string TextoDias(std::vector<int32_t> dias);

// The warnings about holes, one line each, for the measures of the store:
// days the index does not list, a value carried for longer than a day, and
// days that could not be downloaded (with the cause). The days missing from
// the index are not repeated for a measure without any value (AvisosSinDatos
// warns about it). Empty when there is nothing to warn about.
// Under a limit of age (politica.huecoMaximoMinutos) the warnings say that
// the steps past it were written without data instead of suggesting it.
std::vector<std::string> AvisosHuecos(const std::vector<TCalidadMedida>& calidad,
                                      const TPoliticaTrabajo& politica = {});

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
