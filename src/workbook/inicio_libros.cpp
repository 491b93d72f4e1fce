/*
 * Runs the workbook start-up step by delegating to RestaurarFormatoSiCambio.
 */
#include "workbook/inicio_libros.h"

#include "support/convenciones.h"

namespace varn {

bool IniciarSoporteLibros() { return RestaurarFormatoSiCambio(); }

}  // namespace varn
