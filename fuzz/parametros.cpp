// The parameters file reader. A job read from any file must come back
// unchanged after being written and read again (when its days have
// four-digit years, the only ones the date text keeps at fixed positions).
#include "series/parametros.h"

#include <cstdint>

#include "comun_fuzz.h"
#include "support/errores.h"
#include "support/fechas.h"

using namespace varn;

namespace {

bool DiaDeCuatroCifras(int32_t dia) {
    return dia >= DiaDeFecha(1000, 1, 1) && dia <= DiaDeFecha(9999, 12, 31);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const auto archivo = fuzz::EscribirArchivo("p_params.txt", fuzz::Texto(datos, n));
    TSolicitudSeries p;
    try {
        p = LeerParametros(archivo.string());
    } catch (const Excepcion&) {
        return 0;
    }
    if (!DiaDeCuatroCifras(p.diaDesde) || !DiaDeCuatroCifras(p.diaHasta)) return 0;

    const auto copia = (fuzz::CarpetaPrivada() / "copia_params.txt").string();
    EscribirParametros(copia, p);
    const TSolicitudSeries q = LeerParametros(copia);
    fuzz::Comprobar(q == p, "a job read back after writing it is the same job");
    return 0;
}
