#include "lote.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "codigos.h"
#include "progreso.h"
#include "series/generador_series.h"
#include "series/parametros.h"
#include "series/resumen_calidad.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_entrada.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

// The day of a command-line argument; an error names the argument and the
// form it must have before the conversion's own text:
//   PRIMER_DIA (tercer argumento, una fecha aaaa-mm-dd): "09/12/2026" no es una fecha aaaa-mm-dd
int32_t DiaDeArgumento(const std::string& texto, const char* nombre, const char* posicion) {
    try {
        return IsoADiaEscrito(texto);
    } catch (const ErrorConversion& e) {
        throw ErrorConversion(std::string(nombre) + " (" + posicion +
                              " argumento, una fecha aaaa-mm-dd): " + e.what());
    }
}

// varn_batch writes the series file as text whatever its name: a name ending
// like a workbook would give a text file that no spreadsheet opens.
void ExigirSerieDeTexto(const std::string& archivoSeries) {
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

int EjecutarLote(TDBrosxCon& conexion, const std::vector<std::string>& argumentos) {
    const std::string archivoParametros = argumentos.empty() ? std::string() : argumentos[0];
    const std::string archivoSeries = argumentos.size() > 1 ? argumentos[1] : std::string();
    if (archivoSeries.empty()) {
        throw Excepcion("Falta el archivo de series a escribir (segundo argumento)");
    }
    ExigirSerieDeTexto(archivoSeries);
    // No output may replace the parameters file, whatever the names look like.
    constexpr const char* kRemedio = "elija otro nombre para el archivo de series";
    ExigirSalidaDistintaDeEntrada(RutaDeTexto(archivoSeries), "el archivo de series",
                                  RutaDeTexto(archivoParametros), "el archivo de parámetros",
                                  kRemedio);
    TParametrosLote p = LeerParametros(archivoParametros);
    if (argumentos.size() > 2) p.diaDesde = DiaDeArgumento(argumentos[2], "PRIMER_DIA", "tercer");
    if (argumentos.size() > 3) p.diaHasta = DiaDeArgumento(argumentos[3], "ULTIMO_DIA", "cuarto");
    if (p.generarODS) {
        ExigirSalidaDistintaDeEntrada(RutaDeTexto(archivoSeries).replace_extension(".ods"),
                                      "la copia en libro del archivo de series",
                                      RutaDeTexto(archivoParametros), "el archivo de parámetros",
                                      kRemedio);
    }
    // The setting is read before the job, so a bad value costs no download.
    const bool sinDatosEsError = Ajustes().sin_datos_es_error;
    const TPoliticaTrabajo politica = PoliticaDeAjustes();

    TProgresoConsola progreso;
    std::vector<TCalidadMedida> calidad;
    TSeguimientoTrabajo seguimiento;
    seguimiento.informar = [&progreso](const std::string& linea) {
        progreso.Borrar();
        EscribirLinea(linea);
    };
    seguimiento.medida = [&progreso, &p](size_t i, size_t n) {
        progreso.Medida(i + 1, n, p.nombreSerie[i]);
    };
    seguimiento.dias = [&progreso](size_t hechos, size_t total) { progreso.Dias(hechos, total); };
    seguimiento.calidad = &calidad;
    seguimiento.politica = politica;
    try {
        GenerarSeriesConSeguimiento(conexion, archivoSeries, p.diaDesde, p.diaHasta, p.minutos,
                                    p.generarODS, p.esAngulo, p.nidMedida, p.nombreSerie,
                                    seguimiento);
    } catch (...) {
        progreso.Borrar();
        throw;
    }
    progreso.Borrar();

    std::cout.flush();
    for (const std::string& l : LineasResumenCalidad(calidad, politica)) std::cerr << l << '\n';
    auto avisos = AvisosSinDatos(calidad, p.diaDesde, p.diaHasta);
    for (std::string& l : AvisosHuecos(calidad, politica)) avisos.push_back(std::move(l));
    for (const std::string& l : avisos) std::cerr << l << '\n';
    std::cerr.flush();
    return !avisos.empty() && sinDatosEsError ? kEstadoSinDatos : 0;
}

}  // namespace varn
