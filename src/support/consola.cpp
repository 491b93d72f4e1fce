#include "support/consola.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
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

}  // namespace varn
