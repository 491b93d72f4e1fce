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
        fuzz::Comprobar(s->Tipos().size() == static_cast<size_t>(s->NSeries()) &&
                            s->NSalidas() + s->NEntradas() == s->NSeries() && s->NCronicas() >= 1 &&
                            s->CronicaActual() == 1,
                        "a container has the counts its header gives");
        for (int32_t k = 1; k <= s->NCronicas(); ++k) {
            s->SeleccionarCronica(k);
            fuzz::Comprobar(
                s->Salidas().size() + s->Entradas().size() == static_cast<size_t>(s->NSeries()),
                "every chronicle holds every series");
            for (int32_t j = 0; j < s->NSeries(); ++j) {
                fuzz::Comprobar(s->Serie(j).n() == s->NPuntos(), "every series holds every sample");
            }
        }
    } catch (const Excepcion&) {
    }
    fuzz::Comprobar(ProfundidadFormatoEstandar() == 0, "the convention section is closed");
    return 0;
}
