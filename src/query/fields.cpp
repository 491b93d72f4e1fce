/*
 * Empty text yields the caller's default; any other text goes to TextoAEntero or IsoAFechaHora,
 * whose failures propagate.
 */
#include "query/fields.h"

#include "support/fechas.h"

namespace varn {

int32_t TField::AsInteger(int32_t porDefecto) const {
    if (valor.empty()) return porDefecto;
    return TextoAEntero(valor);
}

double TField::AsDateTime(double porDefecto) const {
    if (valor.empty()) return porDefecto;
    return IsoAFechaHora(valor);
}

}  // namespace varn
