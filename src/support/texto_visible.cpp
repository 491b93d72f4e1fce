/*
 * Implements the escaping with one byte-walking loop, Visible, which the three public functions
 * call with different limits and line-break handling. At each position the loop decides the
 * character's length: one byte, or a valid UTF-8 sequence measured by LargoUtf8. It stops before
 * any character that would pass the byte limit, then either copies the character or escapes each
 * of its bytes through Escapar.
 */
#include "support/texto_visible.h"

#include <cstdint>

namespace varn {
namespace {

// Indexed by a nibble 0-15, so escapes come out in lower case.
constexpr char kHex[] = "0123456789abcdef";

void Escapar(uint8_t c, std::string& r) {
    if (c == '\t' || c == '\r' || c == '\n') {
        r += c == '\t' ? "\\t" : c == '\r' ? "\\r" : "\\n";
        return;
    }
    r += "\\x";
    // With 0x1B the high nibble is 1 and the low nibble is 11, which gives \x1b.
    r += kHex[c >> 4];
    r += kHex[c & 0x0F];
}

// Length of the valid UTF-8 sequence of two or more bytes that starts at `i`
// (no overlong form, no surrogate, at most U+10FFFF), or 0 when there is none.
size_t LargoUtf8(std::string_view t, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(t[k]); };
    // The bound is checked first, so a sequence cut off by the end of the text yields 0 instead of
    // reading past it.
    const auto cont = [&](size_t k) { return k < t.size() && (b(k) & 0xC0) == 0x80; };
    const uint8_t c = b(i);
    // 0xC0 and 0xC1 cannot lead, since every two-byte sequence from them is overlong; "\xC0\xAF"
    // is therefore escaped byte by byte.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    // Lead bytes 0x80-0xC1 and 0xF5-0xFF start no sequence.
    return 0;
}

std::string Visible(std::string_view texto, size_t maximo, bool conservarSaltos) {
    std::string r;
    // The escapes can make the result longer than this, up to four characters per byte.
    r.reserve(texto.size() < maximo ? texto.size() : maximo);
    size_t i = 0;
    while (i < texto.size()) {
        const auto c = static_cast<uint8_t>(texto[i]);
        size_t largo = 1;
        if (c >= 0x80) largo = LargoUtf8(texto, i);
        // An invalid lead escapes just that byte, and scanning resumes at the next byte, which may
        // itself start a valid sequence.
        if (largo == 0) largo = 1;
        // Cuts by whole characters. With maximo 3, "abñd" keeps a and b; ñ sits at bytes 2-3 and
        // would end at 4 > 3, so the loop stops.
        if (i + largo > maximo) break;
        if (c >= 0x20 && c < 0x7F) {
            r += static_cast<char>(c);
        } else if (conservarSaltos &&
                   (c == '\n' || c == '\t' ||
                    (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n'))) {
            // A lone CR is escaped even when line breaks are kept; only the CR of a CR LF
            // survives.
            r += static_cast<char>(c);
        } else if (largo > 1 && !(c == 0xC2 && static_cast<uint8_t>(texto[i + 1]) < 0xA0)) {
            // A valid letter other than a C1 control character (U+0080-U+009F).
            r.append(texto.substr(i, largo));
        } else {
            // Reached by control bytes, 0x7F, invalid bytes (largo 1) and whole C1 characters
            // (largo 2): C2 9B becomes \xc2\x9b.
            for (size_t k = 0; k < largo; ++k) Escapar(static_cast<uint8_t>(texto[i + k]), r);
        }
        i += largo;
    }
    // i stops short of the end only through the break, so "..." appears only after a cut.
    if (i < texto.size()) r += "...";
    return r;
}

}  // namespace

std::string TextoVisible(std::string_view texto, size_t maximo) {
    return Visible(texto, maximo, false);
}

std::string Citar(std::string_view texto, size_t maximo) {
    std::string r(1, '"');
    r += Visible(texto, maximo, false);
    r += '"';
    return r;
}

std::string MensajeVisible(std::string_view mensaje) {
    // With npos as the limit, i + largo can never exceed it, so the whole message is shown.
    return Visible(mensaje, std::string_view::npos, true);
}

}  // namespace varn
