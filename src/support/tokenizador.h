// Line tokenizer of the system's text formats (series files, parameters file).
//
// Two equivalent interfaces:
//  - LectorLinea, a cursor over a std::string_view: each call takes a value
//    off the front by moving the cursor, without copying or allocating. Use
//    it where every token of long lines is read (the series reader). The
//    viewed text must outlive the reader; returned views point into it.
//  - Free functions over a std::string& line: what they return is removed
//    from the line (each call shifts the rest of the line, O(length)).
// Both follow the same rules:
//  - Separators of SiguientePalabra: TAB, LF, CR, blank, ',' and ';' exactly.
//  - "Trim" removes leading and trailing bytes 0..32 (blanks and control
//    characters); bytes 127..255 are kept.
//  - A missing token is empty text; only numeric conversions fail:
//    integers with ErrorConversion ("\"x\" no es un valor entero válido",
//    as TextoAEntero), reals with ErrorConversion
//    ("Error: no se puede evaluar \"x\" a un número real", from EvaluarReal).
// Reals are arithmetic expressions evaluated with EvaluarReal under the
// process decimal separator (convenciones.h).
// No state is shared: safe from any thread on distinct lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn {

// True for TAB, LF, CR, blank, ',' and ';'.
constexpr bool EsSeparadorPalabra(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

// `s` without leading and trailing bytes 0..32.
std::string_view Recortar(std::string_view s);

class LectorLinea {
  public:
    explicit LectorLinea(std::string_view linea) : resto_(linea) {}

    // Skips separators, returns the token up to the next separator (or the
    // end) and drops that one separator; separators after it stay for the
    // next call. Returns empty text (and leaves nothing) when only
    // separators remain.
    //   LectorLinea l("  12\t34;x"); l.SiguientePalabra();  // "12", rest "34;x"
    std::string_view SiguientePalabra();

    // Trims the rest, then returns the trimmed text before the first
    // occurrence of `separador` and keeps only what follows it (not trimmed).
    // Without an occurrence (or with an empty separador) returns the whole
    // trimmed rest and leaves nothing.
    //   LectorLinea l("VERSION 3 // texto"); l.SiguientePalabraHasta("//");
    //   // "VERSION 3", rest " texto"
    std::string_view SiguientePalabraHasta(std::string_view separador);

    // The next token (SiguientePalabra, or SiguientePalabraHasta when a
    // separador is given) as a strict decimal int32. Throws ErrorConversion.
    int32_t SiguienteEntero();
    int32_t SiguienteEntero(std::string_view separador);

    // The next token evaluated with EvaluarReal. Throws ErrorConversion.
    double SiguienteReal();
    double SiguienteReal(std::string_view separador);

    // Drops every leading byte below 32 or above 126 (a byte-order mark,
    // stray control bytes).
    void QuitarNoImprimiblesIniciales();

    // What is left of the line.
    std::string_view Resto() const { return resto_; }
    bool Vacio() const { return resto_.empty(); }

  private:
    std::string_view resto_;
};

// The same operations over an in/out line (see LectorLinea for the rules).
std::string SiguientePalabra(std::string& linea);
std::string SiguientePalabraHasta(std::string& linea, std::string_view separador);
int32_t SiguienteEntero(std::string& linea);
int32_t SiguienteEntero(std::string& linea, std::string_view separador);
double SiguienteReal(std::string& linea);
double SiguienteReal(std::string& linea, std::string_view separador);
void QuitarNoImprimiblesIniciales(std::string& linea);

}  // namespace varn
