/*
 * Tests the percent-encoding functions against tables of inputs and expected outputs. Decoding is
 * checked for either hex case and for a lone final digit, and damaged values must be rejected with
 * a quoted message. A last test encodes and decodes all 256 byte values.
 */
#include "query/codificacion_url.h"

#include <gtest/gtest.h>

#include <string>

#include "support/errores.h"

namespace varn {
namespace {

struct Caso {
    std::string entrada, salida;
};

TEST(CodificacionUrl, UrlEncodeEscapaCadaByteSalvoLosNoReservados) {
    const Caso casos[] = {
        {"SELECT NOW();", "SELECT%20NOW%28%29%3B"},
        {"aZ09._-", "aZ09._-"},
        {"a+b~*", "a%2Bb%7E%2A"},
        {"ñ", "%C3%B1"},  // the bytes as held, no character-set conversion
        {std::string("\x00\xff\n", 3), "%00%FF%0A"},
        {"", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(UrlEncode(c.entrada), c.salida) << c.entrada;
}

TEST(CodificacionUrl, UrlEncodeFormEscribeElEspacioComoMas) {
    const Caso casos[] = {
        {"d=1 2&x", "d%3D1+2%26x"}, {"1 2&x", "1+2%26x"}, {"-5", "-5"}, {"a+b", "a%2Bb"}, {"", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(UrlEncodeForm(c.entrada), c.salida) << c.entrada;
}

TEST(CodificacionUrl, UrlDecode) {
    const Caso casos[] = {
        {"a%20b", "a b"},
        {"a+b", "a+b"},
        {"%c3%B1", "ñ"},
        {"Central%20A%09", "Central A\t"},
        {"ab%2", "ab\x02"},  // one digit at the very end is a number as well
        {"%00x", std::string("\0x", 2)},
        {"", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(UrlDecode(c.entrada), c.salida) << c.entrada;
    // Nothing the service sends looks like these: the value is damaged.
    const std::string malos[] = {"50%", "%zz", "%4g1", "a%%20", std::string(60, '%')};
    // "a%%20" fails at the first '%', whose next character is '%'. "%4g1" fails on 'g', even
    // though '4' is a hex digit.
    for (const std::string& malo : malos) {
        try {
            UrlDecode(malo);
            ADD_FAILURE() << "decoded: " << malo;
        } catch (const ErrorConversion& e) {
            // The message quotes at most 40 characters and then "..."; the 60-'%' case is there to
            // check that cut.
            const std::string mostrado = malo.size() > 40 ? malo.substr(0, 40) + "..." : malo;
            EXPECT_EQ(e.what(), "\"" + mostrado + "\" no es un texto codificado válido");
        }
    }
}

TEST(CodificacionUrl, CodificarYDecodificarDevuelveCadaByte) {
    std::string todos;
    // Each byte value 0..255 appears once, so the round trip covers NUL, control and high bytes.
    for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
    EXPECT_EQ(UrlDecode(UrlEncode(todos)), todos);
}

}  // namespace
}  // namespace varn
