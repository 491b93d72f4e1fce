/*
 * Checks that the fixed folders exist under the test store's home and that the accessors give
 * them. It also checks that a second start works, and the error text when a one-level create has a
 * missing parent.
 */
#include "scada_store/carpetas.h"

#include <gtest/gtest.h>

#include <string>

#include "comun/almacen_prueba.h"
#include "support/errores.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

TEST(Carpetas, CarpetasFijas) {
    prueba::AlmacenPrueba almacen;
    for (const char* sub :
         {"basura", "varn_data/log", "varn_data/datos_scada", "series10m", "modelado_ro/CEGH"}) {
        EXPECT_TRUE(fs::is_directory(almacen.home() / sub)) << sub;
    }
    EXPECT_EQ(CarpetaDatosScada(), almacen.home() / "varn_data" / "datos_scada");
    EXPECT_EQ(CarpetaCEGH(), almacen.home() / "modelado_ro" / "CEGH");
#ifdef _WIN32
    EXPECT_EQ(CarpetaSalidaPorDefecto(), fs::path(L"C:\\Plenix\\modelado_ro"));
#else
    EXPECT_EQ(CarpetaSalidaPorDefecto(), CarpetaModeladoRo());
#endif
    IniciarCarpetasFijas();  // idempotent
    // A folder whose parent is missing cannot be made in one level.
    const auto mala = almacen.home() / "no" / "existe";
    try {
        AsegurarCarpeta(mala);
        ADD_FAILURE() << "no error";
    } catch (const ErrorEntradaSalida& e) {
        EXPECT_EQ(std::string(e.what()), "Error al intentar crear la carpeta: " + mala.string());
    }
}

}  // namespace
}  // namespace varn
