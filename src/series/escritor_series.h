// The series file writer: resamples measures of the daily store on a fixed
// step and writes them as a series text file in the plain layout of
// formato_series.h (header, names row ending in "Var(vel)", one row per step).
//
// Each measure with an identifier > 0 is read by one SCADA cursor; the last
// column is the standard deviation of the first measure within each step
// (from the mean of its squares, summed in the same walk as its values, or
// by a second cursor when the first measure is an angle). Identifiers below
// -100 stand for the constant (-id)/100; other identifiers <= 0 give an empty
// column (-111111). A step without a value gives -121111.
//
// The file is written to a temporary file beside the target (TArchivoAtomico)
// and renamed over it only once complete: a job that fails part-way leaves the
// previous file intact and never a truncated file under the real name. A
// target that exists and is not a regular file (a folder, a device, a FIFO, a
// symbolic link) is refused.
//
// Threads: writing sets the process-wide number and date conventions
// (FijarFormatosRegionales, as the writer always has). The desktop
// program runs its jobs on its worker thread, so that change is made there,
// while the window's thread may be formatting: the conventions are one set
// behind a mutex (support/convenciones.h), so the window sees the old set or
// the new one whole, and the writer itself formats nothing through them
// (every number goes through std::to_chars). Apart from that, an object
// serves one thread.
//
//   TEscritorSeries escritor(nid, nombres, dtDesde, dtHasta, dtPaso, esAngulo);  // checks
//   ... download the days ...
//   std::vector<TCuentaPasos> cuentas = escritor.Escribir(salida);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scada_store/cursor_scada.h"
#include "series/formato_series.h"
#include "support/xmatdefs.h"

namespace varn {

class TArchivoAtomico;

// What a job may ask of the writer beyond the plain file. The default asks
// nothing: the file is then byte for byte what it is without options.
struct TOpcionesEscritura {
    // The analyst's policy for holes (cursor_scada.h), applied to every
    // measure column and to the deviation column.
    TPoliticaHuecos politica;
    // Per measure column (may be shorter than the measures): days left out,
    // their daily files unread. Every step whose interval (t - paso, t]
    // meets such a day, and the first instant when it falls in one, is
    // written as no data (-121111); the deviation column follows the first
    // measure's days. Instants within kToleranciaHueco of midnight count as
    // midnight.
    std::vector<std::vector<int32_t>> diasOmitidos;
    // Threads that compute the columns (1: one walk per column, row by row).
    // With more, the steps are computed in blocks, each column cut into
    // ranges of steps that the threads share, each range walked by a cursor
    // of its own started where the single walk would be (ContinuarPasos);
    // the rows are then written in order. The file is the same bit for bit.
    int hilos = 1;
    // When set, called with every daily file's window the cursors read, on
    // the thread that reads it (so from several threads at once when hilos
    // > 1); a day may be given more than once.
    std::function<void(const TVentanaDiaria&)> alLeerDia;
};

// Throws Excepcion when a series name holds a TAB, CR or LF: in the
// tab-separated files that carry names it would add a column or a line.
void ComprobarNombresSerie(const TDAofString& nombreSerie);

// One series file to write: its arguments, checked once when the object is
// made, before anything is downloaded or created.
class TEscritorSeries {
  public:
    // Checks the arguments without touching anything: nidMedida and
    // nombreSerie have the same length n >= 1, no name holds a TAB, CR or LF
    // (ComprobarNombresSerie), dtPaso is a finite step in days > 0, dtDesde
    // and dtHasta are finite and dtHasta is after dtDesde (whole days: the
    // first day is not after the last), and the steps fit a file. esAngulo may
    // be shorter than nidMedida (missing entries are false). Throws Excepcion
    // naming the fault.
    TEscritorSeries(TDAofNInt nidMedida, TDAofString nombreSerie, double dtDesde, double dtHasta,
                    double dtPaso, TDAOfBoolean esAngulo);

    // Writes the file into salida's temporary file and closes it, without
    // installing it: the caller installs it (with the outputs that belong
    // with it) or drops it. salida's folder must exist. Returns, per measure
    // column (not the deviation column), how many steps got each class,
    // counted as the rows are written. Throws ErrorEntradaSalida when the
    // file cannot be written, and whatever the daily store raises.
    std::vector<TCuentaPasos> Escribir(TArchivoAtomico& salida) const;

    // The same under `opciones`. When `arrastrados` is given it receives,
    // per measure column, the steps written with a value that came whole
    // from a sample taken before the step began
    // (TCursorScada::PasosArrastrados; 0 for columns without a cursor).
    std::vector<TCuentaPasos> Escribir(TArchivoAtomico& salida, const TOpcionesEscritura& opciones,
                                       std::vector<int64_t>* arrastrados = nullptr) const;

  private:
    TDAofNInt nidMedida_;
    TDAofString nombreSerie_;
    double dtDesde_, dtHasta_, dtPaso_;
    TDAOfBoolean esAngulo_;
    int32_t nPasos_;
};

// Writes the series file and installs it (TEscritorSeries, then Escribir on
// the file's own TArchivoAtomico). Creates the file's missing folders. Throws
// what TEscritorSeries throws (before anything is created) and what Escribir
// and the install throw. When `cuentas` is given it receives the counts of
// Escribir.
void EscribirArchivoSeries(const std::string& archivoSeries, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo,
                           std::vector<TCuentaPasos>* cuentas = nullptr);

}  // namespace varn
