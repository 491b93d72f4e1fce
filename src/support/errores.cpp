/*
 * Builds the shared error messages and trims the line breaks that end a message shown to the user.
 */
#include "support/errores.h"

#include "support/texto_visible.h"

namespace varn {

ErrorIndiceLista ErrorIndiceLista::Fuera(long long indice) {
    return ErrorIndiceLista("Índice de lista fuera de límites (" + std::to_string(indice) + ")");
}

std::string MensajeEnteroInvalido(const std::string& texto) {
    return Citar(texto) + " no es un valor entero válido";
}

// Drops every trailing CR and LF in any mix, so "x\n\r\n" becomes "x"; a message made only of
// breaks becomes empty.
std::string_view SinSaltosFinales(std::string_view mensaje) {
    while (!mensaje.empty() && (mensaje.back() == '\r' || mensaje.back() == '\n')) {
        mensaje.remove_suffix(1);
    }
    return mensaje;
}

}  // namespace varn
