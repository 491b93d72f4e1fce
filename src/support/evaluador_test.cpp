/*
 * Tests text-to-real evaluation: EvaluarReal, which throws ErrorConversion, IntentarEvaluarReal,
 * which reports failure by its return value, and the TMathParser they are compared against. Values
 * must match within a relative tolerance of 1e-12, and plain numbers must match exactly. Failures
 * must carry one of two fixed messages: one for floating-point overflow and one for every other
 * failure. The parser must also set the expected syntax code and math flag. The decimal-separator
 * test changes the process conventions and restores them before it ends.
 */
#include "support/evaluador.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/convenciones.h"
#include "support/errores.h"

namespace varn {
namespace {

// Pins precedence and association: unary minus after an operator (2*-3), right-associative ^
// (2^3^2 is 2^9 = 512), ROUND sending halves to the even neighbour, and function names in any
// letter case.
TEST(Evaluador, Valores) {
    struct Caso {
        const char* texto;
        double esperado;
    } casos[] = {
        {"12.5", 12.5},
        {".5", 0.5},
        {"2.5E-001", 0.25},
        {"1e3", 1000.0},
        {"1.", 1.0},
        {"-2", -2.0},
        {"2*-3", -6.0},
        {"2^-1", 0.5},
        {"2^3^2", 512.0},
        {"2^0.5*2", 2.8284271247461903},
        {"(1+2)^3", 27.0},
        {"SQRT(2)/2", 0.7071067811865476},
        {"1-2-3", -4.0},  // left-associative
        {"8/4/2", 1.0},
        {"1+2*3", 7.0},
        {"-(2+3)*2", -10.0},
        {"-SQR(3)", -9.0},
        {"ROUND(2.5)", 2.0},
        {"ROUND(3.5)", 4.0},
        {"ROUND(-3.5)", -4.0},
        {"ROUND(-2.5)", -2.0},
        {"TRUNC(-3.7)", -3.0},
        {"abs(-4)", 4.0},
        {"Ln(EXP(1))", 1.0},
        {"atan(1)*4", 3.141592653589793},
        {"cos(0)+sin(0)", 1.0},
        {"SQR(1e150)", 1e300},
        {"   7  ", 7.0},
        {"1E-400", 0.0},  // underflow reads as 0
        {"4.9406564584124654E-324", 4.9406564584124654E-324},
        {"0000000000000000000000000000000000000000000000000000000000000000000012.5", 12.5},
    };
    for (const auto& c : casos) {
        double v = 0.0;
        ASSERT_NO_THROW(v = EvaluarReal(c.texto)) << c.texto;
        // The tolerance is relative with a floor: for 512 it is 5.12e-10, while for 0.25 it stays
        // at 1e-12.
        EXPECT_NEAR(v, c.esperado, 1e-12 * std::fmax(1.0, std::fabs(c.esperado))) << c.texto;
    }
    // Plain numbers are exact, not merely close.
    EXPECT_EQ(EvaluarReal("0.1"), 0.1);
    EXPECT_EQ(EvaluarReal("-1.2345678901234567E+300"), -1.2345678901234567E+300);
    EXPECT_EQ(EvaluarReal("2.2250738585072014E-308"), 2.2250738585072014E-308);
}

// Each text must throw the general message, never the overflow one: LN(0), 0^2, large ROUND and
// COS arguments, and a comma while the point is the separator all land here.
TEST(Evaluador, FallosConElMensajeDelSistema) {
    const char* fallos[] = {
        "",
        ".",
        "1.2.3",
        "2E",
        "1E+",
        "1E12345",
        "+5",
        "--5",
        "-+5",
        "2 3",
        "(1",
        "1)",
        "()",
        "SQR 4",
        "SQRT",
        "FOO(1)",
        "x",
        "1!",
        "!",
        "1+!",
        "SQRTT(4)",
        "SQ(4)",
        "2*PI",
        "1/0",
        "LN(0)",
        "LN(-1)",
        "SQRT(-1)",
        "0^2",
        "-2^2",
        "ROUND(2e9)",
        "TRUNC(-1.5e9)",
        "SQR(2e246)",
        "COS(1e19)",
        "SIN(-1e19)",
        "EXP(11357)",
        "2^20000",
        "0.5^-20000",
        "1\t",
        "\t1",
        "1,5",
        "1E400",
    };
    for (const char* t : fallos) {
        try {
            EvaluarReal(t);
            ADD_FAILURE() << "no falló: " << t;
        } catch (const ErrorConversion& e) {
            // The text is quoted with its TAB written as \t.
            std::string citado;
            for (const char* c = t; *c; ++c)
                citado += *c == '\t' ? std::string("\\t") : std::string(1, *c);
            EXPECT_EQ(e.what(), "Error: no se puede evaluar \"" + citado + "\" a un número real")
                << t;
        }
    }
}

// Results beyond the double range, whether from ^, EXP, *, +, / or a negated power, throw the
// overflow message, which quotes the text without escaping.
TEST(Evaluador, DesbordamientoFallaConSuPropioMensaje) {
    for (const char* t : {"10^400", "EXP(800)", "1e300*1e300", "SQR(1e200)", "1e308+1e308",
                          "1e308/1e-10", "-(10^400)+1"}) {
        try {
            EvaluarReal(t);
            ADD_FAILURE() << "no falló: " << t;
        } catch (const ErrorConversion& e) {
            EXPECT_EQ(e.what(), "Error: desbordamiento de punto flotante al evaluar \"" +
                                    std::string(t) + "\"")
                << t;
        }
    }
}

// Reads the parser's indicators directly, where 0 with false means success; "2E" sets both a
// syntax code and the math flag, while "!" and "1/0" set only the flag.
TEST(Evaluador, CodigosDeError) {
    struct Caso {
        const char* texto;
        int sintaxis;
        bool matematico;
    } casos[] = {
        {"1", 0, false},
        {"", TMathParser::kOperandoEsperado, false},
        {"+5", TMathParser::kOperandoEsperado, false},
        {"--5", TMathParser::kOperandoEsperado, false},
        {"2 3", TMathParser::kOperadorEsperado, false},
        {"1)", TMathParser::kOperadorEsperado, false},
        {"SQR 4", TMathParser::kParentesisEsperado, false},
        {"(1", TMathParser::kOperadorOCierre, false},
        {"ABS(1", TMathParser::kOperadorOCierre, false},
        {"2E", TMathParser::kNumeroInvalido, true},
        {"!", 0, true},
        {"1/0", 0, true},
    };
    TMathParser p;  // one parser reused: every parse starts clean
    for (const auto& c : casos) {
        p.FijarTexto(c.texto);
        p.Analizar();
        EXPECT_EQ(p.ErrorSintaxis(), c.sintaxis) << c.texto;
        EXPECT_EQ(p.ErrorMatematico(), c.matematico) << c.texto;
        // Fallo is set exactly when either indicator is set, and a failed parse leaves Valor at
        // 0.0.
        EXPECT_EQ(p.Fallo(), c.sintaxis != 0 || c.matematico) << c.texto;
        if (p.Fallo()) {
            EXPECT_EQ(p.Valor(), 0.0) << c.texto;
        }
    }
}

// With the separator set to a comma, commas read as the decimal point and the point stops parsing;
// a SeccionFormatoEstandar scope brings the point back only until its closing brace.
TEST(Evaluador, SeparadorDecimalDelProceso) {
    TConvenciones c = ConvencionesActuales();
    const TConvenciones antes = c;
    c.separadorDecimal = ',';
    FijarConvenciones(c);
    EXPECT_EQ(EvaluarReal("1,5"), 1.5);
    EXPECT_EQ(EvaluarReal(",25E+1"), 2.5);
    EXPECT_EQ(EvaluarReal("-1,5*2"), -3.0);
    EXPECT_EQ(EvaluarReal(std::string(80, '0') + "3,25"), 3.25);  // longer than the stack buffer
    EXPECT_THROW(EvaluarReal("1,5,3"), ErrorConversion);
    double v = 0;
    EXPECT_FALSE(IntentarEvaluarReal("1.5", v));
    {
        SeccionFormatoEstandar seccion;
        EXPECT_EQ(EvaluarReal("1.5"), 1.5);
        EXPECT_FALSE(IntentarEvaluarReal("1,5", v));
    }
    FijarConvenciones(antes);
}

std::string Anidado(int niveles, const std::string& dentro) {
    return std::string(static_cast<size_t>(niveles), '(') + dentro +
           std::string(static_cast<size_t>(niveles), ')');
}

// The bottom entry, the open parentheses, the inner expression and one ")"
// must fit in the fifteen entries of the parse stack.
TEST(Evaluador, ProfundidadDeLaPila) {
    // Twelve levels around a bare number, or eleven around -1*2, are the deepest nestings that
    // still fit.
    EXPECT_EQ(EvaluarReal(Anidado(12, "1")), 1.0);
    EXPECT_EQ(EvaluarReal(Anidado(11, "-1*2")), -2.0);
    // One level more, or an operator at the innermost level, must report kPilaLlena, and
    // EvaluarReal must throw for the same text.
    for (const std::string& t : {Anidado(13, "1"), Anidado(12, "1+2"), Anidado(40, "1")}) {
        TMathParser p;
        p.FijarTexto(t);
        p.Analizar();
        EXPECT_TRUE(p.Fallo()) << t;
        EXPECT_EQ(p.ErrorSintaxis(), TMathParser::kPilaLlena) << t;
        EXPECT_THROW(EvaluarReal(t), ErrorConversion) << t;
    }
}

// Plain numbers take a shortcut around the parser; it must agree with the
// full parse on values and on failures.
TEST(Evaluador, AtajoDeNumerosIgualAlAnalisisCompleto) {
    // Valid and invalid texts alike: both routes must agree on success, and on success also on the
    // value and its sign bit, so a zero keeps the same sign either way.
    for (const char* t : {"0",
                          "-0",
                          "12.5",
                          " -12.5 ",
                          "- 3",
                          ".5",
                          "-.5",
                          "1.",
                          "2.5E-001",
                          "1e+3",
                          "7E0001",
                          "1E12345",
                          "1E400",
                          "-1E-400",
                          "2E",
                          "1.2.3",
                          ".",
                          "-",
                          "- -1",
                          "1 2",
                          "1e5x",
                          "00012",
                          "9007199254740993",
                          "1.7976931348623157e308",
                          "4.9406564584124654E-324"}) {
        TMathParser p;
        p.FijarTexto(t);
        p.Analizar();
        double v = 0.0;
        const bool ok = IntentarEvaluarReal(t, v);
        EXPECT_EQ(ok, !p.Fallo()) << t;
        if (ok) {
            EXPECT_EQ(v, p.Valor()) << t;
            EXPECT_EQ(std::signbit(v), std::signbit(p.Valor())) << t;
        }
    }
}

// A failed attempt, whether by syntax or by overflow, returns false and leaves v untouched at -1.
TEST(Evaluador, IntentarNoLanza) {
    double v = -1;
    EXPECT_TRUE(IntentarEvaluarReal("2*3", v));
    EXPECT_EQ(v, 6.0);
    v = -1;
    EXPECT_FALSE(IntentarEvaluarReal("2*", v));
    EXPECT_FALSE(IntentarEvaluarReal("10^400", v));
    EXPECT_EQ(v, -1);
}

}  // namespace
}  // namespace varn
