// The console programs' side of standard output and standard error: the one
// place that sets how the console takes the bytes written (binary output, the
// UTF-8 code page on Windows) and that asks the operating system whether a
// stream is a terminal (isatty, _isatty on Windows).
//
//   PrepararConsola();
//   if (EsTerminal(stderr)) std::cerr << "\rmedida 1 de 3";
#pragma once

#include <atomic>
#include <cstdio>

namespace varn {

// Makes standard output and standard error write the exact bytes given (no
// "\n" turned into "\r\n") and, on a Windows console, show them as UTF-8.
// Called once at the start of each program, from the main thread, before
// anything is written and before other threads start.
void PrepararConsola();

// A program with a window (Windows' GUI subsystem) starts without standard
// output: when it was started from a console (cmd, PowerShell) and its
// output goes nowhere else, this makes standard output and standard error
// write to that console. Call before PrepararConsola. Does nothing on Linux,
// where output is never missing.
void UsarConsolaDelPadre();

// True when `flujo` writes to a terminal (a console window on Windows), false
// for a file, a pipe or a stream without a descriptor. Safe from any thread.
bool EsTerminal(std::FILE* flujo);

// From here on, Ctrl-C and SIGTERM (on Windows: Ctrl-C and Ctrl-Break, through
// SetConsoleCtrlHandler) no longer end the process: the first one only sets
// the flag that Interrupcion() returns, which the program's work checks at
// its own pace (a series job between days and measures) on its own threads.
// A second request ends the process at once, as it would have without
// this. Call once, from the main thread. The handler does nothing but store
// into lock-free atomics, so it is async-signal-safe.
void CapturarInterrupcion();

// Set once a stop was requested (after CapturarInterrupcion). The object
// lives for the whole process.
const std::atomic<bool>& Interrupcion();

// How the request came, for messages: "SIGINT", "SIGTERM", "Ctrl-C",
// "Ctrl-Break"; "" while none came.
const char* NombreInterrupcion();

}  // namespace varn
