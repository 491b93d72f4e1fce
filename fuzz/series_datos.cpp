// The series text file reader (plain and versioned layouts). A container
// read from any file has the shape its header announced, and the
// standard-convention section it opened is closed again.
#include "series/series_datos.h"

#include <cstdint>

#include "comun_fuzz.h"
#include "support/convenciones.h"
#include "support/errores.h"

using namespace varn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const auto archivo = fuzz::EscribirArchivo("s.sas", fuzz::Texto(datos, n));
    try {
        const auto s = TSeriesDeDatos::CreateFromArchivo(archivo.string());
        fuzz::Comprobar(s->cronicas.size() == static_cast<size_t>(s->nCronicas) &&
                            s->nombres.size() == static_cast<size_t>(s->nSeries) &&
                            s->nSalidas + s->nEntradas == s->nSeries,
                        "a container has the counts its header gives");
        for (const auto& cronica : s->cronicas) {
            fuzz::Comprobar(cronica.size() == static_cast<size_t>(s->nSeries),
                            "every chronicle holds every series");
            for (const auto& v : cronica) {
                fuzz::Comprobar(v.n() == s->nPuntos, "every series holds every sample");
            }
        }
    } catch (const Excepcion&) {
    }
    fuzz::Comprobar(ProfundidadFormatoEstandar() == 0, "the convention section is closed");
    return 0;
}
