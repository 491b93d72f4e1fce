#include "support/texto_visible.h"

#include <gtest/gtest.h>

#include <string>

#include "support/errores.h"
#include "support/fechas.h"

namespace varn {
namespace {

using namespace std::string_literals;

TEST(TextoVisible, EscapaLoQueNoSePuedeMostrarYConservaLasLetras) {
    struct Caso {
        std::string entrada;
        std::string esperado;
    } casos[] = {
        {"Potencia activa 12,5;x", "Potencia activa 12,5;x"},
        {"\x1b]0;titulo\x07\x1b[2J", "\\x1b]0;titulo\\x07\\x1b[2J"},
        {"ab\0cd"s, "ab\\x00cd"},
        {"a\tb\r\nc\x7f\x01", "a\\tb\\r\\nc\\x7f\\x01"},
        {"año 25°C, Día_Desde, €, 𝄞", "año 25°C, Día_Desde, €, 𝄞"},
        {"C:\\plenix\\x", "C:\\plenix\\x"},
        // C1 controls are valid UTF-8 but act on terminals (U+009B is CSI).
        {"a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J"},
        // Latin-1 text, a lone continuation byte, a cut sequence, an overlong
        // '/', a surrogate and a value past U+10FFFF: byte by byte.
        {"a\xf1o", "a\\xf1o"},
        {"\x80", "\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"", ""},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(TextoVisible(c.entrada), c.esperado) << c.esperado;
    }
}

TEST(TextoVisible, CortaSinPartirLetras) {
    EXPECT_EQ(TextoVisible("abcdef", 3), "abc...");
    EXPECT_EQ(TextoVisible("abc", 3), "abc");
    // "ñ" takes two bytes: it does not fit in the third and fourth place.
    EXPECT_EQ(TextoVisible("abñd", 3), "ab...");
    EXPECT_EQ(Citar(std::string(200, '9')), "\"" + std::string(kLargoCita, '9') + "...\"");
    EXPECT_EQ(Citar("x\x1b"), "\"x\\x1b\"");
}

TEST(TextoVisible, MensajeConservaSusRenglones) {
    EXPECT_EQ(MensajeVisible("línea 1\r\nlínea\t2\n\x1b[2J\rfin\0"s),
              "línea 1\r\nlínea\t2\n\\x1b[2J\\rfin\\x00");
}

// Conversion errors quote the text they could not read: with its control
// bytes escaped, and whole (a NUL no longer ends what()).
TEST(TextoVisible, ErroresDeConversionCitanElTextoEscapado) {
    try {
        TextoAEntero("1\0\x1b[2J"s);
        FAIL() << "accepted";
    } catch (const ErrorConversion& e) {
        EXPECT_STREQ(e.what(), "\"1\\x00\\x1b[2J\" no es un valor entero válido");
    }
    try {
        IsoAFechaHora("2023-02-30\x1b");
        FAIL() << "accepted";
    } catch (const ErrorConversion& e) {
        EXPECT_STREQ(e.what(), "Fecha u hora inválida: \"2023-02-30\\x1b\"");
    }
}

}  // namespace
}  // namespace varn
