// TSeriesDeDatos written as a series workbook: the versioned layout on the
// first sheet, the legend of its marks and series, and a job's quality
// summary. Reading a series (text or workbook) is series_datos.cpp.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "series/formato_series.h"
#include "series/series_datos.h"
#include "support/archivo_atomico.h"
#include "support/convenciones.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "workbook/libro_opencalc.h"

namespace varn {
namespace {

// Width of a text in digits, with room on both sides.
double AnchoConMargen(std::string_view texto) { return AnchoTexto(texto) + 1.5; }

// Width of a date-time shown in `formato`: every letter stands for a digit.
double AnchoFecha(const char* formato) {
    std::string muestra = formato;
    for (char& c : muestra) {
        if (EsLetra(c)) c = '0';
    }
    return AnchoConMargen(muestra);
}

// Numbers need room for a mark (-555555) and a few decimals of a value.
constexpr double kAnchoMinimoValores = 12.0;

// Second worksheet: what the marks mean, and what the series are.
// Width of the legend's two columns together, in digits: what a portrait A4
// or Letter page holds between its default margins, with room for a reader
// whose default font is wider than the one the book names.
constexpr double kAnchoLeyenda = 60.0;

// The legend has two columns, so that it prints on the width of one page:
// labels (and the marks) in the first, and in the second the values and
// every explanation, wrapped within the column.
void EscribirLeyenda(TLibroOpenCalc& libro, const TSeriesDeDatos& s,
                     const std::vector<std::string>& politica) {
    libro.NuevaHoja("Leyenda");
    double anchoA = 0;
    const auto rotulo = [&](const char* texto) {
        anchoA = std::max(anchoA, AnchoConMargen(texto));
        libro.EscribirTexto(texto);
    };
    libro.EscribirTextoYSaltar("Marcas (valores que no son mediciones)");
    const std::pair<double, const char*> marcas[] = {
        {kMarcaInvalida, "inválido: una muestra marcada como inválida cae en el paso"},
        {kMarcaSinDato, "sin datos: las muestras se acabaron antes del final del paso"},
        {kMarcaSinValor, "sin valor: no hay ninguna muestra en el primer instante ni antes"},
        {kMarcaSinMedida, "sin medida: la columna no tiene medida"},
    };
    for (const auto& [valor, significado] : marcas) {
        libro.EscribirReal(valor, TEstiloCelda::Marca);
        libro.EscribirTextoYSaltar(significado);
    }
    anchoA = std::max(anchoA, kAnchoMinimoValores);
    libro.NuevaFila();
    for (int32_t j = 0; j < s.NSeries(); ++j) {
        if (j == 0) {
            rotulo("Series");
        } else {
            libro.EscribirTexto("");
        }
        const std::string& nombre = s.Nombres()[static_cast<size_t>(j)];
        if (j == s.NSeries() - 1 && nombre == sas::kNombreDesvio) {
            libro.EscribirTextoYSaltar(nombre +
                                       ": desviación estándar de la primera serie dentro del paso");
        } else {
            libro.EscribirTextoYSaltar(nombre);
        }
    }
    // The values are texts: in the wide second column a number would sit
    // at its far right, away from its label.
    rotulo("Paso (horas)");
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.14g", s.PeriodoHoras());
    libro.EscribirTextoYSaltar(texto);
    std::snprintf(texto, sizeof texto, "%.6g minutos", s.PeriodoHoras() * 60.0);
    libro.EscribirTexto("");
    libro.EscribirTextoYSaltar(texto);
    rotulo("Primera muestra");
    libro.EscribirTextoYSaltar(FechaHoraConSegundos(s.PrimeraMuestra()));
    rotulo("Filas");
    libro.EscribirTextoYSaltar(std::to_string(s.NPuntos()));
    rotulo("Archivo de origen");
    libro.EscribirTextoYSaltar(s.Archivo());
    libro.NuevaFila();
    rotulo("Notas");
    libro.EscribirTextoYSaltar(
        "Cada fila es el promedio del paso que termina en su fecha y hora; la primera fila, el "
        "valor en el instante inicial.");
    libro.EscribirTexto("");
    libro.EscribirTextoYSaltar("Las fechas cuentan días desde 1899-12-30 (día 0).");
    // The policy for holes the series was written under, when there was one.
    if (!politica.empty()) {
        libro.NuevaFila();
        rotulo("Política de huecos");
        for (size_t i = 0; i < politica.size(); ++i) {
            if (i > 0) libro.EscribirTexto("");
            libro.EscribirTextoYSaltar(politica[i]);
        }
    }
    libro.FijarAnchoColumna(0, anchoA);
    libro.FijarAnchoColumna(1, std::max(kAnchoLeyenda - anchoA, AnchoFecha("yyyy-mm-dd hh:mm:ss")));
    libro.AjustarTextoColumna(1);
}

// Third worksheet of a job's copy: its quality summary, one line per row,
// and each part of a line after a "; " on a row of its own, further
// indented, so that a printed page holds it.
void EscribirCalidad(TLibroOpenCalc& libro, const std::vector<std::string>& lineas) {
    libro.NuevaHoja("Calidad");
    double ancho = kAnchoMinimoValores;
    const auto fila = [&](const std::string& texto) {
        ancho = std::max(ancho, AnchoConMargen(texto));
        libro.EscribirTextoYSaltar(texto);
    };
    for (const std::string& linea : lineas) {
        const size_t sangria = linea.find_first_not_of(' ');
        const std::string margen(sangria == std::string::npos ? 0 : sangria + 2, ' ');
        size_t desde = 0;
        for (size_t p = linea.find("; "); p != std::string::npos; p = linea.find("; ", desde)) {
            fila((desde == 0 ? std::string() : margen) + linea.substr(desde, p - desde));
            desde = p + 2;
        }
        fila((desde == 0 ? std::string() : margen) + linea.substr(desde));
    }
    // A long line runs on over the empty cells to its right.
    libro.FijarAnchoColumna(0, std::min(ancho, 60.0));
}

}  // namespace

const char* FormatoInstantesLibro(double periodoHoras, int32_t minuto, int32_t segundo) {
    // Whole multiples of a unit, to a hundredth of a second (a step read as
    // single precision is a few microseconds off).
    const double paso = periodoHoras * 3600.0;
    const auto entero = [&](double unidad) {
        return std::isfinite(paso) &&
               std::fabs(paso / unidad - std::round(paso / unidad)) * unidad < 0.01;
    };
    if (segundo != 0 || !entero(60.0)) return "yyyy-mm-dd hh:mm:ss";
    if (minuto != 0 || !entero(3600.0)) return "yyyy-mm-dd hh:mm";
    return "yyyy-mm-dd hh";
}

void TSeriesDeDatos::EscribirLibro(const std::string& destino) const {
    TArchivoAtomico salida(RutaDeTexto(destino));
    EscribirLibro(salida);
    salida.Instalar();
}

void TSeriesDeDatos::EscribirLibro(TArchivoAtomico& salida) const { EscribirLibro(salida, {}); }

void TSeriesDeDatos::EscribirLibro(TArchivoAtomico& salida, const TNotasLibro& notas) const {
    TLibroOpenCalc libro(true, TextoDeRuta(salida.Destino()));
    SeccionFormatoEstandar seccion;
    const char* const formatoInstante =
        FormatoInstantesLibro(c_.periodoHoras, c_.minuto, c_.segundo);
    const int32_t nSeries = NSeries();
    const TDAofString& nombres = c_.nombres;

    libro.EscribirTexto(sas::kRotuloVersion);
    libro.EscribirEntero(sas::kVersionEscrita);
    libro.EscribirTexto(sas::kSeparadorDescripcion);
    libro.EscribirTextoYSaltar(c_.descripcion);
    libro.EscribirEnteroYSaltar(nSeries);
    for (int32_t v : {c_.anio, c_.mes, c_.dia, c_.hora, c_.minuto, c_.segundo})
        libro.EscribirTexto(std::to_string(v));
    libro.EscribirTextoYSaltar(sas::kComentarioFechaVersion);
    libro.EscribirReal(c_.periodoHoras);
    libro.EscribirTextoYSaltar(sas::kComentarioPeriodoVersion);
    libro.EscribirEntero(c_.nPuntos);
    libro.EscribirTextoYSaltar(sas::kComentarioNPuntos);
    libro.EscribirReal(c_.puntosPorCiclo);
    libro.EscribirTextoYSaltar(sas::kComentarioPuntosPorCiclo);
    libro.EscribirEntero(NCronicas());
    libro.EscribirTextoYSaltar(sas::kComentarioNCronicas);
    std::string letras;
    for (TIPO_SERIE t : c_.tipos) {
        letras.push_back(t == TIPO_SERIE::ENTRADA ? sas::kLetraEntrada : sas::kLetraSalida);
    }
    libro.EscribirTexto(letras);
    libro.EscribirTextoYSaltar(sas::kComentarioTipos);

    // Readable as opened: the date column fits its dates, each series column
    // its name, and the names stay in view (rows down to the first names row
    // and the date column frozen).
    libro.FijarAnchoColumna(0, AnchoFecha(formatoInstante));
    for (int32_t j = 0; j < nSeries; ++j) {
        libro.FijarAnchoColumna(j + 1, std::max(kAnchoMinimoValores, AnchoConMargen(nombres[j])));
    }
    for (int32_t k = 1; k <= NCronicas(); ++k) {
        libro.NuevaFila();
        libro.EscribirTexto(sas::kRotuloCronica);
        libro.EscribirEnteroYSaltar(k);
        libro.EscribirTexto("");
        for (const std::string& nombre : nombres) libro.EscribirTexto(nombre);
        if (k == 1) {
            libro.FijarPanelesFijos(libro.fila + 1, 1);
            // The names head every printed page.
            libro.FijarFilasTitulo(libro.fila, 1);
        }
        libro.NuevaFila();
        const TDAOfVectR& cronica = c_.cronicas[static_cast<size_t>(k - 1)];
        for (int32_t i = 1; i <= c_.nPuntos; ++i) {
            libro.EscribirFechaHora(primeraMuestra_ + (i - 1) * dtEntreMuestras_, formatoInstante);
            for (const TVectR& v : cronica) {
                const double x = v[i];
                // Marks keep their values (readers need them) but look apart.
                libro.EscribirReal(x, ClasificarValor(x) == TClaseValor::Valor
                                          ? TEstiloCelda::Normal
                                          : TEstiloCelda::Marca);
            }
            libro.NuevaFila();
        }
    }
    EscribirLeyenda(libro, *this, notas.politica);
    if (!notas.calidad.empty()) EscribirCalidad(libro, notas.calidad);
    libro.Guardar(salida);
}

}  // namespace varn
