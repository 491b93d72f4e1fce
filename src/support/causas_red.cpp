/*
 * Maps this platform's socket error numbers (WSA codes on Windows, errno values elsewhere) to
 * Spanish causes. Any number outside the six listed, zero included, gives an empty text.
 */
#include "support/causas_red.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace varn {

std::string CausaDeRed(long errorSistema) {
    switch (errorSistema) {
#ifdef _WIN32
        case WSAECONNREFUSED:
#else
        case ECONNREFUSED:
#endif
            return "conexión rechazada: ningún servicio atiende en ese puerto";
#ifdef _WIN32
        case WSAENETUNREACH:
#else
        case ENETUNREACH:
#endif
            return "la red no está disponible";
#ifdef _WIN32
        case WSAEHOSTUNREACH:
#else
        case EHOSTUNREACH:
#endif
            return "no hay ruta hasta el servidor";
#ifdef _WIN32
        case WSAETIMEDOUT:
#else
        case ETIMEDOUT:
#endif
            return "el servidor no respondió";
#ifdef _WIN32
        case WSAECONNRESET:
#else
        case ECONNRESET:
#endif
            return "el otro extremo cortó la conexión";
#ifdef _WIN32
        case WSAEACCES:
#else
        case EACCES:
#endif
            return "el sistema no permite la conexión (un cortafuegos o una política)";
        default:
            // An empty text tells the caller to word the failure from what it knows itself.
            return {};
    }
}

}  // namespace varn
