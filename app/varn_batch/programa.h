// Entry of the console program varn_batch.
//
//   varn_batch bajarCodigosLineas <prefix>          the three code lists (.xlt)
//   varn_batch <params file> <series file> [first day] [last day]   batch mode
//
// Both query connections are made from the deployment settings before the
// mode is chosen. Every error ends the program with its message on standard
// error and exit status 1. No arguments or -h / --help print the usage on
// standard output and give status 2; so does bajarCodigosLineas without a
// prefix (missing or empty), after saying so on standard error.
#pragma once

namespace varn {

// Runs the program over argv and returns its exit status.
int EjecutarPrograma(int argc, char** argv);

}  // namespace varn
