// Text forms of reals written to series files and workbooks. All forms are
// built from std::to_chars (correctly rounded), never from the C locale, and
// always use '.' as decimal point.
//
//   full form    " 1.5000000000000000E+000"  sign (blank for a value >= 0,
//                including -0.0; '-' below 0), one digit, '.', 16 digits,
//                'E', exponent sign, 3 exponent digits (24 characters)
//   short form   " 1.500000000E+00"  same shape, 9 digits after the point and
//                at least 2 exponent digits (3 when the exponent needs them)
//   instant form "45000.25000000"  fixed point with 8 decimals, right-aligned
//                in 14 characters; wider values are written in full
//   shortest     "0.1", "1e+20"  the shortest text that reads back to the
//                same double, fixed or scientific notation, whichever is
//                shorter (fixed on a tie); .ods number cells
//   workbook     "100000", "0.00001", "1e-07"  the shortest digits again, in
//                fixed notation whenever the decimal exponent is between -5
//                and 15, scientific otherwise; .xlsx number cells and the
//                text a workbook's number reads back as
// NaN and infinities are written as "NAN", "+INF" and "-INF" in every form
// (right-aligned in 14 characters in the instant form), except the workbook
// form, which writes XML Schema's "NaN", "INF" and "-INF".
//
// The Escribir* appenders write at `destino`, which must have room for the
// form's maximum length below, and return the end pointer (no terminating
// NUL). They never allocate. The std::string versions are conveniences.
// Everything here is pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace varn {

constexpr size_t kLargoMaxRealCompleto = 24;
constexpr size_t kLargoMaxRealCorto = 17;
constexpr size_t kLargoMaxInstante = 330;
constexpr size_t kLargoMaxRealMinimo = 32;
constexpr size_t kLargoMaxRealLibro = 32;

// " 1.5000000000000000E+000"
char* EscribirRealCompleto(char* destino, double v);
// " 1.500000000E+00"
char* EscribirRealCorto(char* destino, double v);
// "44927.00000000"
char* EscribirInstante(char* destino, double v);
// "0.1"
char* EscribirRealMinimo(char* destino, double v);
// "100000"
char* EscribirRealLibro(char* destino, double v);

std::string RealCompleto(double v);
std::string RealCorto(double v);
std::string Instante(double v);
std::string RealMinimo(double v);
std::string RealLibro(double v);

}  // namespace varn
