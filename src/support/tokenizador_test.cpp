/*
 * Tests the line tokenizer in its two forms: free functions that consume a std::string in place,
 * and LectorLinea, which walks its own copy of a line. The Palabras helper drives both side by
 * side, so each case checks that they return the same tokens and leave the same rest. Further
 * cases cover splitting up to a given separator, integer and real conversion with its
 * ErrorConversion failures, dropping of leading non-printable bytes and Recortar's trimming of
 * both ends.
 */
#include "support/tokenizador.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/errores.h"

namespace varn {
namespace {

// Every token SiguientePalabra yields until the line is empty, through both
// interfaces; they must agree token by token and on the rest of the line.
std::vector<std::string> Palabras(const std::string& texto) {
    std::vector<std::string> r;
    std::string linea = texto;
    LectorLinea lector(texto);
    // guarda caps the loop at 100 calls, so a tokenizer that stopped consuming the line fails the
    // test instead of hanging it.
    for (int guarda = 0; guarda < 100 && !linea.empty(); ++guarda) {
        r.push_back(SiguientePalabra(linea));
        EXPECT_EQ(lector.SiguientePalabra(), r.back()) << texto;
        EXPECT_EQ(lector.Resto(), linea) << texto;
    }
    // Once the string is used up, the reader must report itself empty too, so Vacio agrees with
    // the free functions.
    EXPECT_TRUE(lector.Vacio()) << texto;
    return r;
}

TEST(Tokenizador, SiguientePalabra) {
    using V = std::vector<std::string>;
    struct Caso {
        std::string linea;
        V palabras;
    } casos[] = {
        {"  12\t34;x", {"12", "34", "x"}},
        {",,,", {""}},
        {"", {}},
        {"a", {"a"}},
        {"a,", {"a"}},
        {"a,,b", {"a", "b"}},
        {"a\r\n", {"a", ""}},
        {"-1.5E+000 \t2", {"-1.5E+000", "2"}},
        {"x:y|z", {"x:y|z"}},  // only TAB LF CR blank , ; separate
    };
    // Each expectation is the whole token list. For ",,," and for the "\n" left after "a\r",
    // leading separators are skipped and the empty remainder comes back once as "", which ends the
    // line.
    for (const auto& c : casos) EXPECT_EQ(Palabras(c.linea), c.palabras) << c.linea;

    // One separator goes with the token; the next ones stay for the next call.
    std::string linea = "  12\t34;x";
    EXPECT_EQ(SiguientePalabra(linea), "12");
    EXPECT_EQ(linea, "34;x");
    linea = "a ,b";
    EXPECT_EQ(SiguientePalabra(linea), "a");
    EXPECT_EQ(linea, ",b");
}

// The token is trimmed of blanks and CR LF and the separator itself is dropped. The rest starts
// right after the first occurrence of the separator. With no occurrence, or an empty separator,
// the whole trimmed line is the token and the rest is empty.
TEST(Tokenizador, SiguientePalabraHasta) {
    struct Caso {
        std::string linea, separador, palabra, resto;
    } casos[] = {
        {"VERSION 3 // texto", "//", "VERSION 3", " texto"},
        {"  sin separador \r\n", "//", "sin separador", ""},
        {"\ta\t;\tb\t\r\n", ";", "a", "\tb"},  // the rest keeps its blanks, not its tail
        {"a//b//c", "//", "a", "b//c"},
        {"abc", "", "abc", ""},
        {"", ";", "", ""},
    };
    for (const auto& c : casos) {
        std::string linea = c.linea;
        EXPECT_EQ(SiguientePalabraHasta(linea, c.separador), c.palabra) << c.linea;
        EXPECT_EQ(linea, c.resto) << c.linea;
        // The reader is built from the original line, not the consumed copy, so it repeats the
        // same split on its own.
        LectorLinea lector(c.linea);
        EXPECT_EQ(lector.SiguientePalabraHasta(c.separador), c.palabra) << c.linea;
        EXPECT_EQ(lector.Resto(), c.resto) << c.linea;
    }
}

// SiguienteReal evaluates its token: 2.5E-001 gives 0.25 and "(1+2)^3" gives 27. The comma after
// it leaves as its separator, so the last token is "0x", which SiguienteEntero rejects.
TEST(Tokenizador, Numeros) {
    std::string linea = " 7;-12\t2.5E-001 (1+2)^3, 0x";
    EXPECT_EQ(SiguienteEntero(linea), 7);
    EXPECT_EQ(SiguienteEntero(linea), -12);
    EXPECT_EQ(SiguienteReal(linea), 0.25);
    EXPECT_EQ(SiguienteReal(linea), 27.0);
    EXPECT_THROW(SiguienteEntero(linea), ErrorConversion);
    EXPECT_EQ(linea, "");  // the bad token left the line before failing

    // The reader's numeric calls take an optional separator: SiguienteEntero("|") converts the
    // trimmed text " 42 " before the next "|", and the final SiguienteReal() reads to the end of
    // the line.
    LectorLinea lector("n = 42 | v = 1.5 | w = 2.0");
    EXPECT_EQ(lector.SiguientePalabraHasta("="), "n");
    EXPECT_EQ(lector.SiguienteEntero("|"), 42);
    EXPECT_EQ(lector.SiguientePalabraHasta("="), "v");
    EXPECT_EQ(lector.SiguienteReal("|"), 1.5);
    EXPECT_EQ(lector.SiguientePalabraHasta("="), "w");
    EXPECT_EQ(lector.SiguienteReal(), 2.0);
}

TEST(Tokenizador, ErroresDeConversion) {
    std::string linea = "1.5x 3";
    try {
        SiguienteReal(linea);
        ADD_FAILURE() << "no falló";
    } catch (const ErrorConversion& e) {
        // The message quotes the whole failing token, not just the bad character.
        EXPECT_STREQ(e.what(), "Error: no se puede evaluar \"1.5x\" a un número real");
    }
    EXPECT_EQ(linea, "3");

    // A missing token is empty text, which no numeric conversion accepts.
    std::string vacia = " ; ";
    EXPECT_THROW(SiguienteReal(vacia), ErrorConversion);
    vacia = "";
    EXPECT_THROW(SiguienteEntero(vacia), ErrorConversion);
    // "1.0" is a valid real but not an integer text, so the reader's SiguienteEntero throws.
    LectorLinea lector("1.0");
    EXPECT_THROW(lector.SiguienteEntero(), ErrorConversion);
}

// Leading control bytes and bytes from 0x7F up are dropped until the first printable character, a
// blank included; later ones, like the trailing \x01, stay.
TEST(Tokenizador, QuitarNoImprimiblesIniciales) {
    struct Caso {
        std::string linea, resto;
    } casos[] = {
        {"\xEF\xBB\xBFVERSION", "VERSION"},
        {"\x01\x7F\x80 x\x01", " x\x01"},
        {"\t\r\n", ""},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& c : casos) {
        std::string linea = c.linea;
        QuitarNoImprimiblesIniciales(linea);
        EXPECT_EQ(linea, c.resto);
        LectorLinea lector(c.linea);
        lector.QuitarNoImprimiblesIniciales();
        EXPECT_EQ(lector.Resto(), c.resto);
    }
}

// Blanks and control bytes go from both ends, but bytes from 0x80 up are kept, so UTF-8 text such
// as "año" and a lone \xA0 come through unchanged.
TEST(Tokenizador, RecortarConservaBytesAltos) {
    EXPECT_EQ(Recortar(" \t\x01 año \r\n"), "año");
    EXPECT_EQ(Recortar("\xA0x\xA0"), "\xA0x\xA0");
    EXPECT_EQ(Recortar("   "), "");
}

}  // namespace
}  // namespace varn
