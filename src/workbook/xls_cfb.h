// Compound File Binary (OLE2) containers, as Excel 97-2003 workbooks use:
// writing one holding a single stream ("Workbook" under the root storage),
// and reading a named stream out of any such file.
//
// Layout written (version 3, 512-byte sectors):
//   header | stream sectors | directory sector | FAT sectors | DIFAT sectors
// The stream is padded with zeros to at least 4096 bytes so that it lives in
// regular sectors (smaller streams would need the mini stream); readers stop
// at the stream's final EOF record. FAT sectors past the 109 the header can
// list are chained through DIFAT sectors, so streams of any size fit.
#pragma once

#include <string>
#include <string_view>

namespace varn {

// The whole compound file with `flujo` as the stream named `nombre` (ASCII).
std::string ContenedorCfb(std::string_view nombre, std::string_view flujo);

// The stream named `nombre` (ASCII, compared without case) of the compound
// file `bytes`, version 3 or 4, from regular or mini-stream sectors. Every
// sector number and chain is checked against the file, so damaged or hostile
// files throw Excepcion(motivo) instead of reading out of bounds or looping.
// Returns false when the file holds no such stream.
bool LeerFlujoCfb(std::string_view bytes, std::string_view nombre, std::string& flujo);

}  // namespace varn
