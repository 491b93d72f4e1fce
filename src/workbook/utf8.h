// UTF-8 texts of the workbook formats: appending a code point, shared by the
// readers, which meet code points as XML character references (.ods), as
// "_xHHHH_" escapes (.xlsx) and as UTF-16 units (.xls); and repairing a text
// that may not be UTF-8 before an XML format writes it. Pure, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn {

inline void AnexarUtf8(std::string& t, uint32_t cp) {
    if (cp < 0x80) {
        t.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        t.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        t.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        t.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        t.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        t.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        t.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The text as valid UTF-8: well-formed sequences are kept, every other byte
// is taken as a Latin-1 character. XML formats need this.
//   Utf8Saneado("a\xF1o")  // "año"
std::string Utf8Saneado(std::string_view texto);

}  // namespace varn
