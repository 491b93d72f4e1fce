#include "support/consola.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace varn {

void PrepararConsola() {
#ifdef _WIN32
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
}

void UsarConsolaDelPadre() {
#ifdef _WIN32
    // Output already going somewhere (a file, a pipe, a console) stays there.
    const HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    if (salida != nullptr && salida != INVALID_HANDLE_VALUE &&
        GetFileType(salida) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!std::freopen("CONOUT$", "w", stdout) || !std::freopen("CONOUT$", "w", stderr)) return;
#endif
}

bool EsTerminal(std::FILE* flujo) {
    if (!flujo) return false;
#ifdef _WIN32
    const int descriptor = _fileno(flujo);
    return descriptor >= 0 && _isatty(descriptor) != 0;
#else
    const int descriptor = fileno(flujo);
    return descriptor >= 0 && isatty(descriptor) != 0;
#endif
}

namespace {

std::atomic<bool> gInterrupcion{false};
// Which request came: 0 none, else an index into kNombres.
std::atomic<int> gCausa{0};
constexpr const char* kNombres[] = {"", "SIGINT", "SIGTERM", "Ctrl-C", "Ctrl-Break"};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Records the first request; says whether one had come before.
bool Anotar(int causa) {
    int nada = 0;
    gCausa.compare_exchange_strong(nada, causa);
    return gInterrupcion.exchange(true);
}

#ifdef _WIN32

BOOL WINAPI AlPedirFin(DWORD evento) {
    if (evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) return FALSE;
    // FALSE hands a second request to the default handler, which ends the
    // process.
    return Anotar(evento == CTRL_C_EVENT ? 3 : 4) ? FALSE : TRUE;
}

#else

void AlRecibirSenal(int senal) {
    if (Anotar(senal == SIGINT ? 1 : 2)) {
        // The second request: the default action, now (signal and raise are
        // async-signal-safe).
        ::signal(senal, SIG_DFL);
        ::raise(senal);
    }
}

#endif

}  // namespace

void CapturarInterrupcion() {
#ifdef _WIN32
    SetConsoleCtrlHandler(AlPedirFin, TRUE);
#else
    struct sigaction accion {};
    accion.sa_handler = AlRecibirSenal;
    sigemptyset(&accion.sa_mask);
    // Interrupted reads and writes resume: the flag is looked at by the work
    // itself, no call has to fail for it.
    accion.sa_flags = SA_RESTART;
    sigaction(SIGINT, &accion, nullptr);
    sigaction(SIGTERM, &accion, nullptr);
#endif
}

const std::atomic<bool>& Interrupcion() { return gInterrupcion; }

const char* NombreInterrupcion() { return kNombres[gCausa.load()]; }

}  // namespace varn
