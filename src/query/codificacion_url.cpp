#include "query/codificacion_url.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "support/errores.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool SinCodificar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::string Codificar(std::string_view texto, bool espacioComoMas) {
    std::string r;
    r.reserve(texto.size() + texto.size() / 2);
    for (const char ch : texto) {
        const auto c = static_cast<unsigned char>(ch);
        if (SinCodificar(c)) {
            r += ch;
        } else if (c == ' ' && espacioComoMas) {
            r += '+';
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 0x0F];
        }
    }
    return r;
}

int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "\"50%\" no es un texto codificado válido", with a long value cut short:
// the message names the value without repeating a whole damaged reply.
std::string MensajeMalCodificado(std::string_view texto) {
    constexpr size_t kMostrar = 40;
    return Citar(texto, kMostrar) + " no es un texto codificado válido";
}

}  // namespace

std::string UrlEncode(std::string_view texto) { return Codificar(texto, false); }

std::string UrlEncodeForm(std::string_view texto) { return Codificar(texto, true); }

std::string UrlDecode(std::string_view texto) {
    std::string r;
    UrlDecodeEn(texto, r);
    return r;
}

void UrlDecodeEn(std::string_view texto, std::string& r) {
    r.clear();
    for (size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '%') {
            r += texto[i];
            continue;
        }
        // Up to two characters after '%' are consumed and must all be hex
        // digits; one digit (at the very end) is a valid number as well.
        const size_t n = std::min<size_t>(2, texto.size() - i - 1);
        int valor = 0;
        for (size_t k = 1; k <= n; ++k) {
            const int d = ValorHex(texto[i + k]);
            if (d < 0) {
                valor = -1;
                break;
            }
            valor = valor * 16 + d;
        }
        if (n == 0 || valor < 0) throw ErrorConversion(MensajeMalCodificado(texto));
        r += static_cast<char>(valor);
        i += n;
    }
}

}  // namespace varn
