/*
 * Carries out two jobs a window asks for, each returning a TResultadoComando with per-measure
 * quality and the written file read back for its chart. GenerarSeriesDeVentana turns checked items
 * of the form "id: name" into measure nids through TukestroController, writes a parameters file
 * and then runs the job from that file. GenerarPotenciaDeTodas synchronises each plant's
 * active-power measure and writes one file per plant. Messages and progress go out through the
 * callbacks in TAvisosComando, and LineasResumenCalidad formats the quality for display.
 */
#include "comandos.h"

#include <filesystem>
#include <system_error>

#include "catalogue/controlador_catalogo.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/escritor_series.h"
#include "series/parametros.h"
#include "settings/configuracion.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

// A callback may be empty; an empty one drops the text.
void Avisar(const std::function<void(const std::string&)>& aviso, const std::string& texto) {
    if (aviso) aviso(texto);
}

// The file's folder with all its missing parents.
void CrearCarpetaDe(const std::string& archivo) {
    const std::filesystem::path carpeta = std::filesystem::path(archivo).parent_path();
    // A bare file name has an empty parent, and then nothing is created.
    if (!carpeta.empty()) AsegurarCarpetaConPadres(carpeta);
}

// The file just written, read back for the chart; a failure only leaves its
// reason (the job itself succeeded).
void LeerParaGrafico(TResultadoComando& r) {
    // A failure leaves r.serie as it was and keeps only the reason, so the caller still gets the
    // file name and the quality.
    try {
        r.serie = TSeriesDeDatos::CreateFromArchivo(r.archivo);
    } catch (const std::exception& e) {
        r.errorLectura = e.what();
    }
}

}  // namespace

int32_t idDeItem(const std::string& item) {
    const size_t dosPuntos = item.find(':');
    // The id is the text before the first colon: "12: Potencia" gives 12.
    return TextoAEntero(item.substr(0, dosPuntos == std::string::npos ? 0 : dosPuntos));
}

std::string textoDeItem(const std::string& item) {
    const size_t dosPuntos = item.find(':');
    // The name starts two characters after the colon, skipping ": ", so "12: Potencia" gives
    // "Potencia"; an item that ends at or before that point gives an empty name.
    const size_t desde = dosPuntos == std::string::npos ? 1 : dosPuntos + 2;
    return desde < item.size() ? item.substr(desde) : std::string();
}

bool proxyCompleto(const TConfiguracion& c) {
    return !c.proxy_host.empty() && !c.proxy_puerto.empty() && !c.proxy_user.empty() &&
           !c.proxy_pass.empty();
}

bool EsUnidadDeAngulo(const std::string& unidades) { return Recortar(unidades) == "°"; }

TResultadoComando GenerarSeriesDeVentana(TDBrosxCon& conexion, const TPedidoSeries& pedido,
                                         const std::atomic<bool>& procesando,
                                         const TAvisosComando& avisos) {
    TResultadoComando r;
    TukestroController controlador(conexion);
    // One slot per checked item, filled in the same order, so index j ties together the nid, the
    // name and the angle flag.
    const size_t n = pedido.tiposMarcados.size();
    TDAofNInt nidMedida(n);
    TDAofString nombreSerie(n);
    TDAOfBoolean esAngulo(n);
    for (size_t j = 0; j < n; ++j) {
        // Cancellation is checked before each catalogue lookup; a cancelled result carries no
        // file, and nothing has been written yet.
        if (!procesando) {
            r.cancelado = true;
            return r;
        }
        const std::string& item = pedido.tiposMarcados[j];
        const int32_t tipo = idDeItem(item);
        nombreSerie[j] = textoDeItem(item);
        const std::string unidades = controlador.Unidades(tipo);
        nidMedida[j] = controlador.NidMedida(pedido.idCentral, tipo);
        esAngulo[j] = EsUnidadDeAngulo(unidades);
    }
    // This is the last check: procesando is not consulted again once the parameters file is
    // written.
    if (!procesando) {
        r.cancelado = true;
        return r;
    }

    // The parameters go through the file rather than straight to the job;
    // GenerarSeriesDesdeParametrosConSeguimiento reads them back from pedido.archivoParametros.
    EscribirParametros(pedido.archivoParametros, pedido.kDiaDesde, pedido.kDiaHasta, pedido.minutos,
                       pedido.generarODS, esAngulo, nidMedida, nombreSerie);
    TSeguimientoTrabajo seguimiento;
    seguimiento.informar = avisos.logPaso;
    seguimiento.dias = avisos.dias;
    seguimiento.escribiendo = avisos.escribiendo;
    seguimiento.calidad = &r.calidad;
    GenerarSeriesDesdeParametrosConSeguimiento(conexion, pedido.archivoSeries,
                                               pedido.archivoParametros, seguimiento);

    r.archivo = pedido.archivoSeries;
    r.esAngulo = esAngulo;
    // Done last, after r.archivo is set, because it reads that file.
    LeerParaGrafico(r);
    return r;
}

TResultadoComando GenerarPotenciaDeTodas(TDBrosxCon& conexion,
                                         const std::vector<std::string>& centrales,
                                         const std::string& carpeta, int32_t kDiaDesde,
                                         int32_t kDiaHasta, const TAvisosComando& avisos) {
    TResultadoComando r;
    TukestroController controlador(conexion);
    TProgresoAcumulado dias(avisos.dias);
    for (const std::string& item : centrales) {
        const int32_t idCentral = idDeItem(item);
        const std::string archivo = NombreArchivoCentral(carpeta, idCentral, kSufijoDiezminutal);
        CrearCarpetaDe(archivo);
        Avisar(avisos.consola, "Central: " + std::to_string(idCentral));
        Avisar(avisos.logPaso, "descargando medidas...");
        const int32_t nid = controlador.NidMedida(idCentral, kTipoPotenciaActiva);
        Avisar(avisos.consola, "Medida: " + std::to_string(nid));

        TCalidadMedida calidad;
        calidad.nombre =
            kNombrePotenciaActiva + std::string(" (c") + std::to_string(idCentral) + ")";
        calidad.nidMedida = nid;
        TResumenSincronizacion sincronizacion;
        // The synchronisation reports how many days it downloaded and how many were already up to
        // date.
        controlador.Sincronizar(nid, kDiaDesde, kDiaHasta, dias.Siguiente(), &sincronizacion);
        calidad.diasBajados = sincronizacion.diasBajados;
        calidad.diasAlDia = sincronizacion.diasAlDia;

        if (avisos.escribiendo) avisos.escribiendo();
        std::vector<TCuentaPasos> cuentas;
        // The end is passed as kDiaHasta + 1, one day past the last day asked for.
        EscribirArchivoSeries(archivo, {nid}, {kNombrePotenciaActiva}, kDiaDesde, kDiaHasta + 1.0,
                              PasoEnDias(60), {false}, &cuentas);
        calidad.pasos = cuentas.at(0);
        r.calidad.push_back(calidad);
        // Overwritten on each turn, so the chart shows the last plant's file.
        r.archivo = archivo;
    }
    r.esAngulo = {false};
    // With no plants nothing is written and nothing is read back.
    if (!r.archivo.empty()) LeerParaGrafico(r);
    return r;
}

std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad) {
    std::vector<std::string> lineas;
    lineas.reserve(calidad.size() + 1);
    lineas.push_back("resumen de calidad de los datos:");
    for (const TCalidadMedida& c : calidad) {
        std::string l = "  " + c.nombre + ": " + std::to_string(c.pasos.conValor) +
                        " pasos con valor, " + std::to_string(c.pasos.invalidos) +
                        " inválidos (-555555), " + std::to_string(c.pasos.sinDatos) +
                        " sin datos (-222222 o -121111)";
        if (c.pasos.sinMedida > 0) {
            l += ", " + std::to_string(c.pasos.sinMedida) + " sin medida (-111111)";
        }
        l += "; días bajados: " + std::to_string(c.diasBajados) +
             ", días ya al día: " + std::to_string(c.diasAlDia);
        lineas.push_back(std::move(l));
    }
    return lineas;
}

}  // namespace varn
