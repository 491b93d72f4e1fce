/*
 * Tests each text form of reals against literal expected texts. For the full form it checks both
 * the std::string wrapper and the appender. It reads the full and workbook forms back with
 * std::from_chars to confirm they give the same double, with the sign of zero checked for the
 * workbook form. NaN and infinities get their own checks, since their texts are fixed words rather
 * than digits.
 */
#include "support/formato_real.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace varn {
namespace {

TEST(FormatoReal, Completo) {
    struct Caso {
        double v;
        const char* texto;
    } casos[] = {
        {1.5, " 1.5000000000000000E+000"},
        {-222222.0, "-2.2222200000000000E+005"},
        {0.0, " 0.0000000000000000E+000"},
        {-0.0, " 0.0000000000000000E+000"},  // not below zero: blank sign
        {1.0000000298023224, " 1.0000000298023224E+000"},
        {0.1, " 1.0000000000000001E-001"},
        {1.0 / 3.0, " 3.3333333333333331E-001"},
        {9.99999999999999999e99, " 1.0000000000000000E+100"},  // rounding carries into the exponent
        {99999999999999999.0, " 1.0000000000000000E+017"},
        {-1.7976931348623157e308, "-1.7976931348623157E+308"},
        {4.9406564584124654e-324, " 4.9406564584124654E-324"},  // smallest denormal
        {2.2250738585072014e-308, " 2.2250738585072014E-308"},
        {44927.0, " 4.4927000000000000E+004"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(RealCompleto(c.v), c.texto) << c.texto;
        char buf[kLargoMaxRealCompleto];
        // The buffer is exactly kLargoMaxRealCompleto bytes, so this also checks that the appender
        // fills at most that many and needs no room for a terminating NUL.
        EXPECT_EQ(std::string(buf, EscribirRealCompleto(buf, c.v)), c.texto);
    }
}

TEST(FormatoReal, CompletoReleeElMismoDouble) {
    // Seventeen significant digits identify every double.
    for (double v : {0.1, 1.0 / 3.0, 123456.789e-300, 6.02214076e23, -5e-324, 1e308}) {
        const std::string t = RealCompleto(v);
        // Every finite value takes the full 24 characters, so the size check also catches a
        // missing blank sign or an exponent with fewer than three digits.
        ASSERT_EQ(t.size(), kLargoMaxRealCompleto) << t;
        double leido = 0.0;
        // Parsing starts after the sign character because std::from_chars accepts neither a
        // leading blank nor a '+'; the sign is reapplied by hand below.
        const auto r = std::from_chars(t.data() + 1, t.data() + t.size(), leido);
        ASSERT_EQ(r.ec, std::errc()) << t;
        EXPECT_EQ(t[0] == '-' ? -leido : leido, v) << t;
    }
}

TEST(FormatoReal, Corto) {
    struct Caso {
        double v;
        const char* texto;
    } casos[] = {
        {1.5, " 1.500000000E+00"},           {-150.0, "-1.500000000E+02"},
        {0.0, " 0.000000000E+00"},           {1.0 / 3.0, " 3.333333333E-01"},
        {9.99999999951, " 1.000000000E+01"},  // carry into the exponent
        {1e100, " 1.000000000E+100"},         // three exponent digits, not cut
        {-2.5e-300, "-2.500000000E-300"},
    };
    for (const auto& c : casos) EXPECT_EQ(RealCorto(c.v), c.texto) << c.texto;
}

TEST(FormatoReal, Instante) {
    struct Caso {
        double v;
        const char* texto;
    } casos[] = {
        {45000.25, "45000.25000000"},
        {44927.0, "44927.00000000"},
        {0.5, "    0.50000000"},
        {-1.0, "   -1.00000000"},
        {44927.0 + 1.0 / 144.0, "44927.00694444"},
        {123456789.125, "123456789.12500000"},  // wider than 14: written in full
    };
    for (const auto& c : casos) EXPECT_EQ(Instante(c.v), c.texto) << c.texto;
    // The largest finite magnitude has 309 integer digits; with the minus, the point and 8
    // decimals that is 319 characters, within kLargoMaxInstante.
    EXPECT_EQ(Instante(-std::numeric_limits<double>::max()).size(), 309u + 1 + 8 + 1);
}

TEST(FormatoReal, Minimo) {
    struct Caso {
        double v;
        const char* texto;
    } casos[] = {
        {0.1, "0.1"},
        {44927.5, "44927.5"},
        {-3.0, "-3"},
        {1e20, "1e+20"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
    };
    for (const auto& c : casos) EXPECT_EQ(RealMinimo(c.v), c.texto) << c.texto;
}

TEST(FormatoReal, Libro) {
    struct Caso {
        double v;
        const char* texto;
    } casos[] = {
        {0.25, "0.25"},
        {100000.0, "100000"},  // shortest would be "1e+05"
        {0.00001, "0.00001"},
        {1e-06, "1e-06"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000"},
        {1e16, "1e+16"},
        {-333333.0, "-333333"},
        {-0.0, "-0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-1.2345678901234568e-05, "-0.000012345678901234568"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(RealLibro(c.v), c.texto) << c.texto;
        const std::string t = RealLibro(c.v);
        // leido starts at 1.0, which no case uses, so a parse that wrote nothing fails the checks
        // below instead of passing by chance.
        double leido = 1.0;
        std::from_chars(t.data(), t.data() + t.size(), leido);
        // Checked apart from the equality because -0.0 == 0.0 holds; only signbit shows that "-0"
        // reads back negative.
        EXPECT_EQ(std::signbit(leido), std::signbit(c.v)) << c.texto;
        EXPECT_EQ(leido, c.v) << c.texto;
    }
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RealLibro(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(RealLibro(inf), "INF");
    EXPECT_EQ(RealLibro(-inf), "-INF");
}

TEST(FormatoReal, NoNumerosEInfinitos) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The workbook form is left out because it spells these values "NaN", "INF" and "-INF", as the
    // Libro test checks.
    for (auto f : {RealCompleto, RealCorto, RealMinimo}) {
        EXPECT_EQ(f(nan), "NAN");
        EXPECT_EQ(f(inf), "+INF");
        EXPECT_EQ(f(-inf), "-INF");
    }
    // The instant form right-aligns these words in 14 characters, the same as its numbers.
    EXPECT_EQ(Instante(nan), "           NAN");
    EXPECT_EQ(Instante(-inf), "          -INF");
}

}  // namespace
}  // namespace varn
