// The folder an output file will be written to, made ready and checked before
// a long job starts: a job that can only fail when it writes its result must
// fail before it spends minutes downloading.
//
// The check creates a file in the folder for a moment, which is the only
// sure test on every platform (permissions, Windows access lists, read-only
// disks, quotas). That file never outlives the check, even if the process
// dies: it has no name on Linux (O_TMPFILE) and is deleted on close on
// Windows; elsewhere it is a short-named file removed at once.
//
// Safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace varn {

// Creates the folder of `archivo` with its missing parents and checks that a
// new file can be created in it. `queEs` names the output in messages ("el
// archivo de series"). Throws ErrorEntradaSalida, with the cause in Spanish:
//   "No se puede crear la carpeta <c> para el archivo de series: no tiene permiso"
//   "No se puede escribir el archivo de series en la carpeta <c>: el disco es de solo lectura"
//   PrepararCarpetaDeSalida("/datos/c10_series10min.sas", "el archivo de series");
void PrepararCarpetaDeSalida(const std::filesystem::path& archivo, std::string_view queEs);

}  // namespace varn
