#include "lote.h"

#include "codigos.h"
#include "series/generador_series.h"
#include "series/parametros.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn {

void EjecutarLote(TDBrosxCon& conexion, const std::vector<std::string>& argumentos) {
    const std::string archivoParametros = argumentos.empty() ? std::string() : argumentos[0];
    const std::string archivoSeries = argumentos.size() > 1 ? argumentos[1] : std::string();
    if (archivoSeries.empty()) {
        throw Excepcion("Falta el archivo de series a escribir (segundo argumento)");
    }
    TParametrosLote p = LeerParametros(archivoParametros);
    if (argumentos.size() > 2) p.diaDesde = IsoADia(argumentos[2]);
    if (argumentos.size() > 3) p.diaHasta = IsoADia(argumentos[3]);
    GenerarSeries(conexion, archivoSeries, p.diaDesde, p.diaHasta, p.minutos, p.generarODS,
                  p.esAngulo, p.nidMedida, p.nombreSerie,
                  [](const std::string& linea) { EscribirLinea(linea); });
}

}  // namespace varn
