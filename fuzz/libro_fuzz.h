// Pieces shared by the workbook targets (.ods, .xlsx, .xls).
//
// A workbook target takes either a whole file (when the input starts with
// the format's signature) or only the inner parts, which the harness packs
// into a valid container first: mutations then reach the XML or record
// parsers instead of dying in the container's checksums.
#pragma once

#include <filesystem>

namespace varn::fuzz {

// Reads the workbook at `ruta` as the series reader does, every row as one
// line, and checks that every text cell points into the text table.
// A workbook that does not read (Excepcion) is a normal outcome.
void LeerLibro(const std::filesystem::path& ruta);

}  // namespace varn::fuzz
