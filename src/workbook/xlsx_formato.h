// Office Open XML workbooks (.xlsx).
//
// Written by our own streamed writer (xlsx_escritor.cpp: libzip + XML text,
// each worksheet part compressed as it is produced): numbers keep the
// shortest text that reads back to the same double (the bundled
// libxlsxwriter prints 16 significant digits and so loses the last bit of
// many doubles). Texts of every sheet go to the one shared-strings part,
// integers use the built-in "0" format, date-times a custom number format
// made from their format string and mark cells a grey font on a solid pale
// fill. Column widths are <cols>, frozen panes a frozen <pane> in the sheet
// view.
//
// Read by our own reader (xlsx_lector.cpp: libzip + pugixml): the first
// sheet of xl/workbook.xml found through its relationship, shared and inline
// strings, and number cells whose number format is a date or time format
// (built-in ids or a custom code holding y, m, d, h or s outside quotes and
// brackets) read as date-times.
//
// Texts go through Excel's "_xHHHH_" escapes both ways (xlsx_escapes.cpp).
// Everything here is internal to the workbook formats (namespace detalle).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/hoja_libro.h"

namespace varn {

class TArchivoAtomico;

namespace detalle {

// The largest sheet a .xlsx holds.
inline constexpr size_t kMaxFilasXlsx = 1048576;
inline constexpr size_t kMaxColumnasXlsx = 16384;

// Writes the worksheets, in order, into salida's temporary file (nothing
// written through it yet); the caller installs it. Throws Excepcion naming
// the destination.
void EscribirXlsx(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida);

// Reads the first worksheet of `archivo`. Throws Excepcion when the file is
// not a readable workbook.
THojaLibro LeerXlsx(const std::string& archivo);

// Appends t escaped for XML text (atributo false) or an attribute value
// (atributo true, where tabs and line ends are character references too).
// Characters XML 1.0 cannot hold, and a "_" that would start an "_xHHHH_"
// escape, use Excel's "_xHHHH_" form. t is valid UTF-8 already.
void AnexarTextoXml(std::string& x, std::string_view t, bool atributo);

// Undoes the "_xHHHH_" escapes of Excel texts.
std::string SinEscapesExcel(std::string_view t);

}  // namespace detalle
}  // namespace varn
