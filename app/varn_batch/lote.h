// The batch mode of varn_batch: replays a series job from a parameters file.
#pragma once

#include <string>
#include <vector>

#include "query/urosx.h"

namespace varn {

// Exit status of a job whose measures got no value when the deployment
// setting sin_datos_es_error asks for it.
inline constexpr int kEstadoSinDatos = 3;

// argumentos are the command-line arguments after the program name:
// parameters file, series file, and optionally the first and the last day as
// date text. conexion is the standard (token-less) connection. Throws on any
// failure; progress goes to standard output through EscribirLinea, and to
// standard error on one line while it is a terminal. Once the files are
// written, the data-quality summary, and a warning line for each measure
// that got no value at all, go to standard error. Returns the exit status:
// 0, or kEstadoSinDatos when there was such a measure and the setting
// sin_datos_es_error is 1.
// Refused before anything is downloaded: a series path ending in a workbook
// extension (.ods, .xlsx, .xls, any case), an output (the series file or its
// .ods copy) that is the same file as the parameters file, a day argument
// that is not a date aaaa-mm-dd (the error names PRIMER_DIA or ULTIMO_DIA),
// and whatever LeerParametros and GenerarSeries refuse.
int EjecutarLote(TDBrosxCon& conexion, const std::vector<std::string>& argumentos);

}  // namespace varn
