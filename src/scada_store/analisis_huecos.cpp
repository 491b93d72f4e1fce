#include "scada_store/analisis_huecos.h"

#include <algorithm>

#include "scada_store/ventana_diaria.h"

namespace varn {

TAnalisisHuecos AnalizarHuecos(int32_t nid_Medida, int32_t diaDesde, int32_t diaHasta,
                               const std::vector<int32_t>& diasListados,
                               const std::vector<int32_t>& diasOmitidos) {
    TAnalisisHuecos h;
    const auto contiene = [](const std::vector<int32_t>& v, int64_t d) {
        return std::find(v.begin(), v.end(), d) != v.end();
    };
    const double inicio = diaDesde;
    const double fin = static_cast<double>(diaHasta) + 1.0;
    // The time of the valid sample whose value is being held, if any.
    bool haySostenida = false;
    double sostenida = 0.0;
    const auto terminarArrastre = [&](double hasta) {
        if (!haySostenida) return;
        const double corte = std::min(hasta, fin);
        if (corte > inicio && corte - sostenida > h.arrastreMaximo) {
            h.arrastreMaximo = corte - sostenida;
            h.muestraArrastre = sostenida;
        }
        haySostenida = false;
    };
    // Day numbers in 64 bits: no overflow at the ends of the int32 range.
    for (int64_t d = int64_t{diaDesde} - 1; d <= int64_t{diaHasta} + 1; ++d) {
        if (contiene(diasOmitidos, d)) continue;
        const bool delIntervalo = d <= diaHasta;
        const bool listado = std::binary_search(diasListados.begin(), diasListados.end(), d);
        if (delIntervalo && !listado) h.fueraDelIndice.push_back(static_cast<int32_t>(d));
        // The sample times are checked in the walk below, not in a pass of the read.
        const auto v = TVentanaDiaria::CreateFromFile(nid_Medida, static_cast<int32_t>(d), false);
        if (delIntervalo && listado) {
            if (v->muestras.empty()) {
                h.sinMuestras.push_back(static_cast<int32_t>(d));
            } else if (std::all_of(v->muestras.begin(), v->muestras.end(),
                                   [](const TRecMedida& m) { return m.calidad < 0; })) {
                h.soloInvalidas.push_back(static_cast<int32_t>(d));
            }
        }
        // x - x is exactly +0 for a finite x and NaN otherwise: `tiempos`
        // stays +0 unless a time walked is not a finite number. It is checked
        // once the day is walked; a bad time only spoils figures that the
        // error then discards.
        double tiempos = 0.0;
        for (const TRecMedida& m : v->muestras) {
            tiempos += m.dt - m.dt;
            terminarArrastre(m.dt);  // any sample, valid or not, is a new one
            if (m.dt >= fin) break;
            if (m.calidad >= 0) {
                haySostenida = true;
                sostenida = m.dt;
            }
        }
        if (tiempos != 0.0) ErrorTiempoNoFinito(*v, 0);
    }
    // A value with no later sample at all is not carried: the job writes
    // no data after the last sample.
    return h;
}

}  // namespace varn
