// The series container: one or more time series sampled at a fixed period,
// in one or more chronicles (independent realisations of the same series),
// read from a series file (.sas text, plain layout or versions 1 to 3) or a
// series workbook (.ods), and written back as a series workbook. The layouts,
// the marks and kValorError are in scada_store/formato_series.h.
//
// Reading enters a standard-convention section (decimal ".") and always ends
// it, also on failure. Every failure while opening or reading is one
// Excepcion whose message is exactly "Error leyendo línea: " + the number of
// lines read so far (0 when the file cannot be opened; the total number of
// lines read for an invalid first-sample date or time).
//
// A container is a plain value owned by whoever reads it; not synchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scada_store/formato_series.h"
#include "support/matreal.h"
#include "support/xmatdefs.h"

namespace varn {

class TArchivoAtomico;

enum class TIPO_SERIE : int32_t { SALIDA = 0, ENTRADA = 1 };
using TDAOfTipoSerie = std::vector<TIPO_SERIE>;

// Format of a series workbook's date-time column for a step of periodoHoras
// hours and a first sample at minute:segundo: "yyyy-mm-dd hh" when every
// instant falls on a whole hour, "yyyy-mm-dd hh:mm" when on whole minutes
// (a 10-minute series), else "yyyy-mm-dd hh:mm:ss".
const char* FormatoInstantesLibro(double periodoHoras, int32_t minuto, int32_t segundo);

class TSeriesDeDatos {
  public:
    // Reads a series file. A name whose extension is exactly ".ods" is read as
    // a series workbook (TLibroOpenCalc, rows as TAB-joined lines), any other
    // name as text. On success chronicle 1 is current. Throws Excepcion
    // ("Error leyendo línea: N") on any failure; counts that the file is too
    // small to hold (series, samples, chronicles) fail at their line before
    // any storage is allocated.
    //   auto s = TSeriesDeDatos::CreateFromArchivo("c12_horaria.sas");
    static std::unique_ptr<TSeriesDeDatos> CreateFromArchivo(const std::string& archivo);

    // An empty container (no series); fill the fields and call Clasificar to
    // build one by hand.
    TSeriesDeDatos() = default;
    TSeriesDeDatos(const TSeriesDeDatos&) = delete;
    TSeriesDeDatos& operator=(const TSeriesDeDatos&) = delete;

    // Makes chronicle k (1..nCronicas) current: seriesActuales, salidas and
    // entradas then refer to its vectors. Throws ErrorIndiceLista otherwise.
    void SeleccionarCronica(int32_t k);

    // Writes the container as a series workbook (versioned layout, version
    // 3) to `archivo` (.ods, .xlsx or .xls), replacing an existing regular
    // file only once the new one is complete. The layout is worksheet "x";
    // it opens readable: column widths that fit the dates and the names, the
    // rows down to the names and the date column frozen, the dates in
    // FormatoInstantesLibro, the marks (-555555, -222222, -121111, -111111)
    // grey on a pale fill. A second worksheet, "Leyenda", says what the marks
    // mean and lists the names, the step, the first sample and the source
    // file (readers take the first worksheet only). Throws Excepcion on
    // failure (ErrorEntradaSalida when `archivo` exists and is not a regular
    // file); the convention section is ended either way.
    void EscribirLibro(const std::string& archivo);
    // The same written into salida's temporary file (the format from the
    // extension of its destination); the caller installs it.
    void EscribirLibro(TArchivoAtomico& salida);

    // What a job adds to its workbook copy. Each text is one row: the lines
    // of `calidad` on a worksheet of their own, "Calidad", after the legend;
    // the lines of `politica` at the end of the legend, under "Política de
    // huecos" (nothing when empty). Readers still take the first worksheet
    // only. Without notes the workbook is what EscribirLibro(salida) writes.
    struct TNotasLibro {
        std::vector<std::string> calidad;
        std::vector<std::string> politica;
    };
    void EscribirLibro(TArchivoAtomico& salida, const TNotasLibro& notas);

    // Recomputes primeraMuestra, inicioAnio, inicioDia, dtEntreMuestras,
    // duracionCiclo, origenCiclo and faseInicial from the calendar fields.
    // Throws ErrorConversion when the first-sample date or time is invalid.
    void CalcularDerivados();

    // Counts the kinds, fills salidas/entradas names and selects chronicle 1.
    void Clasificar();

    int32_t version = 0;
    std::string archivo;
    int32_t nSeries = 0;
    std::string descripcion;
    int32_t anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
    double periodoHoras = 0.0;
    int32_t nPuntos = 0;
    double puntosPorCiclo = 0.0;
    int32_t nCronicas = 1;
    TDAofString nombres;
    TDAOfTipoSerie tipos;
    // cronicas[k - 1][j] is series j (0-based, column order) of chronicle k.
    std::vector<TDAOfVectR> cronicas;

    int32_t cronicaActual = 0;
    // These refer to vectors owned through `cronicas`.
    std::vector<TVectR*> seriesActuales;
    std::vector<TVectR*> salidas;
    std::vector<TVectR*> entradas;
    int32_t nSalidas = 0, nEntradas = 0;
    TDAofString nombresSalidas, nombresEntradas;

    double primeraMuestra = 0.0;
    double inicioAnio = 0.0;
    double inicioDia = 0.0;
    double dtEntreMuestras = 0.0;
    double duracionCiclo = 0.0;
    double origenCiclo = 0.0;
    double faseInicial = 0.0;
};

}  // namespace varn
