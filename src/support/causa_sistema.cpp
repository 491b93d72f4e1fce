#include "support/causa_sistema.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varn {

std::string CausaEnEspanol(std::error_code ec) {
    struct Causa {
        std::errc codigo;
        const char* texto;
    };
    static constexpr Causa kCausas[] = {
        {std::errc::no_such_file_or_directory, "no existe"},
        {std::errc::permission_denied, "no tiene permiso"},
        {std::errc::operation_not_permitted, "no tiene permiso"},
        {std::errc::read_only_file_system, "el disco es de solo lectura"},
        {std::errc::no_space_on_device, "no queda espacio en el disco"},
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
                return "el disco es de solo lectura";
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return "no queda espacio en el disco";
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
        if (ec == c.codigo) return c.texto;
    }
#ifdef EDQUOT
    if (ec.default_error_condition() == std::error_condition(EDQUOT, std::generic_category())) {
        return "se superó la cuota de disco";
    }
#endif
    return ec.message();
}

}  // namespace varn
