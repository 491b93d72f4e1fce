/*
 * Builds a TVectR by rejecting negative counts, then storing n + 1 zeros so that index n is valid.
 */
#include "support/matreal.h"

#include <string>

#include "support/errores.h"

namespace varn {

TVectR::TVectR(int32_t n) : n_(n) {
    if (n < 0) throw Excepcion("TVectR: longitud negativa (" + std::to_string(n) + ")");
    pv_.assign(static_cast<size_t>(n) + 1, 0.0);
}

}  // namespace varn
