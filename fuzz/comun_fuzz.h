// Shared pieces of the fuzz targets.
//
// Parsers that only read from a path get their input through a file in a
// folder private to the process: <base>/varn_fuzz_XXXXXX, where base is
// $VARN_FUZZ_TMP, else /dev/shm (memory, no disk wear), else the system's
// temporary folder. The folder is created at first use and removed with its
// content when the process exits normally; scripts/fuzz also points
// VARN_FUZZ_TMP at a folder it removes itself, so a crash leaves nothing.
//
// Structured targets take several parts in one input, cut at "--8<--" lines
// (Partes), and pack them into a ZIP archive themselves (EscribirZip).
//
// Comprobar is the targets' oracle: a property that must hold whatever the
// input; when it fails the process aborts and libFuzzer keeps the input.
//
// Single-threaded, like libFuzzer's runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn::fuzz {

const std::filesystem::path& CarpetaPrivada();

// Writes `datos` to CarpetaPrivada() / nombre, replacing it, and returns the
// path. Aborts when the file cannot be written (a harness fault, not a find).
std::filesystem::path EscribirArchivo(const std::string& nombre, std::string_view datos);

// Aborts, naming the failed property, when `condicion` is false.
void Comprobar(bool condicion, const char* propiedad);

// The fuzzer's bytes as text.
inline std::string_view Texto(const uint8_t* datos, size_t n) {
    return {reinterpret_cast<const char*>(datos), n};
}

// Same double, bit for bit (so NaN equals NaN and 0 differs from -0).
bool MismoReal(double a, double b);

// Writes a ZIP at CarpetaPrivada() / nombre holding the given entries,
// stored uncompressed (deflated with `comprimir`), replacing any earlier
// file; returns its path.
std::filesystem::path EscribirZip(const std::string& nombre,
                                  const std::vector<std::pair<std::string, std::string>>& entradas,
                                  bool comprimir = false);

// The whole content of a file ("" when it cannot be read).
std::string LeerArchivo(const std::filesystem::path& ruta);

// The input cut at each line "--8<--" (the marker line and its LF are
// dropped), at most `maximo` parts: the last part keeps any further marker.
inline constexpr std::string_view kMarcaParte = "\n--8<--\n";
std::vector<std::string_view> Partes(std::string_view texto, size_t maximo);

}  // namespace varn::fuzz
