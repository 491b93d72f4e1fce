#include "support/consola.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace varn {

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
