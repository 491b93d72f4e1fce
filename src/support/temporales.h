// Names of this process's transient files, and the removal of the transient
// files that runs no longer alive left behind.
//
// Every transient file of the system (an output being written, a daily file
// being extracted, a downloaded archive, a backup being made) is created in
// the folder of the file it stands for, under a short name of its own:
//
//   ~varn.<host>.<pid>.<start>.<n>.tmp
//
//   host   8 hex digits of a hash of the machine's name
//   pid    the process id
//   start  when that process started: on Linux the start time in clock
//          ticks since boot (/proc/<pid>/stat), on Windows the creation
//          time (FILETIME); 0 where the system does not tell
//   n      a counter of the process
//
// The name is short (about 50 bytes) whatever the destination's name, so a
// destination whose own name is near the file system's limit of 255 bytes
// still gets a legal transient name. Two processes, two threads, two tasks
// never share one. Other programs (libzip) may add a suffix of their own
// after ".tmp" (".XXXXXX"): such names count as the same transient.
//
// Who is alive. A transient is its run's as long as a process with that pid
// exists on this machine and started at that time; the start time guards
// against a pid reused by a later process. Transients of another host (a
// shared network folder) are never touched: their runs cannot be checked
// from here. When liveness cannot be told (no /proc, a process of another
// user on Windows that cannot be examined), the run counts as alive: a
// leftover may stay, but a live run's file is never removed.
//
// Older versions named transients "<destination>.<pid>-<n>.tmp" (with the
// same possible libzip suffix); those are removed when no process with that
// pid exists any more.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varn {

// A fresh transient path in `carpeta` (not created).
//   NombreTemporal("/datos")  // "/datos/~varn.1a2b3c4d.4711.123456.1.tmp"
std::filesystem::path NombreTemporal(const std::filesystem::path& carpeta);

// True when `nombre` (a file name, no folder) is a transient whose run is
// known to be gone: the removal below would take it.
bool EsTemporalHuerfano(std::string_view nombre);

// Removes from `carpeta` (not its sub-folders) the regular files that are
// transients of runs known to be gone. Returns how many were removed. Never
// throws; a folder that cannot be read removes nothing.
size_t LimpiarTemporalesHuerfanos(const std::filesystem::path& carpeta);

// The same, but only the first time it is called for a folder in this
// process: outputs written one after another into a folder pay for one
// listing of it.
void LimpiarTemporalesHuerfanosUnaVez(const std::filesystem::path& carpeta);

}  // namespace varn
