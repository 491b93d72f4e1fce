#include "series/generador_series.h"

#include <filesystem>

#include "query/urosx.h"
#include "scada_store/escritor_series.h"
#include "scada_store/sincronizacion.h"
#include "series/parametros.h"
#include "series/series_datos.h"
#include "support/errores.h"

namespace varn {

double PasoEnDias(int32_t minutos) {
    return static_cast<double>(static_cast<float>(minutos) / 1440.0f);
}

void GenerarSeries(TDBrosxCon& conexion, const std::string& archivoSeries, int32_t diaDesde,
                   int32_t diaHasta, int32_t minutos, bool generarODS,
                   const TDAOfBoolean& esAngulo, const TDAofNInt& nidMedida,
                   const TDAofString& nombreSerie, const TInformar& informar) {
    // A zero step would divide by zero and never end; a job without measures
    // has no first measure for its deviation column.
    if (minutos < 1) {
        throw Excepcion("El paso entre muestras debe ser de al menos un minuto (se indicó " +
                        std::to_string(minutos) + ")");
    }
    if (nidMedida.empty()) throw Excepcion("El trabajo no tiene medidas");
    if (nombreSerie.size() != nidMedida.size()) {
        throw Excepcion("La cantidad de nombres de serie no coincide con la de medidas");
    }

    for (size_t i = 0; i < nidMedida.size(); ++i) {
        SincronizarDiarios(conexion, nidMedida[i], diaDesde, diaHasta + 1);
        if (informar) informar("descargando medidas para: " + nombreSerie[i]);
    }
    if (informar) informar("generando archivo: " + archivoSeries);
    EscribirArchivoSeries(archivoSeries, nidMedida, nombreSerie, diaDesde, diaHasta + 1.0,
                          PasoEnDias(minutos), esAngulo);

    if (generarODS) {
        const auto serie = TSeriesDeDatos::CreateFromArchivo(archivoSeries);
        const std::string archivoODS =
            std::filesystem::path(archivoSeries).replace_extension(".ods").string();
        if (informar) informar("generando archivo: " + archivoODS);
        serie->EscribirLibro(archivoODS);
    }
}

void GenerarSeriesDesdeParametros(TDBrosxCon& conexion, const std::string& archivoSeries,
                                  const std::string& archivoParametros,
                                  const TInformar& informar) {
    const TParametrosLote p = LeerParametros(archivoParametros);
    GenerarSeries(conexion, archivoSeries, p.diaDesde, p.diaHasta, p.minutos, p.generarODS,
                  p.esAngulo, p.nidMedida, p.nombreSerie, informar);
}

}  // namespace varn
