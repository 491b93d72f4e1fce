/*
 * Pins the exact Spanish texts of each family of causes. Each case computes its text when the
 * array is built and is then compared with the expected one, with its name in any failure message.
 * The platform branch picks Windows codes or POSIX numbers. The EXDEV case checks the fallback to
 * the generic category's message.
 */
#include "support/causa_sistema.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
#endif

namespace varn {
namespace {

// Each family keeps its own words for a cause (messages and their tests
// quote them), and the usual causes never fall back to the system's English.
TEST(CausaSistema, CadaFamiliaDaSuPropioTextoEnCastellano) {
    // Wraps an errno value in the generic category, which the std::errc table in CausaEnEspanol
    // compares against.
    const auto generico = [](int e) { return std::error_code(e, std::generic_category()); };
    // The read family expects "no tiene permiso" and the write family "permiso denegado" for the
    // same EACCES, so a change that merges the two wordings fails here.
    struct Caso {
        const char* nombre;
        std::string causa, esperada;
    } casos[] = {
        {"read, refused", CausaEnEspanol(generico(EACCES)), "no tiene permiso"},
        {"read, missing", CausaEnEspanol(generico(ENOENT)), "no existe"},
        {"read, disk full", CausaEnEspanol(generico(ENOSPC)), "no queda espacio en el disco"},
        {"read, no error", CausaEnEspanol({}), "sin error"},
        {"write, refused", CausaDeErrorSistema(EACCES), "permiso denegado"},
        {"write, disk full", CausaDeErrorSistema(ENOSPC), "no queda espacio en el disco"},
        {"write, read-only", CausaDeErrorSistema(EROFS), "el disco es de solo lectura"},
        {"write, too big", CausaDeErrorSistema(EFBIG),
         "el archivo supera el tamaño máximo permitido"},
        {"write, error code", CausaDeErrorSistema(generico(ENOSPC)),
         "no queda espacio en el disco"},
        {"write, rare", CausaDeErrorSistema(EXDEV), std::generic_category().message(EXDEV)},
#ifdef _WIN32
        {"read, Windows code", CausaEnEspanol({ERROR_ACCESS_DENIED, std::system_category()}),
         "no tiene permiso"},
        {"write, Windows code", CausaDeErrorSistema({ERROR_DISK_FULL, std::system_category()}),
         "no queda espacio en el disco"},
        {"network, refused", CausaDeRed(WSAECONNREFUSED),
         "conexión rechazada: ningún servicio atiende en ese puerto"},
#else
        {"write, system category", CausaDeErrorSistema({EACCES, std::system_category()}),
         "permiso denegado"},
        {"network, refused", CausaDeRed(ECONNREFUSED),
         "conexión rechazada: ningún servicio atiende en ese puerto"},
        {"network, reset", CausaDeRed(ECONNRESET), "el otro extremo cortó la conexión"},
#endif
        {"network, none", CausaDeRed(0), ""},
    };
    // EXPECT_EQ keeps going after a failed case, so one run shows every wrong text.
    for (const Caso& c : casos) EXPECT_EQ(c.causa, c.esperada) << c.nombre;
}

}  // namespace
}  // namespace varn
