// The series container: one or more time series sampled at a fixed period,
// in one or more chronicles (independent realisations of the same series),
// read from a series file (.sas text, plain layout or versions 1 to 3) or a
// series workbook (.ods), and written back as a series workbook. The layouts,
// the marks and kValorError are in series/formato_series.h. The workbook is
// written by series_datos_libro.cpp, the rest by series_datos.cpp.
//
// Reading enters a standard-convention section (decimal ".") and always ends
// it, also on failure. Every failure while opening or reading is one
// Excepcion whose message is exactly "Error leyendo línea: " + the number of
// lines read so far (0 when the file cannot be opened; the total number of
// lines read for an invalid first-sample date or time).
//
// A container is owned by whoever reads or makes it; not synchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "series/formato_series.h"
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

// The container keeps its own invariant: every chronicle holds one vector
// per series name, every vector nPuntos samples, and the derived values (the
// first sample's date-time, the step in days, the cycle, the outputs and
// inputs of the current chronicle) always follow the header and the kinds
// they come from. It is filled only whole, by reading a file or from a
// TContenido, and then read: only the current chronicle and the source
// file's label change.
class TSeriesDeDatos {
  public:
    // What a container is made of: a series file's header, the names and
    // kinds of its series, and the values of each chronicle
    // (cronicas[k - 1][j] is series j, 0-based in column order, of chronicle
    // k; its elements are indexed 1..nPuntos).
    struct TContenido {
        int32_t version = 0;
        std::string archivo;  // where it came from (shown in the workbook's legend)
        std::string descripcion;
        int32_t anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
        double periodoHoras = 0.0;
        int32_t nPuntos = 0;
        double puntosPorCiclo = 0.0;
        TDAofString nombres;
        TDAOfTipoSerie tipos;
        std::vector<TDAOfVectR> cronicas;
    };

    // Reads a series file. A name whose extension is exactly ".ods" is read as
    // a series workbook (TLibroOpenCalc, rows as TAB-joined lines), any other
    // name as text. On success chronicle 1 is current. Throws Excepcion
    // ("Error leyendo línea: N") on any failure; counts that the file is too
    // small to hold (series, samples, chronicles) fail at their line before
    // any storage is allocated.
    //   auto s = TSeriesDeDatos::CreateFromArchivo("c12_horaria.sas");
    static std::unique_ptr<TSeriesDeDatos> CreateFromArchivo(const std::string& archivo);

    // A container made from `contenido`, with chronicle 1 current. Requires
    // at least one chronicle, as many kinds as names, in every chronicle one
    // vector per name, and every vector of nPuntos >= 0 samples: otherwise
    // Excepcion naming the fault. An invalid first-sample date or time throws
    // ErrorConversion.
    explicit TSeriesDeDatos(TContenido contenido);
    // Not copied or moved: the current chronicle's lists point into it.
    TSeriesDeDatos(const TSeriesDeDatos&) = delete;
    TSeriesDeDatos& operator=(const TSeriesDeDatos&) = delete;

    // Makes chronicle k (1..NCronicas()) current: Serie, Salidas and
    // Entradas then give its vectors. Throws ErrorIndiceLista otherwise.
    void SeleccionarCronica(int32_t k);

    // The header, as read.
    int32_t Version() const { return c_.version; }
    const std::string& Archivo() const { return c_.archivo; }
    const std::string& Descripcion() const { return c_.descripcion; }
    double PeriodoHoras() const { return c_.periodoHoras; }
    double PuntosPorCiclo() const { return c_.puntosPorCiclo; }
    int32_t NSeries() const { return static_cast<int32_t>(c_.nombres.size()); }
    int32_t NPuntos() const { return c_.nPuntos; }
    int32_t NCronicas() const { return static_cast<int32_t>(c_.cronicas.size()); }
    const TDAofString& Nombres() const { return c_.nombres; }
    const TDAOfTipoSerie& Tipos() const { return c_.tipos; }
    // The name the workbook's legend gives as the source file. Only a label:
    // a job that reads its new file back from a transient names the file
    // the user gets.
    void FijarArchivo(std::string archivo) { c_.archivo = std::move(archivo); }

    // The current chronicle (1-based) and its series j (0-based, column
    // order; elements 1..NPuntos()). Serie throws ErrorIndiceLista for a j
    // out of range.
    int32_t CronicaActual() const { return cronicaActual_; }
    const TVectR& Serie(int32_t j) const;
    // The current chronicle's output and input series, in column order, and
    // their names (from the kinds).
    const std::vector<const TVectR*>& Salidas() const { return salidas_; }
    const std::vector<const TVectR*>& Entradas() const { return entradas_; }
    const TDAofString& NombresSalidas() const { return nombresSalidas_; }
    const TDAofString& NombresEntradas() const { return nombresEntradas_; }
    int32_t NSalidas() const { return static_cast<int32_t>(nombresSalidas_.size()); }
    int32_t NEntradas() const { return static_cast<int32_t>(nombresEntradas_.size()); }

    // Derived from the header: the first sample's date-time, the year's and
    // the day's start, the step in days, and the cycle (its length in days,
    // its origin and the first sample's phase in it).
    double PrimeraMuestra() const { return primeraMuestra_; }
    double InicioAnio() const { return inicioAnio_; }
    double InicioDia() const { return inicioDia_; }
    double DtEntreMuestras() const { return dtEntreMuestras_; }
    double DuracionCiclo() const { return duracionCiclo_; }
    double OrigenCiclo() const { return origenCiclo_; }
    double FaseInicial() const { return faseInicial_; }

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
    // file); the convention section is ended either way. The current
    // chronicle stays as it was.
    void EscribirLibro(const std::string& archivo) const;
    // The same written into salida's temporary file (the format from the
    // extension of its destination); the caller installs it.
    void EscribirLibro(TArchivoAtomico& salida) const;

    // What a job adds to its workbook copy. Each text is one row: the lines
    // of `calidad` on a worksheet of their own, "Calidad", after the legend;
    // the lines of `politica` at the end of the legend, under "Política de
    // huecos" (nothing when empty). Readers still take the first worksheet
    // only. Without notes the workbook is what EscribirLibro(salida) writes.
    struct TNotasLibro {
        std::vector<std::string> calidad;
        std::vector<std::string> politica;
    };
    void EscribirLibro(TArchivoAtomico& salida, const TNotasLibro& notas) const;

  private:
    // Recomputes the derived values from the header (ErrorConversion for an
    // invalid first-sample date or time) and the kinds' names.
    void CalcularDerivados();
    void Clasificar();

    TContenido c_;
    int32_t cronicaActual_ = 0;
    // These point to vectors of c_.cronicas[cronicaActual_ - 1].
    std::vector<const TVectR*> salidas_;
    std::vector<const TVectR*> entradas_;
    TDAofString nombresSalidas_, nombresEntradas_;

    double primeraMuestra_ = 0.0;
    double inicioAnio_ = 0.0;
    double inicioDia_ = 0.0;
    double dtEntreMuestras_ = 0.0;
    double duracionCiclo_ = 0.0;
    double origenCiclo_ = 0.0;
    double faseInicial_ = 0.0;
};

}  // namespace varn
