/*
 * Takes an exclusive one-byte lock on a lock file through the operating system and keeps it until
 * the object is destroyed. Tomar opens or creates the file, then calls IntentarUnaVez over and
 * over until the lock is taken, the file system proves unable to lock, or the wait runs out. The
 * handle or descriptor stays in the object, and the destructor closes it, which frees the lock.
 */
#include "support/bloqueo_archivo.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "support/errores.h"
#include "support/plataforma.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace varn {
namespace {

namespace fs = std::filesystem;

// The three outcomes of a single attempt: held, busy with another holder (worth retrying), or
// refused by the file system.
enum class Intento { kTomado, kOcupado, kSinSoporte };

[[noreturn]] void NoSeAbre(const fs::path& archivo, const std::string& motivo) {
    throw ErrorEntradaSalida("No se puede abrir el archivo de bloqueo: " + TextoDeRuta(archivo) +
                             " (" + motivo + ")");
}

#ifdef _WIN32

// The 64-bit position is split into two 32-bit halves, so 0x100000005 gives OffsetHigh 1 and
// Offset 5; the lock covers exactly one byte and fails at once instead of blocking.
Intento IntentarUnaVez(HANDLE h, uint64_t posicion) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(posicion & 0xffffffffu);
    ov.OffsetHigh = static_cast<DWORD>(posicion >> 32);
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
        return Intento::kTomado;
    }
    const DWORD e = GetLastError();
    // Every other error counts as a file system that cannot lock, not as a busy byte.
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return Intento::kOcupado;
    return Intento::kSinSoporte;
}

#else

// Byte locks of the open file where the system has them; flock() otherwise
// (or when the kernel refuses them, as an old kernel answers EINVAL).
Intento IntentarUnaVez(int fd, uint64_t posicion) {
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(posicion);
    fl.l_len = 1;
    // Open file description locks require l_pid to be zero, or the kernel rejects the call.
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Intento::kTomado;
    if (errno == EAGAIN || errno == EACCES) return Intento::kOcupado;
    // Only EINVAL falls through to flock; any other error means no support.
    if (errno != EINVAL) return Intento::kSinSoporte;
#else
    (void)posicion;
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Intento::kTomado;
    // EINTR is reported as busy, so the loop in Tomar simply tries again.
    if (errno == EWOULDBLOCK || errno == EINTR) return Intento::kOcupado;
    return Intento::kSinSoporte;
}

#endif

}  // namespace

std::unique_ptr<TBloqueoArchivo> TBloqueoArchivo::Tomar(const fs::path& archivo, uint64_t posicion,
                                                        std::chrono::milliseconds espera) {
    std::unique_ptr<TBloqueoArchivo> b(new TBloqueoArchivo());
    b->posicion_ = posicion;
#ifdef _WIN32
    HANDLE h = CreateFileW(archivo.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoSeAbre(archivo, std::system_category().message(static_cast<int>(GetLastError())));
    }
    b->manejador_ = h;
    const auto intentar = [&] { return IntentarUnaVez(h, posicion); };
#else
    // O_CLOEXEC keeps programs this process runs from inheriting the descriptor, which would share
    // its open file and so hold the lock after this object closes it.
    const int fd = ::open(archivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) NoSeAbre(archivo, std::generic_category().message(errno));
    b->fd_ = fd;
    const auto intentar = [&] { return IntentarUnaVez(fd, posicion); };
#endif
    // Polled with a growing pause: the wait is bounded, which a blocking
    // lock call is not.
    const auto limite = std::chrono::steady_clock::now() + espera;
    // Pauses grow 5, 10, 20, 40, 80, then stay at 100 ms, each cut to the time left; with a zero
    // wait Intentar makes exactly one attempt.
    auto pausa = std::chrono::milliseconds(5);
    for (;;) {
        switch (intentar()) {
            case Intento::kTomado:
                return b;
            case Intento::kSinSoporte:
                // A lock the system cannot give still returns a holder, flagged so callers know
                // nothing is excluded.
                b->sinSoporte_ = true;
                return b;
            case Intento::kOcupado:
                break;
        }
        const auto ahora = std::chrono::steady_clock::now();
        if (ahora >= limite) return nullptr;  // the destructor closes the file
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pausa, limite - ahora));
        pausa = std::min(pausa * 2, std::chrono::milliseconds(100));
    }
}

TBloqueoArchivo::~TBloqueoArchivo() {
    // Closing the file releases its locks; the explicit unlock on Windows
    // releases it at once instead of whenever the system gets to it.
#ifdef _WIN32
    if (manejador_) {
        HANDLE h = static_cast<HANDLE>(manejador_);
        // A handle that never got the lock has nothing to unlock.
        if (!sinSoporte_) {
            OVERLAPPED ov{};
            ov.Offset = static_cast<DWORD>(posicion_ & 0xffffffffu);
            ov.OffsetHigh = static_cast<DWORD>(posicion_ >> 32);
            UnlockFileEx(h, 0, 1, 0, &ov);
        }
        CloseHandle(h);
    }
#else
    if (fd_ >= 0) ::close(fd_);
#endif
}

}  // namespace varn
