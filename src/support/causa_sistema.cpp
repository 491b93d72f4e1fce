/*
 * Turns system error codes into short Spanish causes for the end of messages. CausaEnEspanol and
 * the errno form of CausaDeErrorSistema each keep their own wording and share only the disk-full
 * and read-only texts. The error_code form of CausaDeErrorSistema reduces its input to an errno
 * value and hands it to the errno form. CausaDeRed maps socket error numbers and returns an empty
 * text for any other number.
 */
#include "support/causa_sistema.h"

#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
#endif

namespace varn {
namespace {

// Texts that more than one family of messages shares.
constexpr const char* kSinEspacio = "no queda espacio en el disco";
constexpr const char* kSoloLectura = "el disco es de solo lectura";

}  // namespace

std::string CausaEnEspanol(std::error_code ec) {
    struct Causa {
        std::errc codigo;
        const char* texto;
    };
    // Each errc appears once; several share a text, such as both permission codes giving "no tiene
    // permiso", so an entry can be added without changing the others.
    static constexpr Causa kCausas[] = {
        {std::errc::no_such_file_or_directory, "no existe"},
        {std::errc::permission_denied, "no tiene permiso"},
        {std::errc::operation_not_permitted, "no tiene permiso"},
        {std::errc::read_only_file_system, kSoloLectura},
        {std::errc::no_space_on_device, kSinEspacio},
        {std::errc::is_a_directory, "es una carpeta"},
        {std::errc::not_a_directory, "una parte de la ruta no es una carpeta"},
        {std::errc::filename_too_long, "el nombre es demasiado largo"},
        {std::errc::file_exists, "ya existe"},
        {std::errc::too_many_files_open, "hay demasiados archivos abiertos"},
        {std::errc::too_many_files_open_in_system, "hay demasiados archivos abiertos"},
        {std::errc::device_or_resource_busy, "está en uso"},
        {std::errc::text_file_busy, "está en uso"},
        {std::errc::io_error, "error de lectura o escritura en el disco"},
        {std::errc::too_many_symbolic_link_levels, "demasiados enlaces simbólicos encadenados"},
        {std::errc::invalid_argument, "el nombre no es válido"},
    };
    // An empty code is not a failure and gets its own text rather than the system's message for 0.
    if (!ec) return "sin error";
#ifdef _WIN32
    // Windows' own codes, which the C++ library may not map to std::errc.
    if (ec.category() == std::system_category()) {
        switch (ec.value()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return "no existe";
            case ERROR_ACCESS_DENIED:
                return "no tiene permiso";
            case ERROR_WRITE_PROTECT:
                return kSoloLectura;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return kSinEspacio;
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
                return "está en uso por otro programa";
            case ERROR_FILENAME_EXCED_RANGE:
                return "el nombre es demasiado largo";
            case ERROR_DIRECTORY:
                return "no es una carpeta";
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return "ya existe";
            default:
                break;
        }
    }
#endif
    for (const Causa& c : kCausas) {
        // The comparison goes through error conditions, so a code of any category that maps to the
        // errc matches: std::error_code(EACCES, std::generic_category()) gives "no tiene permiso".
        if (ec == c.codigo) return c.texto;
    }
#ifdef EDQUOT
    // EDQUOT has no std::errc name, so it is matched through the code's default condition;
    // platforms without EDQUOT skip the case.
    if (ec.default_error_condition() == std::error_condition(EDQUOT, std::generic_category())) {
        return "se superó la cuota de disco";
    }
#endif
    // Any other cause keeps the system's own text.
    return ec.message();
}

// Takes an errno value. The listed numbers get Spanish texts, with EACCES and EPERM both giving
// "permiso denegado". Any other number, EXDEV for instance, gets the generic category's message.
std::string CausaDeErrorSistema(int numero) {
    switch (numero) {
        case ENOSPC:
            return kSinEspacio;
#ifdef EDQUOT
        case EDQUOT:
            return "se agotó la cuota de disco";
#endif
        case EFBIG:
            return "el archivo supera el tamaño máximo permitido";
        case EROFS:
            return kSoloLectura;
        case EACCES:
        case EPERM:
            return "permiso denegado";
        default:
            return std::generic_category().message(numero);
    }
}

std::string CausaDeErrorSistema(std::error_code ec) {
#ifdef _WIN32
    // A Windows code is not an errno value: the usual ones are translated,
    // any other keeps the system's text.
    if (ec.category() == std::system_category()) {
        switch (ec.value()) {
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return CausaDeErrorSistema(ENOSPC);
            case ERROR_WRITE_PROTECT:
                return CausaDeErrorSistema(EROFS);
            case ERROR_ACCESS_DENIED:
                return CausaDeErrorSistema(EACCES);
            default:
                return ec.message();
        }
    }
#endif
    // Elsewhere the value is taken as an errno number whatever its category, which holds for
    // std::system_category on POSIX systems, whose values are errno values: EACCES in that
    // category gives "permiso denegado".
    return CausaDeErrorSistema(ec.value());
}

// The preprocessor picks WSA codes on Windows and errno values elsewhere, so each case names the
// same cause on both platforms.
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
            // Zero or an unknown number gives an empty text, which the caller takes as no specific
            // cause.
            return {};
    }
}

}  // namespace varn
