// Excel 97-2003 workbooks (.xls, BIFF8).
//
// Writing is our own small BIFF8 writer inside a compound file (xls_cfb.h).
// The "Workbook" stream holds:
//   globals: BOF, CODEPAGE (1200), WINDOW1, FONT x6 (the sixth, index 6, is
//            the grey font of mark cells), FORMAT (one per date-time format,
//            ids from 164), XF x15 style + cell XFs (15 general, 16 integer
//            "0", 17 mark, 18.. one per date format), STYLE, PALETTE (the
//            marks' two colours), BOUNDSHEET per sheet, SST (+ CONTINUE), EOF
//   each sheet: BOF, COLINFO (column widths), DIMENSIONS, NUMBER / LABELSST
//            cells, WINDOW2 (frozen when the sheet has frozen panes; the
//            first sheet selected), PANE, EOF
// Numbers are NUMBER records (full doubles); date-times are NUMBER records
// whose XF carries the custom date format; texts of every sheet go to the
// one SST, as 8-bit characters when every character is Latin-1 and as UTF-16
// otherwise, split over CONTINUE records as BIFF8 asks. A sheet holds at most
// 65536 rows and 256 columns, a text 32767 characters.
//
// Reading (xls_lector.cpp) takes the "Workbook" stream out of the compound
// file and walks its records: SST (with CONTINUE), FORMAT, XF and DATEMODE
// of the globals, then the first worksheet's NUMBER, RK, MULRK, LABELSST,
// LABEL, RSTRING, BOOLERR and FORMULA (+ STRING) cells. A number cell whose
// XF carries a date or time format (built-in or custom) reads as a
// date-time, with full precision; 1904-based books are shifted to our
// 1899-12-30 origin.
//
// Internal to the workbook formats (namespace detalle).
#pragma once

#include <string>
#include <vector>

#include "workbook/hoja_libro.h"

namespace varn {

class TArchivoAtomico;

namespace detalle {

// Writes the worksheets, in order, into salida's temporary file; the caller
// installs it. Throws Excepcion naming the destination when a sheet exceeds
// the format's limits or the file cannot be written.
void EscribirXls(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida);

// Reads the first worksheet of `archivo`. Throws Excepcion when the file is
// not a readable .xls workbook.
THojaLibro LeerXls(const std::string& archivo);

}  // namespace detalle
}  // namespace varn
