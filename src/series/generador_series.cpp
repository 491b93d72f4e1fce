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

ProgresoDescargas TProgresoAcumulado::Siguiente() {
    hechosAntes_ += hechos_;
    totalAntes_ += total_;
    hechos_ = total_ = 0;
    if (!destino_) return {};
    return [this](size_t hechos, size_t total) {
        hechos_ = hechos;
        total_ = total;
        destino_(hechosAntes_ + hechos, totalAntes_ + total);
    };
}

void GenerarSeries(TDBrosxCon& conexion, const std::string& archivoSeries, int32_t diaDesde,
                   int32_t diaHasta, int32_t minutos, bool generarODS, const TDAOfBoolean& esAngulo,
                   const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                   const TInformar& informar) {
    TSeguimientoTrabajo seguimiento;
    seguimiento.informar = informar;
    GenerarSeriesConSeguimiento(conexion, archivoSeries, diaDesde, diaHasta, minutos, generarODS,
                                esAngulo, nidMedida, nombreSerie, seguimiento);
}

void GenerarSeriesConSeguimiento(TDBrosxCon& conexion, const std::string& archivoSeries, int32_t diaDesde,
                   int32_t diaHasta, int32_t minutos, bool generarODS, const TDAOfBoolean& esAngulo,
                   const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                   const TSeguimientoTrabajo& seguimiento) {
    const TInformar& informar = seguimiento.informar;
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

    std::vector<TCalidadMedida> calidad(nidMedida.size());
    TProgresoAcumulado dias(seguimiento.dias);
    for (size_t i = 0; i < nidMedida.size(); ++i) {
        TResumenSincronizacion resumen;
        SincronizarDiarios(conexion, nidMedida[i], diaDesde, diaHasta + 1, dias.Siguiente(),
                           &resumen);
        calidad[i].nombre = nombreSerie[i];
        calidad[i].nidMedida = nidMedida[i];
        calidad[i].diasBajados = resumen.diasBajados;
        calidad[i].diasAlDia = resumen.diasAlDia;
        if (informar) informar("descargando medidas para: " + nombreSerie[i]);
    }
    if (informar) informar("generando archivo: " + archivoSeries);
    if (seguimiento.escribiendo) seguimiento.escribiendo();
    std::vector<TCuentaPasos> cuentas;
    EscribirArchivoSeries(archivoSeries, nidMedida, nombreSerie, diaDesde, diaHasta + 1.0,
                          PasoEnDias(minutos), esAngulo, &cuentas);
    for (size_t i = 0; i < calidad.size() && i < cuentas.size(); ++i) calidad[i].pasos = cuentas[i];

    if (generarODS) {
        const auto serie = TSeriesDeDatos::CreateFromArchivo(archivoSeries);
        const std::string archivoODS =
            std::filesystem::path(archivoSeries).replace_extension(".ods").string();
        if (informar) informar("generando archivo: " + archivoODS);
        if (seguimiento.escribiendo) seguimiento.escribiendo();
        serie->EscribirLibro(archivoODS);
    }
    if (seguimiento.calidad) *seguimiento.calidad = std::move(calidad);
}

void GenerarSeriesDesdeParametros(TDBrosxCon& conexion, const std::string& archivoSeries,
                                  const std::string& archivoParametros, const TInformar& informar) {
    TSeguimientoTrabajo seguimiento;
    seguimiento.informar = informar;
    GenerarSeriesDesdeParametrosConSeguimiento(conexion, archivoSeries, archivoParametros,
                                               seguimiento);
}

void GenerarSeriesDesdeParametrosConSeguimiento(TDBrosxCon& conexion,
                                                const std::string& archivoSeries,
                                                const std::string& archivoParametros,
                                                const TSeguimientoTrabajo& seguimiento) {
    const TParametrosLote p = LeerParametros(archivoParametros);
    GenerarSeriesConSeguimiento(conexion, archivoSeries, p.diaDesde, p.diaHasta, p.minutos,
                                p.generarODS, p.esAngulo, p.nidMedida, p.nombreSerie, seguimiento);
}

}  // namespace varn
