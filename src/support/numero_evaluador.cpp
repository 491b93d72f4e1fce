#include "support/numero_evaluador.h"

#include <charconv>
#include <string>
#include <system_error>

#include "support/texto_ascii.h"

namespace varn::detalle {
namespace {

// Decimal order of magnitude of a number text made of digits, at most one
// '.', and an optional exponent ("0.001E-400" -> -403). Only used to tell an
// underflow from an overflow when from_chars reports the value out of range.
long OrdenDecimal(std::string_view s) {
    size_t e = s.find_first_of("eE");
    long exponente = 0;
    if (e != std::string_view::npos) {
        std::string_view x = s.substr(e + 1);
        bool negativo = !x.empty() && x[0] == '-';
        if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
        for (char c : x) exponente = exponente * 10 + (c - '0');
        if (negativo) exponente = -exponente;
        s = s.substr(0, e);
    }
    long enteros = 0;  // significant digits before the point
    long cerosTrasPunto = 0;
    bool punto = false, significativo = false;
    for (char c : s) {
        if (c == '.') {
            punto = true;
        } else if (!significativo && c == '0') {
            if (punto) ++cerosTrasPunto;
        } else {
            significativo = true;
            if (!punto) ++enteros;
        }
    }
    return exponente + (enteros > 0 ? enteros - 1 : -(cerosTrasPunto + 1));
}

// Converts a number text that uses '.' as its point. Underflow reads as 0;
// overflow, or text that is not entirely a number, fails.
bool ConvertirNumero(std::string_view s, double& valor) {
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ptr != s.data() + s.size()) return false;
    if (r.ec == std::errc::result_out_of_range) {
        if (OrdenDecimal(s) < 0) {
            valor = 0.0;
            return true;
        }
        return false;
    }
    if (r.ec != std::errc()) return false;
    valor = v;
    return true;
}

}  // namespace

LecturaNumero LeerNumero(std::string_view t, size_t pos, char sep, size_t& fin, double& valor) {
    const size_t n = t.size();
    size_t i = pos;
    bool conSeparador = false;
    while (i < n && (EsDigito(t[i]) || (t[i] == sep && !conSeparador))) {
        if (t[i] == sep) conSeparador = true;
        ++i;
    }
    if (i - pos == 1 && t[pos] == sep) return LecturaNumero::kSoloSeparador;
    if (i < n && Mayuscula(t[i]) == 'E') {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        for (int k = 0; k < 4 && i < n && EsDigito(t[i]); ++k) ++i;
    }
    const std::string_view numero = t.substr(pos, i - pos);
    bool convertido;
    if (sep == '.' && numero[0] != '.') {
        convertido = ConvertirNumero(numero, valor);
    } else {
        // Map the process separator to '.' and add the leading "0"; only
        // unusually long texts need the heap.
        char corto[64];
        std::string largo;
        char* destino = corto;
        if (numero.size() + 1 > sizeof corto) {
            largo.resize(numero.size() + 1);
            destino = largo.data();
        }
        size_t k = 0;
        if (numero[0] == sep) destino[k++] = '0';
        for (char c : numero) destino[k++] = c == sep ? '.' : c;
        convertido = ConvertirNumero(std::string_view(destino, k), valor);
    }
    if (!convertido) return LecturaNumero::kInconvertible;
    fin = i;
    return LecturaNumero::kValido;
}

bool NumeroSimple(std::string_view t, char sep, double& valor) {
    const size_t n = t.size();
    size_t i = 0;
    while (i < n && t[i] == ' ') ++i;
    const bool negativo = i < n && t[i] == '-';
    if (negativo) {
        ++i;
        while (i < n && t[i] == ' ') ++i;
    }
    if (i == n || !(EsDigito(t[i]) || t[i] == sep)) return false;
    size_t fin = i;
    double v = 0.0;
    if (LeerNumero(t, i, sep, fin, v) != LecturaNumero::kValido) return false;
    while (fin < n && t[fin] == ' ') ++fin;
    if (fin != n) return false;
    valor = negativo ? -v : v;
    return true;
}

}  // namespace varn::detalle
