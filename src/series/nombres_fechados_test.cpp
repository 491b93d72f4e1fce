/*
 * Checks that the interval lands between stem and extension across bare names, slash and backslash
 * paths, a folder with a dot, a name with two dots, and a name that is only ".sas", which gets the
 * interval at its end.
 */
#include "series/nombres_fechados.h"

#include <gtest/gtest.h>

#include "support/fechas.h"

namespace varn {
namespace {

TEST(NombresFechados, IntervaloEntreNombreYExtension) {
    const int32_t desde = DiaDeFecha(2026, 12, 7), hasta = DiaDeFecha(2026, 12, 13);
    const struct {
        const char* archivo;
        const char* fechado;
    } casos[] = {
        {"c10_series10min.sas", "c10_series10min_2026-12-07_2026-12-13.sas"},
        {"out/c10_series10min.sas", "out/c10_series10min_2026-12-07_2026-12-13.sas"},
        {"C:\\datos.v2\\c10.sas", "C:\\datos.v2\\c10_2026-12-07_2026-12-13.sas"},
        {"datos.v2/serie", "datos.v2/serie_2026-12-07_2026-12-13"},
        {"a.b.sas", "a.b_2026-12-07_2026-12-13.sas"},
        {"out/.sas", "out/.sas_2026-12-07_2026-12-13"},
    };
    for (const auto& c : casos) EXPECT_EQ(NombreFechado(c.archivo, desde, hasta), c.fechado);
}

}  // namespace
}  // namespace varn
