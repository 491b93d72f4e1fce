// ASCII character classes and case folding that never consult the C locale.
//
// <cctype> follows the process locale, which the desktop program's toolkit
// sets from the user's environment: under a Latin-1 locale std::isalpha and
// std::tolower also take bytes of accented letters, which would change bytes
// inside UTF-8 texts and make names compare differently on each machine. The
// texts these helpers judge (SQL field names, expression words, format codes,
// stream names) are ASCII by definition, so only 'A'-'Z', 'a'-'z' and '0'-'9'
// count; every other byte is left as it is and belongs to no class.
//
//   IgualesEnMinusculas("Nid_Medida", "nid_medida")  // true
//
// Pure, header-only, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace varn {

constexpr bool EsDigito(char c) { return c >= '0' && c <= '9'; }
constexpr bool EsLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool EsAlfanumerico(char c) { return EsLetra(c) || EsDigito(c); }
constexpr bool EsDigitoHex(char c) {
    return EsDigito(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// 'A'-'Z' to 'a'-'z' and back; any other byte unchanged.
constexpr char Minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char Mayuscula(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string Minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Minuscula(c);
    return r;
}

// Same length and the same bytes once ASCII letters are folded to lower case.
constexpr bool IgualesEnMinusculas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Minuscula(a[i]) != Minuscula(b[i])) return false;
    }
    return true;
}

}  // namespace varn
