/*
 * Writes doubles as text in several fixed styles into caller buffers. Each writer returns the end
 * pointer and adds no terminator, and each has a std::string wrapper over a stack buffer of the
 * matching kLargoMax size. The scientific styles take std::to_chars output and rewrite its
 * exponent with an uppercase E, an explicit sign and a minimum digit count. The other styles use
 * shortest or fixed to_chars output, and NaN and infinities are written as fixed words before any
 * conversion.
 */
#include "support/formato_real.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace varn {
namespace {

// Writes NaN or an infinity; returns nullptr when v is finite.
char* EscribirEspecial(char* destino, double v) {
    const char* texto = std::isnan(v) ? "NAN" : std::isinf(v) ? (v > 0 ? "+INF" : "-INF") : nullptr;
    if (texto == nullptr) return nullptr;
    const size_t n = std::strlen(texto);
    std::memcpy(destino, texto, n);
    return destino + n;
}

// Scientific form with `decimales` digits after the point and at least
// `digitosExponente` exponent digits: sign blank or '-', d.ddd, 'E', sign.
char* EscribirCientifico(char* destino, double v, int decimales, int digitosExponente) {
    if (char* fin = EscribirEspecial(destino, v)) return fin;
    *destino++ = v < 0 ? '-' : ' ';  // -0.0 is not below 0: blank
    char buf[40];
    // With a precision, to_chars gives exactly decimales digits after the point: for 1 with 16 it
    // writes 1.0000000000000000e+00.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                                 decimales);
    assert(r.ec == std::errc());
    // buf holds "d.ddd...e+XX" (at least two exponent digits).
    const char* e =
        static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(r.ptr - buf)));
    assert(e != nullptr);
    const size_t largoMantisa = static_cast<size_t>(e - buf);
    std::memcpy(destino, buf, largoMantisa);
    destino += largoMantisa;
    *destino++ = 'E';
    *destino++ = e[1];  // exponent sign
    const char* digitos = e + 2;
    const int tiene = static_cast<int>(r.ptr - digitos);
    // Left-pads the exponent with zeros up to digitosExponente; to_chars gives at least two
    // digits, so with 3 the exponent +05 becomes +005 and +123 is left as it is.
    for (int k = tiene; k < digitosExponente; ++k) *destino++ = '0';
    std::memcpy(destino, digitos, static_cast<size_t>(tiene));
    return destino + tiene;
}

constexpr int kAnchoInstante = 14;

}  // namespace

char* EscribirRealCompleto(char* destino, double v) {
    return EscribirCientifico(destino, v, 16, 3);
}

char* EscribirRealCorto(char* destino, double v) { return EscribirCientifico(destino, v, 9, 2); }

// Fixed notation with eight decimals, right-aligned in 14 columns by leading blanks; a longer text
// is written whole with no padding.
char* EscribirInstante(char* destino, double v) {
    char buf[kLargoMaxInstante];
    char* fin = EscribirEspecial(buf, v);
    if (fin == nullptr) {
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8);
        assert(r.ec == std::errc());
        fin = r.ptr;
    }
    const int largo = static_cast<int>(fin - buf);
    for (int k = largo; k < kAnchoInstante; ++k) *destino++ = ' ';
    std::memcpy(destino, buf, static_cast<size_t>(largo));
    return destino + largo;
}

char* EscribirRealMinimo(char* destino, double v) {
    if (char* fin = EscribirEspecial(destino, v)) return fin;
    // With no format or precision, to_chars writes the shortest text that reads back to the same
    // double.
    const auto r = std::to_chars(destino, destino + kLargoMaxRealMinimo, v);
    assert(r.ec == std::errc());
    return r.ptr;
}

char* EscribirRealLibro(char* destino, double v) {
    const char* especial = std::isnan(v)   ? "NaN"
                           : std::isinf(v) ? (v > 0 ? "INF" : "-INF")
                                           : nullptr;
    if (especial != nullptr) {
        const size_t n = std::strlen(especial);
        std::memcpy(destino, especial, n);
        return destino + n;
    }
    char* fin = EscribirRealMinimo(destino, v);
    const char* e =
        static_cast<const char*>(std::memchr(destino, 'e', static_cast<size_t>(fin - destino)));
    if (e == nullptr) return fin;
    // Moderate exponents in fixed notation, which to_chars keeps shortest too.
    int exponente = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), fin, exponente);
    // Exponents from -5 to 15 are rewritten in fixed notation, still the shortest that
    // round-trips: 1e-05 becomes 0.00001 and 1e+15 becomes 1000000000000000, while 1e+16 keeps its
    // exponent.
    if (exponente >= -5 && exponente < 16) {
        const auto r =
            std::to_chars(destino, destino + kLargoMaxRealLibro, v, std::chars_format::fixed);
        assert(r.ec == std::errc());
        fin = r.ptr;
    }
    return fin;
}

namespace {

template <size_t N, typename F>
std::string Texto(double v, F escribir) {
    char buf[N];
    return std::string(buf, escribir(buf, v));
}

}  // namespace

std::string RealCompleto(double v) { return Texto<kLargoMaxRealCompleto>(v, EscribirRealCompleto); }
std::string RealCorto(double v) { return Texto<kLargoMaxRealCorto>(v, EscribirRealCorto); }
std::string Instante(double v) { return Texto<kLargoMaxInstante>(v, EscribirInstante); }
std::string RealMinimo(double v) { return Texto<kLargoMaxRealMinimo>(v, EscribirRealMinimo); }
std::string RealLibro(double v) { return Texto<kLargoMaxRealLibro>(v, EscribirRealLibro); }

}  // namespace varn
