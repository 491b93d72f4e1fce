/*
 * Tests the locale-free character classes and case folding. One table holds bytes at the edges of
 * each class, and each row is checked against every predicate and both foldings. A few string
 * pairs then check comparison without case.
 */
#include "support/texto_ascii.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

// The neighbours of each class's ends belong to no class, and bytes of
// accented letters (UTF-8 or Latin-1) are never letters nor folded.
TEST(TextoAscii, ClasesEnSusBordes) {
    // Each row gives the expected answer of every helper for one byte. There is no column for
    // alphanumeric, because it must always equal letra || digito.
    struct Caso {
        char c;
        bool letra, digito, hex;
        char minuscula, mayuscula;
    } casos[] = {
        {'A', true, false, true, 'a', 'A'},
        {'Z', true, false, false, 'z', 'Z'},
        {'a', true, false, true, 'a', 'A'},
        {'z', true, false, false, 'z', 'Z'},
        {'F', true, false, true, 'f', 'F'},
        {'g', true, false, false, 'g', 'G'},
        {'0', false, true, true, '0', '0'},
        {'9', false, true, true, '9', '9'},
        {'@', false, false, false, '@', '@'},
        {'[', false, false, false, '[', '['},
        {'`', false, false, false, '`', '`'},
        {'{', false, false, false, '{', '{'},
        {'/', false, false, false, '/', '/'},
        {':', false, false, false, ':', ':'},
        {'\xC1', false, false, false, '\xC1', '\xC1'},  // Latin-1 "Á"
        {'\xE1', false, false, false, '\xE1', '\xE1'},  // Latin-1 "á"
        {'\xC3', false, false, false, '\xC3', '\xC3'},  // UTF-8 lead byte
    };
    for (const auto& c : casos) {
        // The byte is printed as an unsigned number, so a failing non-ASCII row reads as 193 or
        // 225 rather than as a raw character.
        const int byte = static_cast<unsigned char>(c.c);
        EXPECT_EQ(EsLetra(c.c), c.letra) << byte;
        EXPECT_EQ(EsDigito(c.c), c.digito) << byte;
        EXPECT_EQ(EsAlfanumerico(c.c), c.letra || c.digito) << byte;
        EXPECT_EQ(EsDigitoHex(c.c), c.hex) << byte;
        EXPECT_EQ(Minuscula(c.c), c.minuscula) << byte;
        EXPECT_EQ(Mayuscula(c.c), c.mayuscula) << byte;
    }
}

TEST(TextoAscii, ComparacionSinMayusculas) {
    // Pairs of unequal length fail before any byte is compared. '[' and '{' are 32 apart, just
    // like 'A' and 'a', yet they must not fold into each other.
    struct Caso {
        const char* a;
        const char* b;
        bool iguales;
    } casos[] = {
        {"Nid_Medida", "nid_medida", true}, {"", "", true},
        {"CAMPO_Ñ", "campo_ñ", false},  // only ASCII letters fold
        {"campo", "campos", false},         {"a[", "A{", false},
    };
    for (const auto& c : casos) EXPECT_EQ(IgualesEnMinusculas(c.a, c.b), c.iguales) << c.a;
    // The non-ASCII bytes pass through Minusculas unchanged while the ASCII letters around them
    // fold.
    EXPECT_EQ(Minusculas("VELOCIDAD Ñ°"), "velocidad Ñ°");
}

}  // namespace
}  // namespace varn
