// OpenDocument spreadsheet (.ods) files.
//
// Writing (ods_formato.cpp): a ZIP whose first entry is "mimetype", stored uncompressed, then
// content.xml, styles.xml, meta.xml, settings.xml and META-INF/manifest.xml.
// content.xml is streamed as text, one table per worksheet: numbers keep full
// precision (shortest round-trip text in office:value), integers carry a
// no-decimals number style, date-times an office:date-value and a date style
// built from their format string, texts their paragraphs (runs of blanks,
// tabs and line ends encoded as ODF asks), mark cells a grey-on-pale cell
// style; column widths are column styles. settings.xml holds the view: the
// frozen panes of each sheet (split mode 2) and the first sheet as the active
// one.
//
// Reading (ods_lector.cpp): the first table of content.xml, scanned as it is
// inflated (no document tree is built), with float, percentage, currency,
// date, time, boolean and string cells, repeated rows and columns, covered
// cells and the text:s / text:tab / text:line-break marks inside paragraphs.
// Runs of empty rows and cells are only materialised when something follows
// them, so the usual million trailing empty rows cost nothing.
//
// Both read and write date-times as ODF texts (ods_fechas.cpp). Everything
// here is internal to the workbook formats (namespace detalle).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/hoja_libro.h"

namespace varn {

class TArchivoAtomico;

namespace detalle {

// Writes the worksheets, in order, into salida's temporary file (nothing
// written through it yet); the caller installs it. Throws Excepcion naming
// the destination.
void EscribirOds(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida);

// Reads the first worksheet of `archivo`. Throws Excepcion when the file is
// not a readable spreadsheet.
THojaLibro LeerOds(const std::string& archivo);

// Appends the ODF date-time text of a date-time to x:
// "2023-01-01T05:00:00", with ".mmm" when the milliseconds are not zero
// (ods_fechas.cpp, like the reading below).
void AnexarFechaHoraOdf(std::string& x, double t);

// Reads "yyyy-mm-dd" with an optional "Thh:mm:ss[.fff]" (a time-zone suffix
// is ignored); false when the text is not of that form.
bool IsoOdfAFechaHora(std::string_view texto, double& t);

// The elements of an ODF number:date-style for a format string such as
// "yyyy-mm-dd hh": y, m, d, h, n (minutes), s runs and "m" right after an
// hour or right before a second run as minutes; anything else is literal text.
std::string ElementosEstiloFecha(const std::string& formato);

}  // namespace detalle
}  // namespace varn
