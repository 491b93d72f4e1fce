// What the two Excel formats (.xlsx and .xls) share: the longest text a
// cell holds, counted as Excel counts characters, and the number-format codes
// of date-time cells, written from our format strings and recognised when
// read. Pure, thread-safe; internal to the workbook formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varn::detalle {

// Longest text a cell of .xlsx or .xls may hold.
inline constexpr size_t kMaxCaracteresCeldaExcel = 32767;

// Excel number-format code for one of our date-time formats: "n" runs
// (minutes) become "m"; everything else is kept ("yyyy-mm-dd hh" stays).
std::string FormatoFechaExcel(const std::string& formato);

// True when an Excel number-format code shows a date or a time.
bool EsFormatoFechaExcel(std::string_view codigo);

// Characters of a UTF-8 text as Excel counts them (UTF-16 code units).
size_t UnidadesUtf16(std::string_view utf8);

}  // namespace varn::detalle
