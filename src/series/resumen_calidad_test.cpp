#include "series/resumen_calidad.h"

#include <gtest/gtest.h>

#include "support/fechas.h"

namespace varn {
namespace {

// Only a measure read from the store that got no value at all is warned
// about; a column without a measure or with a constant holds what was asked.
TEST(ResumenCalidad, AvisaSoloDeMedidasSinNingunValor) {
    const struct {
        const char* nombre;
        int32_t nid;
        TCuentaPasos pasos;
        bool aviso;
    } casos[] = {
        {"sin_datos", 999, {0, 0, 24, 0}, true},   {"solo_invalidos", 998, {0, 24, 0, 0}, true},
        {"un_valor", 997, {1, 3, 20, 0}, false},   {"sin_medida", 0, {0, 0, 0, 24}, false},
        {"constante", -150, {24, 0, 0, 0}, false},
    };
    std::vector<TCalidadMedida> calidad;
    std::vector<std::string> esperados;
    for (const auto& c : casos) {
        calidad.push_back({c.nombre, c.nid, c.pasos, 0, 0});
        EXPECT_EQ(MedidaSinValores(calidad.back()), c.aviso) << c.nombre;
        if (c.aviso) {
            esperados.push_back("aviso: la medida " + std::string(c.nombre) + " (" +
                                std::to_string(c.nid) +
                                ") no tiene ningún valor entre 2026-12-01 y 2026-12-09: compruebe "
                                "el número de medida y que el archivo tenga esos días");
        }
    }
    EXPECT_EQ(AvisosSinDatos(calidad, DiaDeFecha(2026, 12, 1), DiaDeFecha(2026, 12, 9)), esperados);
    EXPECT_EQ(LineasResumenCalidad(calidad)[4],
              "  sin_medida: 0 pasos con valor, 0 inválidos (-555555), 0 sin datos (-222222 o "
              "-121111), 24 sin medida (-111111); días bajados: 0, días ya al día: 0");
}

}  // namespace
}  // namespace varn
