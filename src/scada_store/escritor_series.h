// The series file writer: resamples measures of the daily store on a fixed
// step and writes them as a series text file (plain layout):
//
//   3<TAB>NSeries
//   2023<TAB>1<TAB>1<TAB>0<TAB>0<TAB>0<TAB>// año  mes dia hora minuto segundo  fecha de la primera
//   muestra
//    1.0000000298023224E+000<TAB>// Período de muestreo en horas
//   24<TAB>NPuntos
//   1<TAB>Puntos por ciclo
//   <TAB>name 1<TAB>name 2<TAB>Var(vel)
//   44927.00000000<TAB>value<TAB>value<TAB>value       (one row per step)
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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scada_store/cursor_scada.h"
#include "support/xmatdefs.h"

namespace varn {

class TArchivoAtomico;

// The marks a series file can hold instead of a measured value.
inline constexpr double kMarcaSinDato = -222222.0;        // the samples ran out before the end
inline constexpr double kMarcaInvalida = kValorInvalido;  // an invalid sample falls in the step
inline constexpr double kMarcaSinValor = -121111.0;       // the cursor gave no value for the step
inline constexpr double kMarcaSinMedida = -111111.0;      // the column has no measure

// What one step of a series column holds.
enum class TClaseValor { Valor, Invalido, SinDatos, SinMedida };

// The class of a value read from a series file: the marks above, anything
// else a value.
TClaseValor ClasificarValor(double v);

// How many steps of a column hold each class.
struct TCuentaPasos {
    int64_t conValor = 0;
    int64_t invalidos = 0;  // -555555
    int64_t sinDatos = 0;   // -222222 or -121111
    int64_t sinMedida = 0;  // -111111
    void Contar(TClaseValor c);
    bool operator==(const TCuentaPasos&) const = default;
};

// The rules EscribirArchivoSeries sets on its arguments, checked without
// touching anything: nidMedida and nombreSerie have the same length n >= 1,
// no name holds a TAB, CR or LF (ComprobarNombresSerie), dtPaso is a step in
// days > 0 and dtHasta is not before dtDesde. Throws Excepcion naming the
// fault.
void ComprobarArgumentosSeries(const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                               double dtDesde, double dtHasta, double dtPaso);

// Throws Excepcion when a series name holds a TAB, CR or LF: in the
// tab-separated files that carry names it would add a column or a line.
void ComprobarNombresSerie(const TDAofString& nombreSerie);

// Writes the series file and installs it. esAngulo may be shorter than
// nidMedida (missing entries are false); dtDesde and dtHasta are date-times.
// Creates the file's missing folders. Throws Excepcion for arguments that
// break ComprobarArgumentosSeries (before anything is created),
// ErrorEntradaSalida when the file cannot be written, and whatever the daily
// store raises. When `cuentas` is given it receives, per measure column (not
// the deviation column), how many steps got each class, counted as the rows
// are written.
void EscribirArchivoSeries(const std::string& archivoSeries, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo,
                           std::vector<TCuentaPasos>* cuentas = nullptr);

// The same written into salida's temporary file, which is closed when
// complete but not installed: the caller installs it (with the outputs that
// belong with it) or drops it. salida's folder must exist.
void EscribirArchivoSeries(TArchivoAtomico& salida, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo,
                           std::vector<TCuentaPasos>* cuentas = nullptr);

}  // namespace varn
