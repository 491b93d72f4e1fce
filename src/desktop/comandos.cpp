/*
 * Runs the desktop window's jobs and builds their texts. GenerarSeriesDeVentana turns the ticked
 * measure types into a request through the catalogue controller, runs GenerarSeries, and then
 * writes the parameters file. GenerarPotenciaDeTodas synchronises each plant and writes one active
 * power file per plant, with quality counts and a gap analysis. Before a job, the file lists,
 * Existentes and LibrosSueltos feed TextoPreguntaReemplazo. TAvanceFijo turns cumulative day
 * counts into one progress bar.
 */
#include "desktop/comandos.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "catalogue/controlador_catalogo.h"
#include "query/urosx.h"
#include "scada_store/analisis_huecos.h"
#include "scada_store/carpetas.h"
#include "scada_store/sincronizacion.h"
#include "series/escritor_series.h"
#include "series/formato_series.h"
#include "series/nombres_archivo.h"
#include "series/parametros.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

void Avisar(const std::function<void(const std::string&)>& aviso, const std::string& texto) {
    // A job may leave any of its reporting callbacks empty, and an empty one is skipped.
    if (aviso) aviso(texto);
}

// The file's folder with all its missing parents.
void CrearCarpetaDe(const std::string& archivo) {
    const std::filesystem::path carpeta = RutaDeTexto(archivo).parent_path();
    // A bare file name has an empty parent and needs no folder.
    if (!carpeta.empty()) AsegurarCarpetaConPadres(carpeta);
}

// The workbook copy of a series file.
std::string LibroDe(const std::string& serie, const std::string& extension) {
    // replace_extension swaps the series file's extension, so "c10.txt" with ".xlsx" gives
    // "c10.xlsx" in the same folder.
    return TextoDeRuta(RutaDeTexto(serie).replace_extension(extension));
}

// Where a deployment setting came from: its environment variable when set,
// else the varn.ini that was read.
std::string OrigenDe(const char* clave, const char* variable) {
    const char* v = std::getenv(variable);
    // An empty variable counts as unset and falls through to the ini file.
    if (v != nullptr && *v != '\0') return std::string("variable de entorno ") + variable;
    const std::filesystem::path& ini = Ajustes().origen;
    if (ini.empty()) return std::string("valor por omisión (no se leyó ningún varn.ini)");
    return std::string(clave) + " en " + TextoDeRuta(ini);
}

// The file just written, read back for the chart; a failure only leaves its
// reason (the job itself succeeded).
void LeerParaGrafico(TResultadoComando& r) {
    try {
        r.serie = TSeriesDeDatos::CreateFromArchivo(r.archivo);
    } catch (const std::exception& e) {
        r.errorLectura = e.what();
    }
}

}  // namespace

int32_t idDeItem(const std::string& item) {
    const size_t dosPuntos = item.find(':');
    // "7: Nombre" gives TextoAEntero("7"); without a colon the text converted is empty.
    return TextoAEntero(item.substr(0, dosPuntos == std::string::npos ? 0 : dosPuntos));
}

std::string textoDeItem(const std::string& item) {
    const size_t dosPuntos = item.find(':');
    // "7: Nombre" starts after ": ", at index 3, and gives "Nombre"; without a colon only the
    // first character is dropped.
    const size_t desde = dosPuntos == std::string::npos ? 1 : dosPuntos + 2;
    // A start at or past the end, as with "7:", gives an empty text instead of reaching substr
    // with a position past the end.
    return desde < item.size() ? item.substr(desde) : std::string();
}

// Unidades returns the stored units untrimmed, so " ° " must count as an angle too.
bool EsUnidadDeAngulo(const std::string& unidades) { return Recortar(unidades) == "°"; }

TResultadoComando GenerarSeriesDeVentana(TDBrosxCon& conexion, const TPedidoSeries& pedido,
                                         const std::atomic<bool>& procesando,
                                         const TSeguimientoTrabajo& seguimiento) {
    TResultadoComando r;
    TukestroController controlador(conexion);
    TSolicitudSeries solicitud = pedido.solicitud;
    solicitud.medidas.clear();
    for (const std::string& item : pedido.tiposMarcados) {
        // Cancellation is checked before each type's two catalogue queries, so at most one type's
        // queries run after the flag drops.
        if (!procesando) {
            r.cancelado = true;
            return r;
        }
        const int32_t tipo = idDeItem(item);
        TMedidaSolicitada m;
        m.nombre = textoDeItem(item);
        // Unidades runs before NidMedida; if either throws, the job fails before anything has been
        // written.
        const std::string unidades = controlador.Unidades(tipo);
        m.nidMedida = controlador.NidMedida(pedido.idCentral, tipo);
        m.esAngulo = EsUnidadDeAngulo(unidades);
        solicitud.medidas.push_back(std::move(m));
    }
    // A flag dropped during the last type's queries is caught here, before GenerarSeries starts.
    if (!procesando) {
        r.cancelado = true;
        return r;
    }

    // The job runs as its parameters file reads back (names with '_' for
    // blanks), but the file itself is written only once the job has ended:
    // a cancelled job writes and replaces nothing. A job that fails for any
    // other reason still leaves its parameters file, to be run again. What
    // the file does not hold (the workbook format, the policy) is the
    // window's.
    const std::string parametros = TextoParametros(solicitud);
    TSolicitudSeries releida = LeerParametrosDeTexto(pedido.archivoParametros, parametros);
    // These two fields are not carried by the parameters text, so they are copied from the request
    // as built.
    releida.extensionLibro = solicitud.extensionLibro;
    releida.politica = solicitud.politica;
    const auto escribirParametros = [&] {
        EscribirArchivoAtomico(RutaDeTexto(pedido.archivoParametros), parametros,
                               {.crearCarpetas = true});
    };
    r.politica = solicitud.politica;
    try {
        r.calidad = GenerarSeries(conexion, pedido.archivoSeries, releida, seguimiento);
    } catch (const ErrorTrabajoCancelado&) {
        r.cancelado = true;
        return r;
    } catch (...) {
        try {
            escribirParametros();
        } catch (...) {
            // The job's own error is the one to show.
        }
        // The rethrow keeps the job's own exception type for the caller.
        throw;
    }
    // This runs only on success, and a failure to write the parameters here propagates even though
    // the series file has already been written.
    escribirParametros();

    r.archivo = pedido.archivoSeries;
    r.archivos = ArchivosDelPedido(pedido);
    // One angle flag per requested measure, in request order, so the chart can tell directions
    // from other measures.
    for (const TMedidaSolicitada& m : solicitud.medidas) r.esAngulo.push_back(m.esAngulo);
    LeerParaGrafico(r);
    return r;
}

TResultadoComando GenerarPotenciaDeTodas(TDBrosxCon& conexion,
                                         const std::vector<std::string>& centrales,
                                         const std::string& carpeta, int32_t kDiaDesde,
                                         int32_t kDiaHasta, const TSeguimientoTrabajo& seguimiento,
                                         const TPoliticaTrabajo& politica) {
    TResultadoComando r;
    r.politica = politica;
    TukestroController controlador(conexion);
    TProgresoAcumulado dias(seguimiento.dias);
    for (size_t i = 0; i < centrales.size(); ++i) {
        const int32_t idCentral = idDeItem(centrales[i]);
        // The plant index is reported before its work, so with 3 plants the calls are (0,3),
        // (1,3), (2,3).
        if (seguimiento.medida) seguimiento.medida(i, centrales.size());
        const std::string archivo = NombreArchivoCentral(carpeta, idCentral, kSufijoDiezminutal);
        CrearCarpetaDe(archivo);
        Avisar(seguimiento.consola, "Central: " + std::to_string(idCentral));
        Avisar(seguimiento.informar, "descargando medidas...");
        // This is -1 when the plant has no active power measure; the job still writes that plant's
        // file.
        const int32_t nid = controlador.NidMedida(idCentral, kTipoPotenciaActiva);
        Avisar(seguimiento.consola, "Medida: " + std::to_string(nid));

        TCalidadMedida calidad;
        calidad.nombre =
            kNombrePotenciaActiva + std::string(" (c") + std::to_string(idCentral) + ")";
        calidad.nidMedida = nid;
        TResumenSincronizacion sincronizacion;
        // With marcarDiasFallidos the daily synchronisation is called directly, with its last
        // argument set; otherwise it goes through the controller.
        if (politica.marcarDiasFallidos) {
            SincronizarDiarios(conexion, nid, kDiaDesde, kDiaHasta, dias.Siguiente(),
                               &sincronizacion, true);
        } else {
            controlador.Sincronizar(nid, kDiaDesde, kDiaHasta, dias.Siguiente(), &sincronizacion);
        }
        calidad.diasBajados = sincronizacion.diasBajados;
        calidad.diasAlDia = sincronizacion.diasAlDia;
        calidad.diasFallidos = sincronizacion.diasFallidos;

        if (seguimiento.escribiendo) seguimiento.escribiendo();
        TOpcionesEscritura opciones;
        opciones.politica = politica.Huecos();
        // The writer takes one list of omitted days per series, and this file has a single series,
        // so the failed days go into list 0.
        opciones.diasOmitidos.emplace_back();
        for (const TDiaFallido& f : calidad.diasFallidos) opciones.diasOmitidos[0].push_back(f.dia);
        // The window ends at kDiaHasta + 1.0, so the last requested day is written whole.
        const TEscritorSeries escritor({nid}, {kNombrePotenciaActiva}, kDiaDesde, kDiaHasta + 1.0,
                                       PasoEnDias(60), {false});
        TArchivoAtomico salida(RutaDeTexto(archivo), {.crearCarpetas = true});
        std::vector<int64_t> arrastrados;
        calidad.pasos = escritor.Escribir(salida, opciones, &arrastrados).at(0);
        // The file is installed only after Escribir has returned.
        salida.Instalar();
        // Ids of 0 or below, such as the -1 of a missing measure, get no gap analysis and are not
        // marked conHuecos.
        if (nid > 0) {
            calidad.conHuecos = true;
            calidad.huecos = AnalizarHuecos(nid, kDiaDesde, kDiaHasta, sincronizacion.diasListados,
                                            opciones.diasOmitidos[0]);
            calidad.pasosArrastrados = arrastrados.at(0);
        }
        r.calidad.push_back(calidad);
        // r.archivo ends as the last plant's file, which is the one read back for the chart.
        r.archivo = archivo;
        r.archivos.push_back(archivo);
    }
    r.esAngulo = {false};
    // With no plants there is no file to read.
    if (!r.archivo.empty()) LeerParaGrafico(r);
    return r;
}

std::vector<std::string> ArchivosDelPedido(const TPedidoSeries& pedido) {
    // The order is the series file, its workbook when one is requested, then the parameters file.
    std::vector<std::string> archivos{pedido.archivoSeries};
    if (pedido.solicitud.generarLibro) {
        archivos.push_back(LibroDe(pedido.archivoSeries, pedido.solicitud.extensionLibro));
    }
    archivos.push_back(pedido.archivoParametros);
    return archivos;
}

std::vector<std::string> ArchivosDeTodas(const std::vector<std::string>& centrales,
                                         const std::string& carpeta) {
    std::vector<std::string> archivos;
    archivos.reserve(centrales.size());
    for (const std::string& item : centrales) {
        // These are the same names GenerarPotenciaDeTodas writes, one per plant item.
        archivos.push_back(NombreArchivoCentral(carpeta, idDeItem(item), kSufijoDiezminutal));
    }
    return archivos;
}

std::vector<std::string> Existentes(const std::vector<std::string>& archivos) {
    std::vector<std::string> existentes;
    for (const std::string& a : archivos) {
        std::error_code error;
        // With the error_code overload, a path whose state cannot be checked counts as absent
        // instead of throwing.
        if (std::filesystem::exists(RutaDeTexto(a), error)) existentes.push_back(a);
    }
    return existentes;
}

std::vector<std::string> LibrosSueltos(const std::vector<std::string>& series,
                                       const std::vector<std::string>& escritos) {
    std::vector<std::string> sueltos;
    for (const std::string& s : series) {
        // Every workbook format is checked next to each series file, and any that exists but that
        // this job will not write is listed.
        for (const char* extension : {".ods", ".xlsx", ".xls"}) {
            const std::string libro = LibroDe(s, extension);
            std::error_code error;
            if (std::find(escritos.begin(), escritos.end(), libro) == escritos.end() &&
                std::filesystem::is_regular_file(RutaDeTexto(libro), error)) {
                sueltos.push_back(libro);
            }
        }
    }
    return sueltos;
}

namespace {

// "3 archivos" / "1 archivo", and the first few names, one per line.
constexpr size_t kNombresMostrados = 5;

std::string ListaDeNombres(const std::vector<std::string>& archivos) {
    std::string texto;
    // With 7 files, 5 names are listed and then "… y 2 más".
    for (size_t i = 0; i < archivos.size() && i < kNombresMostrados; ++i) {
        texto += "\n    " + TextoDeRuta(RutaDeTexto(archivos[i]).filename());
    }
    if (archivos.size() > kNombresMostrados) {
        texto += "\n    … y " + std::to_string(archivos.size() - kNombresMostrados) + " más";
    }
    return texto;
}

}  // namespace

std::string TextoPreguntaReemplazo(const std::vector<std::string>& existentes,
                                   const std::vector<std::string>& librosQueNoCorresponderan) {
    const size_t n = existentes.size();
    // Zero files takes the plural wording.
    std::string texto = n == 1
                            ? "Ya existe 1 archivo que se reemplazará"
                            : "Ya existen " + std::to_string(n) + " archivos que se reemplazarán";
    if (!existentes.empty()) {
        // The folder is taken from the first file only.
        texto +=
            " en la carpeta " + TextoDeRuta(RutaDeTexto(existentes.front()).parent_path()) + ":";
    }
    texto += ListaDeNombres(existentes);
    if (!librosQueNoCorresponderan.empty()) {
        const size_t m = librosQueNoCorresponderan.size();
        texto += m == 1 ? "\n\n1 libro anterior quedará sin reemplazar y ya no corresponderá a "
                          "su archivo de series:"
                        : "\n\n" + std::to_string(m) +
                              " libros anteriores quedarán sin reemplazar y ya no corresponderán "
                              "a sus archivos de series:";
        texto += ListaDeNombres(librosQueNoCorresponderan);
    }
    texto += "\n\n¿Desea reemplazarlos? Con «No» no se escribe nada.";
    return texto;
}

std::string DetalleSinCentrales(const std::string& error, const TDBrosxCon& conexion) {
    std::string texto = "Causa: " + error + "\n";
    texto += "Servicio de consultas: " + conexion.host + ", puerto " + conexion.puerto + "\n";
    texto += "query_host tomado de: " + OrigenDe("query_host", "VARN_QUERY_HOST") + "\n";
    texto += "query_port tomado de: " + OrigenDe("query_port", "VARN_QUERY_PORT");
    // Only the proxy host decides whether a proxy is shown.
    if (!conexion.proxy_host.empty()) {
        texto += "\nProxy: " + conexion.proxy_host + ", puerto " + conexion.proxy_puerto +
                 " (ARCHIVO > CONFIGURACIÓN)";
    } else {
        texto += "\nSin proxy (ARCHIVO > CONFIGURACIÓN)";
    }
    return texto;
}

// Progress never goes back and never passes Total().
void TAvanceFijo::Subir(size_t valor) { hechos_ = std::max(hechos_, std::min(valor, Total())); }

void TAvanceFijo::Medida(size_t i) {
    medida_ = i;
    // The cumulative counts last reported become this measure's base, so its own counts start at
    // zero.
    baseHechos_ = ultimoHechos_;
    baseTotal_ = ultimoTotal_;
    bajados_ = aBajar_ = 0;
    // Every earlier measure counts as fully done: measure 2 of 10-day measures starts at 20.
    Subir(i * dias_);
}

void TAvanceFijo::Dias(size_t hechosAcumulados, size_t totalAcumulado) {
    ultimoHechos_ = hechosAcumulados;
    ultimoTotal_ = totalAcumulado;
    // The min stops the subtraction from wrapping when a count is lower than its base.
    bajados_ = hechosAcumulados - std::min(baseHechos_, hechosAcumulados);
    aBajar_ = totalAcumulado - std::min(baseTotal_, totalAcumulado);
    // The days of this measure that need no download are done already.
    const size_t aBajar = std::min(aBajar_, dias_);
    // For example, with dias_ 10, medida_ 2, a base of 5 done of 8, and a report of 7 of 12:
    // bajados_ is 2 and aBajar_ is 4, so 6 days need no download and progress rises to 20 + 6 + 2
    // = 28.
    Subir(medida_ * dias_ + (dias_ - aBajar) + std::min(bajados_, aBajar));
}

}  // namespace varn
