// Pieces shared by the workbook targets (.ods, .xlsx, .xls).
//
// A workbook target takes either a whole file (when the input starts with
// the format's signature) or only the inner parts, which the harness packs
// into a valid container first: mutations then reach the XML or record
// parsers instead of dying in the container's checksums.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn::fuzz {

// Reads the workbook at `ruta` as the series reader does, every row as one
// line, and checks that every text cell points into the text table.
// A workbook that does not read (Excepcion) is a normal outcome.
void LeerLibro(const std::filesystem::path& ruta);

// Writes a ZIP at CarpetaPrivada() / nombre holding the given entries,
// stored uncompressed, replacing any earlier file; returns its path.
std::filesystem::path EscribirZip(const std::string& nombre,
                                  const std::vector<std::pair<std::string, std::string>>& entradas);

// The input cut at each line "--8<--" (the marker line and its LF are
// dropped), at most `maximo` parts: the last part keeps any further marker.
inline constexpr std::string_view kMarcaParte = "\n--8<--\n";
std::vector<std::string_view> Partes(std::string_view texto, size_t maximo);

}  // namespace varn::fuzz
