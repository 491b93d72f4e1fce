/*
 * Prepares the folder of an output file. It creates the folder with its parents, then proves that
 * a new file can be made there by creating one that does not outlive the check. Either failure
 * becomes an ErrorEntradaSalida with a Spanish cause. On Linux the probe is an unnamed O_TMPFILE
 * file when the file system allows one, otherwise a uniquely named file that is closed and
 * unlinked at once. On Windows it is a file deleted on close.
 */
#include "support/carpeta_salida.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

// Together with the process id, this counter gives every probe name in the process a new suffix,
// also when several threads probe at once.
std::atomic<unsigned> gPruebas{0};

// The error of creating a file in `carpeta`, or none when it could be
// created (it is gone again when this returns).
std::error_code ProbarEscritura(const std::filesystem::path& carpeta) {
#ifdef _WIN32
    const std::filesystem::path prueba =
        carpeta / (".varn-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(gPruebas++) + ".tmp");
    HANDLE h = CreateFileW(prueba.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::error_code(static_cast<int>(GetLastError()), std::system_category());
    }
    CloseHandle(h);
    return {};
#else
#ifdef O_TMPFILE
    const int t = ::open(carpeta.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (t >= 0) {
        ::close(t);
        return {};
    }
    // File systems without unnamed files say so with one of these; any other
    // error is the folder's answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return {errno, std::generic_category()};
    }
#endif
    for (;;) {
        const std::filesystem::path prueba = carpeta / (".varn-" + std::to_string(::getpid()) +
                                                        "-" + std::to_string(gPruebas++) + ".tmp");
        const int fd = ::open(prueba.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        // An existing file with that name is not the folder's fault, so the loop draws the next
        // counter value and tries again.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {errno, std::generic_category()};
        ::close(fd);
        ::unlink(prueba.c_str());
        return {};
    }
#endif
}

}  // namespace

void PrepararCarpetaDeSalida(const std::filesystem::path& archivo, std::string_view queEs) {
    std::filesystem::path carpeta = archivo.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    if (carpeta.empty()) carpeta = ".";
    const std::string nombre = TextoVisible(TextoDeRuta(carpeta));
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    if (ec) {
        throw ErrorEntradaSalida("No se puede crear la carpeta " + nombre + " para " +
                                 std::string(queEs) + ": " + CausaEnEspanol(ec));
    }
    // This runs after the folder is created, so a folder that already existed and one just made
    // are checked the same way.
    if (const std::error_code e = ProbarEscritura(carpeta)) {
        throw ErrorEntradaSalida("No se puede escribir " + std::string(queEs) + " en la carpeta " +
                                 nombre + ": " + CausaEnEspanol(e));
    }
}

}  // namespace varn
