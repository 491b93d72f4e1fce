#include "series/generador_series.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "query/urosx.h"
#include "scada_store/analisis_huecos.h"
#include "scada_store/sincronizacion.h"
#include "series/escritor_series.h"
#include "series/resumen_calidad.h"
#include "series/series_datos.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_atomico.h"
#include "support/carpeta_salida.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"
#include "workbook/libro_opencalc.h"

namespace varn {

double PasoEnDias(int32_t minutos) {
    return static_cast<double>(static_cast<float>(minutos) / 1440.0f);
}

TPoliticaTrabajo PoliticaDeAjustes() {
    const AjustesDespliegue& a = Ajustes();
    return {a.hueco_maximo_minutos, a.cobertura_minima, a.dia_fallido_marcar};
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

std::vector<TCalidadMedida> GenerarSeries(TDBrosxCon& conexion, const std::string& archivoSeries,
                                          const TSolicitudSeries& solicitud,
                                          const TSeguimientoTrabajo& seguimiento) {
    const int32_t diaDesde = solicitud.diaDesde;
    const int32_t diaHasta = solicitud.diaHasta;
    const bool generarLibro = solicitud.generarLibro;
    const std::string& extensionLibro = solicitud.extensionLibro;
    // The writer and the synchronisation take a measure's parts as lists.
    const size_t n = solicitud.medidas.size();
    TDAofNInt nidMedida;
    TDAofString nombreSerie;
    TDAOfBoolean esAngulo;
    nidMedida.reserve(n);
    nombreSerie.reserve(n);
    esAngulo.reserve(n);
    for (const TMedidaSolicitada& m : solicitud.medidas) {
        nidMedida.push_back(m.nidMedida);
        nombreSerie.push_back(m.nombre);
        esAngulo.push_back(m.esAngulo);
    }
    const TInformar& informar = seguimiento.informar;
    // Everything that can be checked before downloading is checked first: the
    // series file's arguments (step, interval, measures and names) once, by
    // the writer that will use them, and a destination that is not a regular
    // file is refused before any work is done. The file runs from midnight
    // starting the first day to midnight ending the last.
    const TEscritorSeries escritor(nidMedida, nombreSerie, diaDesde, diaHasta + 1.0,
                                   PasoEnDias(solicitud.minutos), esAngulo);
    // A folder where the result cannot be written is found now, not after
    // the whole download (the workbook copy goes to the same folder).
    PrepararCarpetaDeSalida(archivoSeries, "el archivo de series");
    TArchivoAtomico serie(RutaDeTexto(archivoSeries), {.crearCarpetas = true});
    const std::string archivoODS =
        TextoDeRuta(RutaDeTexto(archivoSeries).replace_extension(extensionLibro));
    if (generarLibro) FromatOfExt(extensionLibro);  // an unknown one fails first
    // A series file named like its copy would be replaced by it.
    if (generarLibro && archivoODS == archivoSeries) {
        throw Excepcion("El archivo de series no puede tener la extensión de su copia en libro: " +
                        archivoSeries);
    }
    std::optional<TArchivoAtomico> libro;
    if (generarLibro) libro.emplace(RutaDeTexto(archivoODS));

    // The cancellation checks. Thrown from the progress routine, the error
    // stops the synchronisation at its next day (the transfers in flight
    // end first); the outputs' destructors remove their transients.
    const auto comprobarCancelacion = [&seguimiento] {
        if (seguimiento.cancelado && seguimiento.cancelado()) throw ErrorTrabajoCancelado();
    };
    const TPoliticaTrabajo& politica = solicitud.politica;
    std::vector<TCalidadMedida> calidad(nidMedida.size());
    std::vector<std::vector<int32_t>> listados(nidMedida.size());
    TOpcionesEscritura opciones;
    opciones.politica = politica.Huecos();
    opciones.hilos = Ajustes().hilos;
    opciones.diasOmitidos.resize(nidMedida.size());
    // The cursors note what the hole analysis needs of each day they read,
    // so that it reads only the days they did not.
    TDiasLeidos leidos(diaDesde, diaHasta);
    opciones.alLeerDia = [&leidos](const TVentanaDiaria& v) { leidos.Anotar(v); };
    TProgresoAcumulado dias(seguimiento.dias);
    // What the job does at each measure's turn, and once the measure is
    // current: in measure order, whichever way its days were downloaded.
    const auto empezarMedida = [&](size_t i) {
        comprobarCancelacion();
        if (seguimiento.medida) seguimiento.medida(i, nidMedida.size());
    };
    const auto terminarMedida = [&](size_t i, TResumenSincronizacion& resumen) {
        calidad[i].nombre = nombreSerie[i];
        calidad[i].nidMedida = nidMedida[i];
        calidad[i].diasBajados = resumen.diasBajados;
        calidad[i].diasAlDia = resumen.diasAlDia;
        listados[i] = std::move(resumen.diasListados);
        calidad[i].diasFallidos = std::move(resumen.diasFallidos);
        for (const TDiaFallido& f : calidad[i].diasFallidos) {
            opciones.diasOmitidos[i].push_back(f.dia);
        }
        // The name may come from outside (the catalogue, a hand-edited
        // file): shown with the bytes that cannot be shown escaped.
        if (informar) informar("descargando medidas para: " + TextoVisible(nombreSerie[i]));
    };
    // With several downloads at once, every measure's index is asked at
    // once (up to kMaxDescargasSimultaneas queries: small answers, not
    // downloads), before the first download: a store that is already current
    // then costs one round trip, not one per measure. The days of all the
    // measures share one pool of downloads; progress, summaries and errors
    // still come in measure order. With one download at a time everything
    // goes as one request after another, each measure's index just before
    // its days.
    const int simultaneas = Ajustes().descargas_simultaneas;
    if (simultaneas > 1 && nidMedida.size() > 1) {
        const int consultas = std::max(
            simultaneas,
            static_cast<int>(std::min<size_t>(nidMedida.size(), kMaxDescargasSimultaneas)));
        std::vector<TIndiceConsultado> indices =
            ConsultarIndicesDiarios(conexion, nidMedida, diaDesde, diaHasta + 1, consultas);
        ProgresoDescargas progreso;  // the measure being reported's
        TAvisosMedidas avisos;
        avisos.empezar = [&](size_t i) {
            empezarMedida(i);
            progreso = dias.Siguiente();
        };
        avisos.progreso = [&](size_t, size_t hechos, size_t total) {
            if (progreso) progreso(hechos, total);
        };
        avisos.terminar = terminarMedida;
        // A cancellation is seen as any day of any measure ends, not only
        // the days of the measure being reported.
        if (seguimiento.cancelado) avisos.comprobar = comprobarCancelacion;
        SincronizarMedidas(std::move(indices), nidMedida, diaDesde, diaHasta + 1,
                           politica.marcarDiasFallidos, avisos);
    } else {
        for (size_t i = 0; i < nidMedida.size(); ++i) {
            empezarMedida(i);
            TResumenSincronizacion resumen;
            ProgresoDescargas progreso = dias.Siguiente();
            if (seguimiento.cancelado) {
                progreso = [&comprobarCancelacion, siguiente = std::move(progreso)](size_t hechos,
                                                                                    size_t total) {
                    comprobarCancelacion();
                    if (siguiente) siguiente(hechos, total);
                };
            }
            SincronizarDiarios(conexion, nidMedida[i], diaDesde, diaHasta + 1, progreso, &resumen,
                               politica.marcarDiasFallidos);
            terminarMedida(i, resumen);
        }
    }
    comprobarCancelacion();
    if (informar) informar("generando archivo: " + archivoSeries);
    if (seguimiento.escribiendo) seguimiento.escribiendo();
    std::vector<int64_t> arrastrados;
    const std::vector<TCuentaPasos> cuentas = escritor.Escribir(serie, opciones, &arrastrados);
    for (size_t i = 0; i < calidad.size() && i < cuentas.size(); ++i) calidad[i].pasos = cuentas[i];
    comprobarCancelacion();
    // The measures' hole analyses, shared among the job's threads; an error
    // is the first measure's in measure order, as when they run one after
    // another.
    std::vector<TPedidoHuecos> pedidos;
    for (size_t i = 0; i < calidad.size(); ++i) {
        if (nidMedida[i] > 0)
            pedidos.push_back({nidMedida[i], listados[i], opciones.diasOmitidos[i]});
    }
    std::vector<TAnalisisHuecos> huecos =
        AnalizarHuecosDeMedidas(pedidos, diaDesde, diaHasta, opciones.hilos, &leidos);
    for (size_t i = 0, h = 0; i < calidad.size(); ++i) {
        if (nidMedida[i] <= 0) continue;
        calidad[i].huecos = std::move(huecos[h++]);
        calidad[i].conHuecos = true;
        if (i < arrastrados.size()) calidad[i].pasosArrastrados = arrastrados[i];
    }

    // The workbook is built from the new series file before either is
    // installed: a job whose copy fails leaves both earlier files as they were.
    if (libro) {
        const auto datos = TSeriesDeDatos::CreateFromArchivo(TextoDeRuta(serie.Temporal()));
        // The legend names the series file the user gets, not the transient
        // it was read back from.
        datos->FijarArchivo(archivoSeries);
        if (informar) informar("generando archivo: " + archivoODS);
        if (seguimiento.escribiendo) seguimiento.escribiendo();
        TSeriesDeDatos::TNotasLibro notas;
        notas.calidad = LineasResumenCalidad(calidad, politica);
        for (std::string& a : AvisosSinDatos(calidad, diaDesde, diaHasta))
            notas.calidad.push_back(std::move(a));
        for (std::string& a : AvisosHuecos(calidad, politica))
            notas.calidad.push_back(std::move(a));
        notas.politica = PartesPolitica(politica);
        datos->EscribirLibro(*libro, notas);
        comprobarCancelacion();
        InstalarJuntos({&serie, &*libro});
    } else {
        comprobarCancelacion();
        serie.Instalar();
    }
    return calidad;
}

}  // namespace varn
