/*
 * Repairs text into valid UTF-8 in one pass. Each lead byte sets a sequence length. The sequence
 * is kept whole only if it fits in the text, every continuation byte has the form 10xxxxxx, and
 * its second byte is in range. Otherwise the single byte is re-encoded as a two-byte character and
 * the scan moves on by one byte.
 */
#include "workbook/utf8.h"

namespace varn {

std::string Utf8Saneado(std::string_view t) {
    std::string r;
    r.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        const auto c = static_cast<unsigned char>(t[i]);
        size_t n = 0;
        if (c < 0x80) {
            n = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
        }
        bool valida = n > 0 && i + n <= t.size();
        for (size_t k = 1; valida && k < n; ++k) {
            valida = (static_cast<unsigned char>(t[i + k]) & 0xC0) == 0x80;
        }
        if (valida && n >= 3) {
            // No overlong forms, surrogates or code points past U+10FFFF.
            const auto c1 = static_cast<unsigned char>(t[i + 1]);
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
                (c == 0xF4 && c1 >= 0x90)) {
                valida = false;
            }
        }
        if (valida) {
            r.append(t.substr(i, n));
            i += n;
        } else {
            // Only bytes 0x80 to 0xFF reach here, and each becomes code point U+0080 to U+00FF.
            // For example, 0xF1 yields 0xC3 0xB1, which is U+00F1.
            r.push_back(static_cast<char>(0xC0 | (c >> 6)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            ++i;
        }
    }
    return r;
}

}  // namespace varn
