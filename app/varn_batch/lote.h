// The batch mode of varn_batch: replays a series job from a parameters file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "query/urosx.h"
#include "support/errores.h"

namespace varn {

// Exit statuses of the program (--help lists them): a finished job, an
// error, a command line that is wrong, a job whose measures got no value
// when the deployment setting sin_datos_es_error asks for it, and a job
// stopped by Ctrl-C or SIGTERM (128 + SIGINT, as shells report it).
inline constexpr int kEstadoTerminado = 0;
inline constexpr int kEstadoError = 1;
inline constexpr int kEstadoUso = 2;
inline constexpr int kEstadoSinDatos = 3;
inline constexpr int kEstadoInterrumpido = 130;

// A command line that is not what the program takes (an argument missing or
// left over, an unknown option). The program ends with kEstadoUso.
class ErrorUso : public Excepcion {
  public:
    using Excepcion::Excepcion;
};

// The batch mode's command line: ARCHIVO_PARAMETROS ARCHIVO_SERIES
// [PRIMER_DIA [ULTIMO_DIA]], with the option --fechar anywhere after the
// first argument. The days stay text here (they are read once the
// parameters file is).
struct TArgumentosLote {
    std::string archivoParametros, archivoSeries;
    std::string primerDia, ultimoDia;  // empty when not given
    bool fechar = false;               // the interval goes into the output names
};

// Splits the arguments after the program's name. Throws ErrorUso, before
// anything is read or connected, when the series file is missing, when a
// fifth argument is given, or for an argument that starts with "--" and is
// not --fechar ("-7" is a day).
TArgumentosLote LeerArgumentosLote(const std::vector<std::string>& argumentos);

// Runs the job of `argumentos` (LeerArgumentosLote). conexion is the
// standard (token-less) connection. Throws on any failure; progress goes to
// standard output through EscribirLinea, and to standard error on one line
// while it is a terminal. The days may be given as aaaa-mm-dd, "hoy",
// "ayer" or "-N" (N days before today, by the computer's clock); a last day
// after today gives a warning line on standard error naming where it came
// from, and the job runs. With --fechar the series file (and so its
// workbook copy) is named by NombreFechado. Once the files are written, the
// data-quality summary, and a warning line for each measure that got no
// value at all, go to standard error. Returns the exit status:
// kEstadoTerminado, or kEstadoSinDatos when there was such a measure and the
// setting sin_datos_es_error is 1, or kEstadoInterrumpido when `interrupcion`
// was set before the outputs were installed: then nothing was written or
// replaced, the days already downloaded stay in the store, and standard
// error says "varn_batch interrumpido ..." after the progress lines printed
// so far.
// Refused before anything is downloaded: a series path ending in a workbook
// extension (.ods, .xlsx, .xls, any case), an output (the series file or its
// .ods copy) that is the same file as the parameters file, a day argument
// that is none of the forms above (the error names PRIMER_DIA or
// ULTIMO_DIA), and whatever LeerParametros and GenerarSeries refuse.
int EjecutarLote(TDBrosxCon& conexion, const TArgumentosLote& argumentos,
                 const std::atomic<bool>* interrupcion);

}  // namespace varn
