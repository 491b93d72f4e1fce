#include "lote.h"

#include "support/errores.h"

namespace varn {

void EjecutarLote(TDBrosxCon&, const std::vector<std::string>&) {
    throw Excepcion("El modo por lotes aún no está disponible en esta versión");
}

}  // namespace varn
