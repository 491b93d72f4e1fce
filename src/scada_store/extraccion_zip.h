// Safe extraction of one entry of a ZIP archive (through support/archivo_zip.h).
//
// An archive answers for one file: only the entry of that exact name is
// written, every other entry is skipped. The archive is checked before
// anything is written: an entry whose name would land outside the folder
// (absolute path, drive letter, backslash, a ".." component) or too many
// entries make the whole archive count as damaged, as do an empty or foreign
// file and a wanted entry larger than the cap or whose bytes do not match
// its recorded size. The entry is written under a temporary name beside its
// destination, handed to the caller's check, and only then renamed over the
// destination, so an existing file is either replaced whole by a checked
// one or left as it was. Single-threaded; no state between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace varn {

// Most bytes written from one archive. A day of one-second samples is
// 86400 * 24 + 32 bytes (about 2 MB); the cap leaves ample headroom while a
// small archive can no longer fill the disk.
inline constexpr uint64_t kMaxBytesExtraidosZip = 64ull << 20;
// Most entries accepted in one archive.
inline constexpr uint64_t kMaxEntradasZip = 1000;

// True when an entry name stays inside the target folder: not empty, no
// backslash, no ':' (drive letters, alternate streams), not starting with
// '/', and no "." or ".." component between '/' separators.
bool NombreDeEntradaSeguro(std::string_view nombre);

// Extracts the file entry of `archivo` named exactly `entrada` to `destino`
// (whose folder must exist), skipping every other entry. The bytes go to
// a temporary file beside destino, which `comprobar` examines (it throws to refuse
// them) before it is renamed over destino. When several entries carry the
// name, the last one counts (as if every entry were extracted in order).
// Returns false, writing nothing, when the archive holds no such entry.
// Throws Excepcion "Archivo ZIP dañado: <archivo>: <reason>" when the
// archive is not a readable ZIP or fails the checks above (a wanted entry
// over kMaxBytesExtraidosZip included), whatever `comprobar` throws, and
// ErrorEntradaSalida when the file cannot be written; the temporary file is
// removed and destino left as it was in every case.
//   ExtraerEntradaZip(zip, "m1234d45000.dat", dat, [](const auto& p) { Comprobar(p); });
bool ExtraerEntradaZip(const std::filesystem::path& archivo, const std::string& entrada,
                       const std::filesystem::path& destino,
                       const std::function<void(const std::filesystem::path&)>& comprobar);

}  // namespace varn
