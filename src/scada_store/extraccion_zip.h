// Safe extraction of a ZIP archive into one folder (libzip).
//
// Every entry is checked before anything is written: an entry whose name
// would land outside the folder (absolute path, drive letter, backslash, a
// ".." component), an entry larger than the cap, too many entries, an empty
// or foreign file, all make the whole archive count as damaged and nothing
// is written. Each entry is then written under a temporary name beside its
// final one and renamed over it, so an existing file is either replaced
// whole or left as it was. Single-threaded; no state between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace varn {

// Largest uncompressed entry accepted (a daily file is a few MB at most).
inline constexpr uint64_t kMaxBytesEntradaZip = 256ull << 20;
// Most entries accepted in one archive.
inline constexpr uint64_t kMaxEntradasZip = 1000;

// True when an entry name stays inside the target folder: not empty, no
// backslash, no ':' (drive letters, alternate streams), not starting with
// '/', and no "." or ".." component between '/' separators.
bool NombreDeEntradaSeguro(std::string_view nombre);

// Extracts every file entry of `archivo` into `carpeta` (which must exist),
// overwriting files of the same name; directory entries only create their
// folder inside `carpeta`. Throws Excepcion "Archivo ZIP dañado: <archivo>: <reason>"
// when the archive is not a readable ZIP or fails the checks above, and
// ErrorEntradaSalida when a file cannot be written (its temporary file is
// removed).
void ExtraerZip(const std::filesystem::path& archivo, const std::filesystem::path& carpeta);

}  // namespace varn
