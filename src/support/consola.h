// The console programs' side of standard output and standard error: the one
// place that sets how the console takes the bytes written (binary output, the
// UTF-8 code page on Windows) and that asks the operating system whether a
// stream is a terminal (isatty, _isatty on Windows).
//
//   PrepararConsola();
//   if (EsTerminal(stderr)) std::cerr << "\rmedida 1 de 3";
#pragma once

#include <cstdio>

namespace varn {

// Makes standard output and standard error write the exact bytes given (no
// "\n" turned into "\r\n") and, on a Windows console, show them as UTF-8.
// Called once at the start of each program, from the main thread, before
// anything is written and before other threads start.
void PrepararConsola();

// True when `flujo` writes to a terminal (a console window on Windows), false
// for a file, a pipe or a stream without a descriptor. Safe from any thread.
bool EsTerminal(std::FILE* flujo);

}  // namespace varn
