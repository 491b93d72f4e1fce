/*
 * Checks that after FijarFormatosRegionales the process-wide conventions read back with every
 * separator and format as set.
 */
#include "series/formatos_regionales.h"

#include <gtest/gtest.h>

#include <string>

#include "support/convenciones.h"

namespace varn {
namespace {

TEST(FormatosRegionales, FijarFormatosRegionales) {
    FijarFormatosRegionales();
    const TConvenciones c = ConvencionesActuales();
    // The four separators are joined into one string, so a single comparison shows any that
    // differ.
    EXPECT_EQ(
        std::string() + c.separadorDecimal + c.separadorMiles + c.separadorFecha + c.separadorLista,
        ".,/;");
    EXPECT_EQ(c.formatoFechaCorta + "|" + c.formatoFechaLarga + "|" + c.formatoHoraCorta + "|" +
                  c.formatoHoraLarga,
              "d/m/y|dd mmmm yyyy|hh:nn|hh:nn:ss");
}

}  // namespace
}  // namespace varn
