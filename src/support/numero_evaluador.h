// Number texts of the expression evaluator: the scanner's number rule and a
// shortcut for texts that are one plain number. Internal to the evaluator
// (evaluador.cpp); no locale is consulted and nothing is allocated unless a
// number text is longer than 63 characters. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace varn::detalle {

enum class LecturaNumero { kValido, kSoloSeparador, kInconvertible };

// Collects the number that starts at t[pos] (a digit or the decimal
// separator `sep`): digits with at most one separator, then, after an "E" in
// any case, an optional sign and at most four digits. A text that starts
// with the separator reads with a leading "0". Returns
//   kSoloSeparador  the text is the separator alone (nothing is read);
//   kInconvertible  the collected text is not a number (an "E" without
//                   digits) or overflows the double range;
//   kValido         `fin` is the index after the number, `valor` its value
//                   (an underflow reads as 0).
LecturaNumero LeerNumero(std::string_view t, size_t pos, char sep, size_t& fin, double& valor);

// True when `t` is one plain number, optionally preceded by '-', with spaces
// around (" -2.5E-001 "), setting `valor` to the value the full parse gives
// (the minus being the grammar's unary minus). False for anything else,
// failures included, leaving `valor` untouched: such texts take the full
// parse.
bool NumeroSimple(std::string_view t, char sep, double& valor);

}  // namespace varn::detalle
