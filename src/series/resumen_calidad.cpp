#include "series/resumen_calidad.h"

#include "support/fechas.h"
#include "support/texto_visible.h"

namespace varn {

std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad) {
    std::vector<std::string> lineas;
    lineas.reserve(calidad.size() + 1);
    lineas.push_back("resumen de calidad de los datos:");
    for (const TCalidadMedida& c : calidad) {
        std::string l = "  " + TextoVisible(c.nombre) + ": " + std::to_string(c.pasos.conValor) +
                        " pasos con valor, " + std::to_string(c.pasos.invalidos) +
                        " inválidos (-555555), " + std::to_string(c.pasos.sinDatos) +
                        " sin datos (-222222 o -121111)";
        if (c.pasos.sinMedida > 0) {
            l += ", " + std::to_string(c.pasos.sinMedida) + " sin medida (-111111)";
        }
        l += "; días bajados: " + std::to_string(c.diasBajados) +
             ", días ya al día: " + std::to_string(c.diasAlDia);
        lineas.push_back(std::move(l));
    }
    return lineas;
}

bool MedidaSinValores(const TCalidadMedida& c, TOrigenMedidas origen) {
    const bool esMedida = origen == TOrigenMedidas::Catalogo || c.nidMedida > 0;
    return esMedida && c.pasos.conValor == 0;
}

std::vector<std::string> MedidasSinValores(const std::vector<TCalidadMedida>& calidad,
                                           TOrigenMedidas origen) {
    std::vector<std::string> nombres;
    for (const TCalidadMedida& c : calidad) {
        if (MedidaSinValores(c, origen)) nombres.push_back(c.nombre);
    }
    return nombres;
}

std::vector<std::string> AvisosSinDatos(const std::vector<TCalidadMedida>& calidad,
                                        int32_t diaDesde, int32_t diaHasta) {
    std::vector<std::string> avisos;
    for (const TCalidadMedida& c : calidad) {
        if (!MedidaSinValores(c, TOrigenMedidas::Parametros)) continue;
        avisos.push_back("aviso: la medida " + TextoVisible(c.nombre) + " (" +
                         std::to_string(c.nidMedida) + ") no tiene ningún valor entre " +
                         FechaHoraAIso(diaDesde) + " y " + FechaHoraAIso(diaHasta) +
                         ": compruebe el número de medida y que el archivo tenga esos días");
    }
    return avisos;
}

}  // namespace varn
