// Output names that carry the job's interval, so that a job repeated every
// week keeps last week's files beside this week's instead of replacing them.
// The console program (--fechar) and the desktop window (its "fechar" check
// box) name their outputs through this one function. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace varn {

// `archivo` (UTF-8 text, a path or a bare name) with "_<first day>_<last
// day>" (aaaa-mm-dd) put between the stem of its file name and its
// extension; a name without an extension gets it at its end. The folder part
// is kept as written.
//   NombreFechado("out/c10_series10min.sas", dia(2026-12-07), dia(2026-12-13))
//   // "out/c10_series10min_2026-12-07_2026-12-13.sas"
std::string NombreFechado(const std::string& archivo, int32_t diaDesde, int32_t diaHasta);

}  // namespace varn
