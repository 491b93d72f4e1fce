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
// (from a second cursor over it that averages squares). Identifiers below
// -100 stand for the constant (-id)/100; other identifiers <= 0 give an empty
// column (-111111). A step without a value gives -121111.
//
// The file is written to a temporary file beside the target (TArchivoAtomico)
// and renamed over it only once complete: a job that fails part-way leaves the
// previous file intact and never a truncated file under the real name. A
// target that exists and is not a regular file (a folder, a device, a FIFO, a
// symbolic link) is refused.
#pragma once

#include <string>

#include "support/xmatdefs.h"

namespace varn {

class TArchivoAtomico;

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
// store raises.
void EscribirArchivoSeries(const std::string& archivoSeries, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo);

// The same written into salida's temporary file, which is closed when
// complete but not installed: the caller installs it (with the outputs that
// belong with it) or drops it. salida's folder must exist.
void EscribirArchivoSeries(TArchivoAtomico& salida, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo);

}  // namespace varn
