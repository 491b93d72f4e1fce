// What the console programs need to know about where their output goes.
// The one place that asks the operating system whether a stream is a
// terminal (isatty, _isatty on Windows).
//
//   if (EsTerminal(stderr)) std::cerr << "\rmedida 1 de 3";
#pragma once

#include <cstdio>

namespace varn {

// True when `flujo` writes to a terminal (a console window on Windows), false
// for a file, a pipe or a stream without a descriptor. Safe from any thread.
bool EsTerminal(std::FILE* flujo);

}  // namespace varn
