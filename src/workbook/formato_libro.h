// Which spreadsheet format a workbook file is in, and the one place that
// hands a book to the format's writer or reader.
//
// The format is chosen by the file's extension exactly as written: ".ods"
// (OpenDocument), ".xlsx" (Office Open XML) or ".xls" (Excel 97-2003).
// Pure apart from the files the detalle functions read and write.
#pragma once

#include <string>
#include <vector>

#include "workbook/hoja_libro.h"

namespace varn {

class TArchivoAtomico;

enum class TFormatoLibro { Ods, Xlsx, Xls };

// ".ods", ".xlsx" or ".xls" (compared exactly, case as written). Any other
// text throws Excepcion("TLibroOpenCalc.FromatOfExt; No se reconoce la
// extensión: " + extension).
TFormatoLibro FromatOfExt(const std::string& extension);

// FromatOfExt of the extension of the file named `archivo`, dot included
// ("" when it has none).
//   FormatoDeArchivo("/tmp/serie.ods")  // TFormatoLibro::Ods
TFormatoLibro FormatoDeArchivo(const std::string& archivo);

namespace detalle {

// The first worksheet of `archivo`, read by the format's reader. Throws
// Excepcion when the file is not a readable workbook of that format.
THojaLibro LeerPrimeraHoja(TFormatoLibro formato, const std::string& archivo);

// Writes the worksheets, in order and in `formato`, into salida's temporary
// file; the caller installs it. Throws Excepcion naming the destination.
void EscribirHojas(TFormatoLibro formato, const std::vector<THojaLibro>& hojas,
                   TArchivoAtomico& salida);

}  // namespace detalle
}  // namespace varn
