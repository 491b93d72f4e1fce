// The batch mode of varn_batch: replays a series job from a parameters file.
#pragma once

#include <string>
#include <vector>

#include "query/urosx.h"

namespace varn {

// argumentos are the command-line arguments after the program name:
// parameters file, series file, and optionally the first and the last day as
// date text. conexion is the standard (token-less) connection. Throws on any
// failure; progress goes to standard output through EscribirLinea.
// Refused before anything is downloaded: a series path ending in a workbook
// extension (.ods, .xlsx, .xls, any case), an output (the series file or its
// .ods copy) that is the same file as the parameters file, a day argument
// that is not a date aaaa-mm-dd (the error names PRIMER_DIA or ULTIMO_DIA),
// and whatever LeerParametros and GenerarSeries refuse.
void EjecutarLote(TDBrosxCon& conexion, const std::vector<std::string>& argumentos);

}  // namespace varn
