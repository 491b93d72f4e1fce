// Compound File Binary (OLE2) container holding one stream, as Excel 97-2003
// workbooks need: a "Workbook" stream under the root storage.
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

}  // namespace varn
