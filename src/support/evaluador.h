// Arithmetic expression evaluator through which every real number read from a
// series text file passes.
//
// TMathParser is a table-driven shift-reduce parser with a fixed 15-entry parse
// stack, a hand-written scanner and ten built-in functions (ABS, ATAN, COS,
// EXP, LN, ROUND, SIN, SQRT, SQR, TRUNC, in any letter case). Grammar:
//   E -> E + T | E - T | T        T -> T * F | T / F | F
//   F -> S ^ F | S                S -> - U | U           U -> V
//   V -> ( E ) | number | function ( E )
// There is no unary plus, one unary minus only, and the power is
// right-associative with a positive base ("-2^2" fails, "2^3^2" is 512).
// Only the space is skipped between tokens; numbers use the process decimal
// separator (convenciones.h) and never the C locale.
//
// Domain and range violations (division by zero, non-positive power base,
// LN of x <= 0, ...) do not throw: they mark the parse failed. A result that
// overflows the double range stops the parse and is reported apart
// (Desbordamiento()), so EvaluarReal can say so.
//
// A parser holds no heap memory and is not shared between threads; EvaluarReal
// builds one on the stack per call and is safe to call from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace varn {

class TMathParser {
  public:
    // Syntax error codes (ErrorSintaxis()).
    static constexpr int kSinError = 0;
    static constexpr int kPilaLlena = 1;           // more than 15 stack entries
    static constexpr int kOperandoEsperado = 3;    // number, function, "-" or "(" expected
    static constexpr int kOperadorEsperado = 4;    // operator or end of text expected
    static constexpr int kParentesisEsperado = 5;  // "(" expected after a function name
    static constexpr int kOperadorOCierre = 6;     // operator or ")" expected
    static constexpr int kNumeroInvalido = 7;      // number text not convertible

    static constexpr int kProfundidadPila = 15;

    TMathParser() = default;
    virtual ~TMathParser() = default;

    // Sets the text of the next parse. The parser keeps a view: the text must
    // stay alive and unchanged until Analizar() returns.
    void FijarTexto(std::string_view texto) { texto_ = texto; }
    std::string_view Texto() const { return texto_; }

    // Parses the text from a clean state. Afterwards Fallo() tells whether it
    // failed (syntax error, math error or overflow) and Valor() holds the
    // result (0 when it failed). Never throws.
    void Analizar();

    bool Fallo() const { return fallo_; }
    double Valor() const { return valor_; }
    int ErrorSintaxis() const { return errorSintaxis_; }
    bool ErrorMatematico() const { return errorMatematico_; }
    // True when an operation or a function overflowed the double range inside
    // the evaluator's own limits (10^400, EXP(800)); the parse stopped there.
    bool Desbordamiento() const { return desbordamiento_; }

  private:
    struct Entrada {
        uint8_t estado = 0;
        uint8_t funcion = 0;  // function code for a function-name token
        double valor = 0.0;
    };

    int Explorar();
    void Desplazar(uint8_t estado);
    void Reducir(int produccion);
    double AplicarFuncion(uint8_t funcion, double x);
    double Potencia(double a, double b);

    std::string_view texto_;
    Entrada token_;                       // token being shifted / symbol reduced
    Entrada pila_[kProfundidadPila + 1];  // entry 1 is the bottom; 0 unused
    int tope_ = 0;
    int errorSintaxis_ = 0;
    bool errorMatematico_ = false;
    bool desbordamiento_ = false;
    bool aceptado_ = false;
    bool detenido_ = false;
    size_t largoToken_ = 0;
    size_t posicion_ = 0;  // 0-based index of the next character to scan
    int tokenActual_ = 0;
    char separadorDecimal_ = '.';
    bool fallo_ = false;
    double valor_ = 0.0;
};

// Evaluates `texto` as an arithmetic expression ("12.5", "-3", "2.5E-001",
// "SQRT(2)/2"). Throws ErrorConversion with
//   Error: no se puede evaluar "<texto>" a un número real
// when the text is not a valid expression or breaks a math limit, and
// ErrorConversion with
//   Error: desbordamiento de punto flotante al evaluar "<texto>"
// when the result overflows the double range. Allocates nothing unless it
// throws (or a number text under a decimal separator other than '.' is
// longer than 63 characters).
//   double v = EvaluarReal("(1+2)^3");  // 27
double EvaluarReal(std::string_view texto);

// Same evaluation without exceptions: true and `valor` set on success; false
// (valor untouched) on any failure.
bool IntentarEvaluarReal(std::string_view texto, double& valor) noexcept;

}  // namespace varn
