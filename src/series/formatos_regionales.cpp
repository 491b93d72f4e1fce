/*
 * Fills one convention record with the series-file number and date formats, then installs it
 * process-wide in a single call.
 */
#include "series/formatos_regionales.h"

#include "support/convenciones.h"

namespace varn {

void FijarFormatosRegionales() {
    TConvenciones c;
    c.separadorDecimal = '.';
    c.separadorMiles = ',';
    c.separadorFecha = '/';
    c.separadorLista = ';';
    c.formatoFechaCorta = "d/m/y";
    c.formatoFechaLarga = "dd mmmm yyyy";
    c.formatoHoraCorta = "hh:nn";
    c.formatoHoraLarga = "hh:nn:ss";
    FijarConvenciones(c);
}

}  // namespace varn
