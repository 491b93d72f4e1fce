// Office Open XML workbooks (.xlsx).
//
// Written by our own streamed writer (libzip + XML text, each worksheet part
// compressed as it is produced): numbers keep the shortest text that reads
// back to the same double (the bundled libxlsxwriter prints 16 significant
// digits and so loses the last bit of many doubles). Texts of every sheet go
// to the one shared-strings part, integers use the built-in "0" format,
// date-times a custom number format made from their format string and mark
// cells a grey font on a solid pale fill. Column widths are <cols>, frozen
// panes a frozen <pane> in the sheet view.
//
// Read by our own reader (libzip + pugixml): the first sheet of
// xl/workbook.xml found through its relationship, shared and inline strings,
// and number cells whose number format is a date or time format (built-in
// ids or a custom code holding y, m, d, h or s outside quotes and brackets)
// read as date-times.
#pragma once

#include <string>
#include <vector>

#include "series/libro_opencalc.h"

namespace varn {

class TArchivoAtomico;

// Longest text a cell of .xlsx or .xls may hold.
inline constexpr size_t kMaxCaracteresCeldaExcel = 32767;

// Writes the worksheets, in order, into salida's temporary file (nothing
// written through it yet); the caller installs it. Throws Excepcion naming
// the destination.
void EscribirXlsx(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida);

// Reads the first worksheet of `archivo`. Throws Excepcion when the file is
// not a readable workbook.
THojaLibro LeerXlsx(const std::string& archivo);

// Excel number-format code for one of our date-time formats: "n" runs
// (minutes) become "m"; everything else is kept ("yyyy-mm-dd hh" stays).
std::string FormatoFechaExcel(const std::string& formato);

// True when an Excel number-format code shows a date or a time.
bool EsFormatoFechaExcel(std::string_view codigo);

// Characters of a UTF-8 text as Excel counts them (UTF-16 code units).
size_t UnidadesUtf16(std::string_view utf8);

}  // namespace varn
