/*
 * Copies the process-wide deployment settings into a request: the deadline in milliseconds, the CA
 * file, and, for each named server setting plus plazo_segundos and ca_file, the pair of its name
 * and where it was read.
 */
#include "query/ajustes_peticion.h"

#include <exception>
#include <string>

#include "support/ajustes_despliegue.h"

namespace varn {

void AplicarAjustesDespliegue(AjustesPeticion& a) {
    try {
        const AjustesDespliegue& ajustes = Ajustes();
        // Seconds become milliseconds: a PlazoSegundos() of 30 gives plazoMs 30000.
        a.plazoMs = ajustes.PlazoSegundos() * 1000;
        a.caFile = ajustes.ca_file;
        // "leído de /etc/varn.ini", "leído de la variable de entorno
        // VARN_CA_FILE" or "su valor por defecto".
        auto anotar = [&](const std::string& clave) {
            const std::string donde = ajustes.DondeSeLeyo(clave);
            a.origenes.emplace_back(clave,
                                    donde == "su valor por defecto" ? donde : "leído de " + donde);
        };
        // Origins are noted in the order the caller listed its server settings, then the deadline
        // and the CA file.
        for (const std::string& clave : a.ajustesServidor) anotar(clave);
        anotar("plazo_segundos");
        anotar("ca_file");
    } catch (const std::exception& e) {
        // A throw partway through leaves in place any field already set and any origin already
        // noted.
        a.errorAjustes = e.what();
    }
}

}  // namespace varn
