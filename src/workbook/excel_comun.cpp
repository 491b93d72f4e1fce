/*
 * Helpers shared by the Excel writers and readers: counting UTF-16 code units in UTF-8 text,
 * turning our date-time format strings into Excel codes, and telling whether a number-format code
 * shows a date or a time. Each one is a single pass over its text.
 */
#include "workbook/excel_comun.h"

#include <cstring>

namespace varn::detalle {

size_t UnidadesUtf16(std::string_view t) {
    size_t n = 0;
    for (char ch : t) {
        const auto u = static_cast<unsigned char>(ch);
        // Only lead bytes count. A lead byte from 0xF0 starts a four-byte character, which takes a
        // surrogate pair, so "漢" counts 1 and such a character counts 2.
        if ((u & 0xC0) != 0x80) n += u >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::string FormatoFechaExcel(const std::string& formato) {
    std::string r = formato;
    bool comillas = false;
    for (char& ch : r) {
        if (ch == '"') comillas = !comillas;
        // Quoted literals keep their n; outside quotes, "hh:nn" becomes "hh:mm".
        if (!comillas && (ch == 'n' || ch == 'N')) ch = 'm';
    }
    return r;
}

bool EsFormatoFechaExcel(std::string_view codigo) {
    bool comillas = false, corchete = false;
    for (size_t i = 0; i < codigo.size(); ++i) {
        const char ch = codigo[i];
        if (ch == '\\' || ch == '_' || ch == '*') {  // next character is literal or padding
            ++i;
            continue;
        }
        if (ch == '"') comillas = !comillas;
        if (comillas) continue;
        if (ch == '[') {
            // [h], [mm], [ss] are elapsed times; colours and locales are not.
            const size_t fin = codigo.find(']', i);
            const std::string_view dentro =
                codigo.substr(i + 1, fin == std::string_view::npos ? 0 : fin - i - 1);
            if (!dentro.empty() && std::strchr("hHmMsS", dentro[0]) != nullptr &&
                dentro.find_first_not_of(dentro[0]) == std::string_view::npos) {
                return true;
            }
            corchete = true;
        }
        if (ch == ']') corchete = false;
        if (corchete) continue;
        // The first date or time letter outside quotes and brackets decides: "0.00" has none and
        // gives false, while "dd/mm" gives true at its first d.
        if (std::strchr("yYmMdDhHsS", ch) != nullptr) return true;
        if (ch == ';') break;  // the first section decides
    }
    return false;
}

}  // namespace varn::detalle
