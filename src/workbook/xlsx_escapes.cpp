/*
 * Converts text between its in-memory form and the XML of .xlsx parts. AnexarTextoXml escapes
 * markup characters, control characters and escape-like underscores on the way out.
 * SinEscapesExcel turns each "_xHHHH_" back into its character on the way in, so the two
 * round-trip.
 */
#include <charconv>
#include <cstdio>

#include "support/texto_ascii.h"
#include "workbook/utf8.h"
#include "workbook/xlsx_formato.h"

namespace varn::detalle {

void AnexarTextoXml(std::string& x, std::string_view t, bool atributo) {
    for (size_t i = 0; i < t.size(); ++i) {
        const char ch = t[i];
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&':
                x += "&amp;";
                continue;
            case '<':
                x += "&lt;";
                continue;
            case '>':
                x += "&gt;";
                continue;
            case '"':
                x += "&quot;";
                continue;
            case '\r':
                x += "&#13;";
                continue;
            default:
                break;
        }
        if (atributo && (ch == '\t' || ch == '\n')) {
            x += ch == '\t' ? "&#9;" : "&#10;";
            continue;
        }
        // Other C0 controls become escapes such as "_x0001_". '\r' was already written as a
        // character reference above, and tab and newline stay literal in element text.
        if (u < 0x20 && ch != '\t' && ch != '\n') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", u);
            x += buf;
            continue;
        }
        // Only the "_" is replaced: "_x0041_" becomes "_x005F_x0041_", which SinEscapesExcel reads
        // back as "_" followed by the literal "x0041_".
        if (ch == '_' && i + 6 < t.size() + 0 && t[i + 1] == 'x' && t[i + 6] == '_' &&
            EsDigitoHex(t[i + 2]) && EsDigitoHex(t[i + 3]) && EsDigitoHex(t[i + 4]) &&
            EsDigitoHex(t[i + 5])) {
            x += "_x005F_";
            continue;
        }
        x.push_back(ch);
    }
}

// Undoes the "_xHHHH_" escapes of Excel texts.
std::string SinEscapesExcel(std::string_view t) {
    // Texts without "_x" are returned unchanged, skipping the copy loop.
    if (t.find("_x") == std::string_view::npos) return std::string(t);
    std::string r;
    r.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '_' && i + 6 < t.size() && t[i + 1] == 'x' && t[i + 6] == '_') {
            unsigned v = 0;
            const auto res = std::from_chars(t.data() + i + 2, t.data() + i + 6, v, 16);
            // All four characters must be hex digits; otherwise the "_" is copied as it is.
            if (res.ec == std::errc() && res.ptr == t.data() + i + 6) {
                AnexarUtf8(r, v);  // four hex digits: at most U+FFFF
                i += 6;
                continue;
            }
        }
        r.push_back(t[i]);
    }
    return r;
}

}  // namespace varn::detalle
