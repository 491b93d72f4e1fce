// Appending a Unicode code point to a UTF-8 text: shared by the workbook
// readers, which meet code points as XML character references (.ods) and as
// UTF-16 units (.xls). Pure, header-only.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace varn
