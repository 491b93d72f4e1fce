/*
 * Runs the series mode of varn_batch. LeerArgumentosLote only splits the command line.
 * EjecutarLote refuses a workbook-like series name, reads the parameters file and lets the day
 * arguments replace its days. It then checks the final output names against the parameters file
 * and hands the job to GenerarSeries with progress and interruption hooks. Every refusal comes
 * before GenerarSeries starts, so none costs a download. Afterwards the quality summary and the
 * no-data and gap warnings go to standard error, and with sin_datos_es_error they decide the exit
 * status.
 */
#include "lote.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "codigos.h"
#include "progreso.h"
#include "series/generador_series.h"
#include "series/nombres_fechados.h"
#include "series/parametros.h"
#include "series/resumen_calidad.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_entrada.h"
#include "support/consola.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

// The day of a command-line argument (aaaa-mm-dd, hoy, ayer or -N); an
// error names the argument and the forms it may have before the
// conversion's own text:
//   PRIMER_DIA (tercer argumento: una fecha aaaa-mm-dd, hoy, ayer o -N): "09/12/2026" no es una
//   fecha aaaa-mm-dd
int32_t DiaDeArgumento(const std::string& texto, const char* nombre, const char* posicion,
                       int32_t hoy) {
    // DiaRelativo reads the text against today; only its ErrorConversion is rewrapped, and any
    // other exception propagates unchanged.
    try {
        return DiaRelativo(texto, hoy);
    } catch (const ErrorConversion& e) {
        throw ErrorConversion(std::string(nombre) + " (" + posicion +
                              " argumento: una fecha aaaa-mm-dd, hoy, ayer o -N): " + e.what());
    }
}

// varn_batch writes the series file as text whatever its name: a name ending
// like a workbook would give a text file that no spreadsheet opens.
void ExigirSerieDeTexto(const std::string& archivoSeries) {
    // Only the last extension counts, lowercased: "semana.XLSX" gives ".xlsx" and is refused,
    // while "semana.ods.sas" gives ".sas" and passes.
    const std::string extension = Minusculas(TextoDeRuta(RutaDeTexto(archivoSeries).extension()));
    constexpr std::array<std::string_view, 3> kLibros{".ods", ".xlsx", ".xls"};
    if (std::find(kLibros.begin(), kLibros.end(), extension) == kLibros.end()) return;
    throw Excepcion(
        "El archivo de series no puede ser un libro (" + TextoVisible(archivoSeries) +
        "): varn_batch escribe la serie como texto. Nómbrelo con la extensión .sas y, para tener "
        "también el libro, ponga 1 en la línea 4 del archivo de parámetros (Generar ODS): la "
        "copia se escribe junto a la serie, con el mismo nombre y la extensión .ods");
}

}  // namespace

TArgumentosLote LeerArgumentosLote(const std::vector<std::string>& argumentos) {
    TArgumentosLote a;
    std::vector<std::string> posiciones;
    for (const std::string& x : argumentos) {
        if (x == "--fechar") {
            a.fechar = true;
        } else if (x.starts_with("--")) {
            throw ErrorUso("Opción desconocida: " + TextoVisible(x) +
                           " (la única opción del modo de series es --fechar)");
        } else {
            posiciones.push_back(x);
        }
    }
    // Zero positions and one position give the same message, because a lone position is taken as
    // the parameters file.
    if (posiciones.size() < 2) {
        throw ErrorUso("Falta el archivo de series a escribir (segundo argumento)");
    }
    if (posiciones.size() > 4) {
        throw ErrorUso("Sobra el argumento " + TextoVisible(posiciones[4]) +
                       ": el modo de series toma a lo sumo cuatro (ARCHIVO_PARAMETROS "
                       "ARCHIVO_SERIES [PRIMER_DIA [ULTIMO_DIA]])");
    }
    a.archivoParametros = posiciones[0];
    a.archivoSeries = posiciones[1];
    if (posiciones.size() > 2) a.primerDia = posiciones[2];
    if (posiciones.size() > 3) a.ultimoDia = posiciones[3];
    return a;
}

int EjecutarLote(TDBrosxCon& conexion, const TArgumentosLote& argumentos,
                 const std::atomic<bool>* interrupcion) {
    const std::string& archivoParametros = argumentos.archivoParametros;
    // Checked on the name as typed, before the parameters file is even opened.
    ExigirSerieDeTexto(argumentos.archivoSeries);
    // No output may replace the parameters file, whatever the names look like.
    constexpr const char* kRemedio = "elija otro nombre para el archivo de series";
    // p carries the parameters file's days, workbook flag and measures; the day arguments and the
    // deployment policy are put into it below.
    TSolicitudSeries p = LeerParametros(archivoParametros);
    const int32_t hoy = DiaDeHoyLocal();
    if (!argumentos.primerDia.empty()) {
        p.diaDesde = DiaDeArgumento(argumentos.primerDia, "PRIMER_DIA", "tercer", hoy);
    }
    if (!argumentos.ultimoDia.empty()) {
        p.diaHasta = DiaDeArgumento(argumentos.ultimoDia, "ULTIMO_DIA", "cuarto", hoy);
    }
    // The dated name is built from the days after any override, so it matches the interval
    // actually run.
    const std::string archivoSeries =
        argumentos.fechar ? NombreFechado(argumentos.archivoSeries, p.diaDesde, p.diaHasta)
                          : argumentos.archivoSeries;
    ExigirSalidaDistintaDeEntrada(RutaDeTexto(archivoSeries), "el archivo de series",
                                  RutaDeTexto(archivoParametros), "el archivo de parámetros",
                                  kRemedio);
    // The .ods copy has the series file's path with its extension replaced, so it is checked only
    // when the parameters ask for it.
    if (p.generarLibro) {
        ExigirSalidaDistintaDeEntrada(RutaDeTexto(archivoSeries).replace_extension(".ods"),
                                      "la copia en libro del archivo de series",
                                      RutaDeTexto(archivoParametros), "el archivo de parámetros",
                                      kRemedio);
    }
    // Days that have not come yet have no data: the job runs (the caller may
    // mean it), but the marks it will be full of are announced.
    if (p.diaHasta > hoy && p.diaHasta >= p.diaDesde) {
        const std::string donde = argumentos.ultimoDia.empty()
                                      ? TextoVisible(archivoParametros) + ", línea 2 (último día)"
                                      : std::string("ULTIMO_DIA (cuarto argumento)");
        std::cerr << ("Aviso: " + donde + ": el último día, " + FechaHoraAIso(p.diaHasta) +
                      ", es posterior a hoy (" + FechaHoraAIso(hoy) +
                      "); los días que aún no llegaron no tienen datos y la serie los llevará "
                      "marcados (-222222 o -121111)\n")
                  << std::flush;
    }
    // The setting is read before the job, so a bad value costs no download.
    const bool sinDatosEsError = Ajustes().sin_datos_es_error;
    // The policy is stored in p for GenerarSeries; politica aliases it for the summary and gap
    // warnings after the job.
    p.politica = PoliticaDeAjustes();
    const TPoliticaTrabajo& politica = p.politica;

    TProgresoConsola progreso;
    std::vector<TCalidadMedida> calidad;
    TSeguimientoTrabajo seguimiento;
    // Each report line first erases the progress line, so the two never share a row.
    seguimiento.informar = [&progreso](const std::string& linea) {
        progreso.Borrar();
        EscribirLinea(linea);
    };
    seguimiento.medida = [&progreso, &p](size_t i, size_t n) {
        // i indexes p.medidas from 0 while the display counts from 1, so measure 0 shows as
        // "medida 1 de n".
        progreso.Medida(i + 1, n, p.medidas[i].nombre);
    };
    seguimiento.dias = [&progreso](size_t hechos, size_t total) { progreso.Dias(hechos, total); };
    if (interrupcion) seguimiento.cancelado = [interrupcion] { return interrupcion->load(); };
    try {
        calidad = GenerarSeries(conexion, archivoSeries, p, seguimiento);
    } catch (const ErrorTrabajoCancelado&) {
        // The progress line is erased and standard output flushed before the message, so the
        // message follows the progress lines already printed.
        progreso.Borrar();
        std::cout.flush();
        const std::string causa = NombreInterrupcion();
        std::cerr << "varn_batch interrumpido" << (causa.empty() ? "" : " (" + causa + ")")
                  << ": no se escribió ni se reemplazó ningún archivo; los días ya bajados "
                     "quedan en el almacén"
                  << std::endl;
        return kEstadoInterrumpido;
    } catch (...) {
        // Any other failure still erases the progress line and then propagates to
        // EjecutarPrograma.
        progreso.Borrar();
        throw;
    }
    progreso.Borrar();

    // Standard output is flushed first so that, when both streams share a log, the progress lines
    // come before the summary.
    std::cout.flush();
    for (const std::string& l : LineasResumenCalidad(calidad, politica)) std::cerr << l << '\n';
    auto avisos = AvisosSinDatos(calidad, p.diaDesde, p.diaHasta);
    for (std::string& l : AvisosHuecos(calidad, politica)) avisos.push_back(std::move(l));
    for (const std::string& l : avisos) std::cerr << l << '\n';
    std::cerr.flush();
    // The files are written either way; only the status changes, and only when there is at least
    // one warning and the setting is on.
    return !avisos.empty() && sinDatosEsError ? kEstadoSinDatos : 0;
}

}  // namespace varn
