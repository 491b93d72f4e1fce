/*
 * Evaluates arithmetic text to a double with a hand-coded LR parser. Explorar turns the text into
 * one lookahead token at a time. Analizar runs the state table over pila_. Desplazar pushes the
 * lookahead under a new state and scans the next token, while Reducir pops a production's right
 * side, computes its value and pushes the goto state that the entry left on top selects. A math
 * error only sets a flag and lets the parse go on; a syntax error, an overflow or a '!' operand
 * ends the loop. EvaluarReal and IntentarEvaluarReal try the plain-number reader first and build a
 * parser only when that reader declines.
 */
#include "support/evaluador.h"

#include <cassert>
#include <cmath>
#include <string>

#include "support/convenciones.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/numero_evaluador.h"
#include "support/texto_ascii.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

// Token kinds returned by the scanner.
enum Token : int {
    kMas = 0,
    kMenos = 1,
    kPor = 2,
    kEntre = 3,
    kElevado = 4,
    kAbre = 5,
    kCierra = 6,
    kNumero = 7,
    kFuncion = 8,
    kFin = 9,
    // Returned for a character the scanner cannot use and for an unknown name; posicion_ is not
    // advanced and largoToken_ stays 0.
    kInvalido = 10,
    // Returned for a '!' in the text (without advancing) and for a number text that LeerNumero
    // cannot convert; where an operand is due, Analizar treats it as a math error and stops.
    kExclamacion = 11,
};

// Built-in functions; code 0 means "no function".
enum Funcion : uint8_t { kAbs = 1, kAtan, kCos, kExp, kLn, kRound, kSin, kSqrt, kSqr, kTrunc };

// Pairs an upper-case function name with its code.
struct NombreFuncion {
    std::string_view nombre;
    Funcion codigo;
};
// Explorar compares the whole upper-cased identifier with each name, so "sqrt" matches kSqrt and
// never kSqr, and "SQRT2" matches nothing.
constexpr NombreFuncion kFunciones[] = {
    {"ABS", kAbs},     {"ATAN", kAtan}, {"COS", kCos},   {"EXP", kExp}, {"LN", kLn},
    {"ROUND", kRound}, {"SIN", kSin},   {"SQRT", kSqrt}, {"SQR", kSqr}, {"TRUNC", kTrunc},
};

// Math limits of the evaluator.
constexpr double kLimiteExponente = 11356.0;
// COS and SIN treat an argument with |x| above this as a math error.
constexpr double kLimiteTrig = 9e18;
// ROUND and TRUNC treat |x| above this as a math error.
constexpr double kLimiteEntero = 1e9;
// SQR treats |x| above this as a math error; below it x*x can still leave the double range, e.g.
// SQR(1e200) = 1e400 gives infinity, which Reducir reports as an overflow.
constexpr double kLimiteCuadrado = 1e246;

}  // namespace

// Scans one token starting at posicion_ and leaves posicion_ after it, with largoToken_ as its
// length so that Analizar can step back over it. Number and function tokens also fill token_,
// which Desplazar then pushes whole.
int TMathParser::Explorar() {
    const size_t n = texto_.size();
    while (posicion_ < n && texto_[posicion_] == ' ') ++posicion_;
    // A token that does not advance (end, '!', invalid) therefore reports length 0.
    largoToken_ = 0;
    if (posicion_ >= n) return kFin;
    const char ch = Mayuscula(texto_[posicion_]);
    if (ch == '!') return kExclamacion;

    // A number may also start with the decimal separator fixed at the start of Analizar.
    if (EsDigito(ch) || ch == separadorDecimal_) {
        size_t fin = posicion_;
        double valor = 0.0;
        switch (detalle::LeerNumero(texto_, posicion_, separadorDecimal_, fin, valor)) {
            case detalle::LecturaNumero::kSoloSeparador:
                return kInvalido;
            // errorSintaxis_ is set as well, so the loop in Analizar ends as soon as this token
            // has been scanned, whatever state is waiting for it.
            case detalle::LecturaNumero::kInconvertible:
                errorMatematico_ = true;
                errorSintaxis_ = kNumeroInvalido;
                ++posicion_;
                largoToken_ = 1;
                return kExclamacion;
            case detalle::LecturaNumero::kValido:
                break;
        }
        token_.valor = valor;
        // Clears a function code left by an earlier function token, since token_ is pushed whole.
        token_.funcion = 0;
        largoToken_ = fin - posicion_;
        posicion_ = fin;
        return kNumero;
    }

    if (!EsLetra(ch)) {
        int tipo;
        switch (ch) {
            case '(':
                tipo = kAbre;
                break;
            case ')':
                tipo = kCierra;
                break;
            case '*':
                tipo = kPor;
                break;
            case '+':
                tipo = kMas;
                break;
            case '-':
                tipo = kMenos;
                break;
            case '/':
                tipo = kEntre;
                break;
            case '^':
                tipo = kElevado;
                break;
            default:
                return kInvalido;
        }
        ++posicion_;
        largoToken_ = 1;
        return tipo;
    }

    // An identifier runs over letters, digits and '_', so "SIN2" is one name and not SIN followed
    // by 2.
    size_t i = posicion_;
    while (i < n && (EsLetra(texto_[i]) || EsDigito(texto_[i]) || texto_[i] == '_')) ++i;
    const size_t largo = i - posicion_;
    char nombre[5];
    // Only names of up to five characters are compared; a longer one cannot equal a table name
    // (ROUND and TRUNC, the longest, have five) and falls through to kInvalido.
    if (largo <= sizeof nombre) {
        for (size_t k = 0; k < largo; ++k) nombre[k] = Mayuscula(texto_[posicion_ + k]);
        const std::string_view id(nombre, largo);
        for (const auto& f : kFunciones) {
            if (f.nombre == id) {
                token_.funcion = f.codigo;
                token_.valor = 0.0;
                largoToken_ = largo;
                posicion_ = i;
                return kFuncion;
            }
        }
    }
    // Not a function name: there is no variable resolver, so it is invalid.
    return kInvalido;
}

// Pushes token_ (the lookahead) under state `estado` and scans the next lookahead. Entries 1 to 15
// are usable. With the stack full, it only sets kPilaLlena, which ends the parse without scanning
// further. Each '(' and each operator waiting for its right operand holds an entry, so deeply
// nested text fills the stack.
void TMathParser::Desplazar(uint8_t estado) {
    if (tope_ >= kProfundidadPila) {
        errorSintaxis_ = kPilaLlena;
        return;
    }
    token_.estado = estado;
    pila_[++tope_] = token_;
    tokenActual_ = Explorar();
}

// Computes a^b as exp(b·ln a), so the base must be positive: 0^2 and (-2)^2 are math errors. A
// b·ln a beyond ±11356 is a math error. Below that bound exp can still return infinity, which
// Reducir reports as an overflow: for 10^400, ln 10·400 ≈ 921 gives infinity.
double TMathParser::Potencia(double a, double b) {
    if (a <= 0.0) {
        errorMatematico_ = true;
        return 0.0;
    }
    const double exponente = std::log(a) * b;
    if (exponente < -kLimiteExponente || exponente > kLimiteExponente) {
        errorMatematico_ = true;
        return 0.0;
    }
    return std::exp(exponente);
}

// An argument outside a function's domain or limit sets errorMatematico_ and yields 0 without
// stopping the parse, so the rest of the text is still checked for syntax. An unknown code is also
// a math error.
double TMathParser::AplicarFuncion(uint8_t funcion, double x) {
    auto fuera = [this]() {
        errorMatematico_ = true;
        return 0.0;
    };
    switch (funcion) {
        case kAbs:
            return std::fabs(x);
        case kAtan:
            return std::atan(x);
        case kCos:
            return std::fabs(x) > kLimiteTrig ? fuera() : std::cos(x);
        case kSin:
            return std::fabs(x) > kLimiteTrig ? fuera() : std::sin(x);
        case kExp:
            // EXP(800) passes this check and overflows to infinity, which is reported as an
            // overflow; EXP(12000) is a math error.
            return std::fabs(x) > kLimiteExponente ? fuera() : std::exp(x);
        case kLn:
            return x <= 0.0 ? fuera() : std::log(x);
        case kRound:
            return std::fabs(x) > kLimiteEntero ? fuera() : RedondearPar(x);
        case kSqrt:
            return x < 0.0 ? fuera() : std::sqrt(x);
        case kSqr:
            return std::fabs(x) > kLimiteCuadrado ? fuera() : x * x;
        case kTrunc:
            return std::fabs(x) > kLimiteEntero ? fuera() : std::trunc(x);
        default:
            return fuera();
    }
}

// Applies production `produccion` to the top of the stack. It computes the left side's value from
// the entries to be popped, pops `largo` of them, and pushes the goto state that the newly
// uncovered state selects.
void TMathParser::Reducir(int produccion) {
    // Non-terminals of the goto table.
    enum { kE, kT, kF, kS, kU, kV } simbolo;
    int largo;
    double v;
    // Value of the rightmost symbol. In E -> E + T the left operand sits two entries down, past
    // the operator.
    const double arriba = pila_[tope_].valor;
    switch (produccion) {
        case 1:
            v = pila_[tope_ - 2].valor + arriba;
            largo = 3;
            simbolo = kE;
            break;
        case 2:
            v = pila_[tope_ - 2].valor - arriba;
            largo = 3;
            simbolo = kE;
            break;
        case 3:
            v = arriba;
            largo = 1;
            simbolo = kE;
            break;
        case 4:
            v = pila_[tope_ - 2].valor * arriba;
            largo = 3;
            simbolo = kT;
            break;
        case 5:
            // Division by zero yields 0 and a math error; the parse goes on.
            if (arriba == 0.0) {
                errorMatematico_ = true;
                v = 0.0;
            } else {
                v = pila_[tope_ - 2].valor / arriba;
            }
            largo = 3;
            simbolo = kT;
            break;
        case 6:
            v = arriba;
            largo = 1;
            simbolo = kT;
            break;
        case 7:
            v = Potencia(pila_[tope_ - 2].valor, arriba);
            largo = 3;
            simbolo = kF;
            break;
        case 8:
            v = arriba;
            largo = 1;
            simbolo = kF;
            break;
        case 9:
            v = -arriba;
            largo = 2;
            simbolo = kS;
            break;
        case 10:
            v = arriba;
            largo = 1;
            simbolo = kS;
            break;
        case 12:
            v = arriba;
            largo = 1;
            simbolo = kU;
            break;
        case 14:
            // For ( E ) the value is the E in the middle, one entry below the ')'.
            v = pila_[tope_ - 1].valor;
            largo = 3;
            simbolo = kV;
            break;
        case 15:
            v = arriba;
            largo = 1;
            simbolo = kV;
            break;
        case 16:
            // For function ( E ) the code is on the name entry three below the ')', and the
            // argument is one below it.
            v = AplicarFuncion(pila_[tope_ - 3].funcion, pila_[tope_ - 1].valor);
            largo = 4;
            simbolo = kV;
            break;
        default:
            assert(false && "production not in the grammar");
            errorSintaxis_ = kOperadorEsperado;
            return;
    }
    if (std::isinf(v)) {
        // The operands are finite (the parse stops at the first overflow), so
        // an infinite result is an overflow of the double range.
        desbordamiento_ = true;
        // The stack is left as it is, and the loop in Analizar ends at its next check.
        detenido_ = true;
        return;
    }
    // After the pop, the uncovered state tells which operand slot the new symbol fills: a T over
    // state 12 (after E +) goes to 21, and over state 13 (after E -) to 22.
    tope_ -= largo;
    assert(tope_ >= 1);
    const int t = pila_[tope_].estado;
    // States 0, 9 and 20 are the start, after '(' and after a function's '('; 12 to 16 follow + -
    // * / ^.
    const bool comun = t == 0 || t == 9 || t == 20;       // start of an E
    const bool operando = comun || (t >= 12 && t <= 16);  // start of an S
    int nuevo = -1;
    switch (simbolo) {
        case kE:
            nuevo = t == 0 ? 1 : t == 9 ? 19 : t == 20 ? 28 : -1;
            break;
        case kT:
            nuevo = comun ? 2 : t == 12 ? 21 : t == 13 ? 22 : -1;
            break;
        case kF:
            nuevo = (comun || t == 12 || t == 13) ? 3
                    : t == 14                     ? 23
                    : t == 15                     ? 24
                    : t == 16                     ? 25
                                                  : -1;
            break;
        case kS:
            nuevo = operando ? 4 : -1;
            break;
        case kU:
            // A U over state 5 (after a unary minus) goes to 17, where S -> - U is reduced;
            // elsewhere it becomes an S through state 6.
            nuevo = operando ? 6 : t == 5 ? 17 : -1;
            break;
        case kV:
            nuevo = (operando || t == 5) ? 8 : -1;
            break;
    }
    if (nuevo < 0) {
        assert(false && "missing goto entry");
        errorSintaxis_ = kOperadorEsperado;
        return;
    }
    Entrada e;
    // The new entry has function code 0, so a reduced symbol is never taken for a function name.
    e.estado = static_cast<uint8_t>(nuevo);
    e.valor = v;
    pila_[++tope_] = e;
}

// Resets every flag and the stack, so a parser can parse another text, and reads the calling
// thread's decimal separator once for the whole parse. pila_[1] is the bottom entry, with state 0.
// In "2^3^2", the second ^ is shifted before anything is reduced; at the end of the text F -> S ^
// F first reduces 3^2 = 9 and then 2^9 = 512, so the power groups to the right.
void TMathParser::Analizar() {
    posicion_ = 0;
    tope_ = 0;
    errorSintaxis_ = kSinError;
    errorMatematico_ = false;
    desbordamiento_ = false;
    aceptado_ = false;
    detenido_ = false;
    separadorDecimal_ = SeparadorDecimal();
    token_ = Entrada{};
    pila_[++tope_] = Entrada{};
    tokenActual_ = Explorar();

    // Moves posicion_ back to the start of the unexpected token, so the parse ends there; a token
    // that did not advance has length 0 and leaves it unchanged.
    auto retroceder = [this]() { posicion_ -= largoToken_; };
    while (!aceptado_ && !detenido_ && errorSintaxis_ == kSinError) {
        switch (pila_[tope_].estado) {
            // Operand states: a '-' here is a unary minus (state 5) and not an operator.
            case 0:
            case 9:
            case 12:
            case 13:
            case 14:
            case 15:
            case 16:
            case 20:
                switch (tokenActual_) {
                    case kNumero:
                        Desplazar(10);
                        break;
                    case kFuncion:
                        Desplazar(11);
                        break;
                    case kMenos:
                        Desplazar(5);
                        break;
                    case kAbre:
                        Desplazar(9);
                        break;
                    // A '!' or an unconvertible number where an operand is due is a math error,
                    // not a syntax error, and ends the parse.
                    case kExclamacion:
                        errorMatematico_ = true;
                        detenido_ = true;
                        break;
                    default:
                        errorSintaxis_ = kOperandoEsperado;
                        break;
                }
                break;
            // A complete top-level E; only the end of the text accepts it.
            case 1:
                switch (tokenActual_) {
                    case kFin:
                        aceptado_ = true;
                        break;
                    case kMas:
                        Desplazar(12);
                        break;
                    case kMenos:
                        Desplazar(13);
                        break;
                    default:
                        errorSintaxis_ = kOperadorEsperado;
                        retroceder();
                        break;
                }
                break;
            // A T is complete unless * or / follows; the lookahead is kept for the step after the
            // reduction.
            case 2:
                if (tokenActual_ == kPor)
                    Desplazar(14);
                else if (tokenActual_ == kEntre)
                    Desplazar(15);
                else
                    Reducir(3);
                break;
            case 3:
                Reducir(6);
                break;
            // ^ is shifted before F -> S would be reduced, which is what makes the power
            // right-associative.
            case 4:
                if (tokenActual_ == kElevado)
                    Desplazar(16);
                else
                    Reducir(8);
                break;
            // After a unary minus, another '-' falls to the default, so "--2" fails with
            // kOperandoEsperado.
            case 5:
                switch (tokenActual_) {
                    case kNumero:
                        Desplazar(10);
                        break;
                    case kFuncion:
                        Desplazar(11);
                        break;
                    case kAbre:
                        Desplazar(9);
                        break;
                    default:
                        errorSintaxis_ = kOperandoEsperado;
                        retroceder();
                        break;
                }
                break;
            case 6:
                Reducir(10);
                break;
            case 8:
                Reducir(12);
                break;
            case 10:
                Reducir(15);
                break;
            // A function name needs '(' next; since spaces are skipped, "SQRT 2" fails with
            // kParentesisEsperado.
            case 11:
                if (tokenActual_ == kAbre) {
                    Desplazar(20);
                } else {
                    errorSintaxis_ = kParentesisEsperado;
                    retroceder();
                }
                break;
            case 17:
                Reducir(9);
                break;
            // An E inside parentheses: 19 after a plain '(' and 28 after a function's '('. The ')'
            // leads to 27 or 29, where the matching production is reduced.
            case 19:
            case 28:
                switch (tokenActual_) {
                    case kMas:
                        Desplazar(12);
                        break;
                    case kMenos:
                        Desplazar(13);
                        break;
                    case kCierra:
                        Desplazar(pila_[tope_].estado == 19 ? 27 : 29);
                        break;
                    default:
                        errorSintaxis_ = kOperadorOCierre;
                        retroceder();
                        break;
                }
                break;
            // E + T (21) or E - T (22). A following * or / is shifted first, which makes them bind
            // tighter than + and -.
            case 21:
            case 22:
                if (tokenActual_ == kPor)
                    Desplazar(14);
                else if (tokenActual_ == kEntre)
                    Desplazar(15);
                else
                    Reducir(pila_[tope_].estado == 21 ? 1 : 2);
                break;
            case 23:
                Reducir(4);
                break;
            case 24:
                Reducir(5);
                break;
            case 25:
                Reducir(7);
                break;
            case 27:
                Reducir(14);
                break;
            case 29:
                Reducir(16);
                break;
            default:
                assert(false && "state not in the table");
                errorSintaxis_ = kOperadorEsperado;
                break;
        }
    }
    // An overflow also counts as a failure, so Valor() is 0 after it. On success the top entry
    // holds the accepted E.
    fallo_ = errorSintaxis_ != kSinError || errorMatematico_ || desbordamiento_;
    valor_ = fallo_ ? 0.0 : pila_[tope_].valor;
}

// The plain-number reader runs first, and the parser runs only when that reader declines; both use
// the calling thread's decimal separator.
bool IntentarEvaluarReal(std::string_view texto, double& valor) noexcept {
    if (detalle::NumeroSimple(texto, SeparadorDecimal(), valor)) return true;
    TMathParser p;
    p.FijarTexto(texto);
    p.Analizar();
    if (p.Fallo()) return false;
    valor = p.Valor();
    return true;
}

double EvaluarReal(std::string_view texto) {
    double valor = 0.0;
    if (detalle::NumeroSimple(texto, SeparadorDecimal(), valor)) return valor;
    TMathParser p;
    p.FijarTexto(texto);
    p.Analizar();
    // Checked before Fallo(), which is also true after an overflow, so an overflow gets its own
    // message.
    if (p.Desbordamiento()) {
        throw ErrorConversion("Error: desbordamiento de punto flotante al evaluar " + Citar(texto));
    }
    if (p.Fallo()) {
        throw ErrorConversion("Error: no se puede evaluar " + Citar(texto) + " a un número real");
    }
    return p.Valor();
}

}  // namespace varn
