#include "series/resumen_calidad.h"

#include <gtest/gtest.h>

#include "support/fechas.h"

namespace varn {
namespace {

// Only a measure read from the store that got no value at all is warned
// about; from a parameters file a column without a measure or with a
// constant holds what was asked, while from the catalogue a measure the
// plant lacks (-1) is one the analyst asked for and got nothing of.
TEST(ResumenCalidad, AvisaSoloDeMedidasSinNingunValor) {
    const struct {
        const char* nombre;
        int32_t nid;
        TCuentaPasos pasos;
        bool aviso;          // from a parameters file
        bool avisoCatalogo;  // from the window's catalogue
    } casos[] = {
        {"sin_datos", 999, {0, 0, 24, 0}, true, true},
        {"solo_invalidos", 998, {0, 24, 0, 0}, true, true},
        {"un_valor", 997, {1, 3, 20, 0}, false, false},
        {"sin_medida", 0, {0, 0, 0, 24}, false, true},
        {"constante", -150, {24, 0, 0, 0}, false, false},
        {"falta_en_central", -1, {0, 0, 0, 24}, false, true},
    };
    std::vector<TCalidadMedida> calidad;
    std::vector<std::string> esperados, nombres, nombresCatalogo;
    for (const auto& c : casos) {
        calidad.push_back({c.nombre, c.nid, c.pasos, 0, 0});
        EXPECT_EQ(MedidaSinValores(calidad.back(), TOrigenMedidas::Parametros), c.aviso)
            << c.nombre;
        EXPECT_EQ(MedidaSinValores(calidad.back(), TOrigenMedidas::Catalogo), c.avisoCatalogo)
            << c.nombre;
        if (c.aviso) {
            nombres.push_back(c.nombre);
            esperados.push_back("aviso: la medida " + std::string(c.nombre) + " (" +
                                std::to_string(c.nid) +
                                ") no tiene ningún valor entre 2026-12-01 y 2026-12-09: compruebe "
                                "el número de medida y que el archivo tenga esos días");
        }
        if (c.avisoCatalogo) nombresCatalogo.push_back(c.nombre);
    }
    EXPECT_EQ(AvisosSinDatos(calidad, DiaDeFecha(2026, 12, 1), DiaDeFecha(2026, 12, 9)), esperados);
    EXPECT_EQ(MedidasSinValores(calidad, TOrigenMedidas::Parametros), nombres);
    EXPECT_EQ(MedidasSinValores(calidad, TOrigenMedidas::Catalogo), nombresCatalogo);
    EXPECT_EQ(LineasResumenCalidad(calidad)[4],
              "  sin_medida: 0 pasos con valor, 0 inválidos (-555555), 0 sin datos (-222222 o "
              "-121111), 24 sin medida (-111111); días bajados: 0, días ya al día: 0");
}

}  // namespace
}  // namespace varn
