// Entry of the console program varn_batch.
//
//   varn_batch bajarCodigosLineas [prefix]          the three code lists (.xlt)
//   varn_batch <params file> <series file> [first day] [last day]   batch mode
//   varn_batch --help | -h | --version
//
// Both query connections are made from the deployment settings before the
// mode is chosen; the batch mode's command line is checked before them. Every
// error ends the program with its message on standard error (without the
// line ends a service's text brings) and exit status 1; a wrong command line
// (ErrorUso) with status 2, and a job stopped by Ctrl-C or SIGTERM with 130
// (lote.h). No arguments print the usage on standard output and give status 2; -h and
// --help print it and give 0, --version prints "varn_batch <version>" and
// gives 0. bajarCodigosLineas without a prefix writes the lists in the
// current folder. A job whose measures got no value gives status 3 when the
// setting sin_datos_es_error asks for it (see lote.h).
#pragma once

namespace varn {

// Runs the program over argv and returns its exit status.
int EjecutarPrograma(int argc, char** argv);

}  // namespace varn
