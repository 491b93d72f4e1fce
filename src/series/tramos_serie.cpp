#include "series/tramos_serie.h"

#include <cmath>

namespace varn {

TRecorridoSerie RecorrerSerie(const TVectR& v, bool angulo) {
    TRecorridoSerie r;
    bool enTramo = false;
    for (int32_t i = 1; i <= v.n(); ++i) {
        const double valor = v[i];
        const TClaseValor clase = ClasificarValor(valor);
        r.cuenta.Contar(clase);
        if (clase != TClaseValor::Valor || !std::isfinite(valor)) {
            enTramo = false;
            continue;
        }
        // The previous step is in the current run, so it holds a value.
        if (enTramo && angulo && std::abs(valor - v[i - 1]) > 180) enTramo = false;
        if (enTramo) {
            r.tramos.back().hasta = i;
        } else {
            r.tramos.push_back({i, i});
            enTramo = true;
        }
    }
    return r;
}

}  // namespace varn
