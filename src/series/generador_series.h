// The series job driver: brings the local daily store up to date for every
// measure of a job, writes the series file and, when asked, its workbook copy
// (same name, extension ".ods"). Both programs run their jobs through it.
//
// Progress is reported through `informar` (may be empty) in this order:
//   "descargando medidas para: <name>"   after each measure's synchronisation
//   "generando archivo: <series file>"
//   "generando archivo: <workbook file>"  only with the workbook copy
//
// Nothing is caught: the first error ends the job and reaches the caller.
// Daily files already downloaded stay in the store. The outputs of a job are
// installed together at its end, or none of them: the series file and its
// workbook copy are written to temporary files beside their targets, the
// copy is built from the new series file, and both replace the earlier files
// only once both are complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "support/xmatdefs.h"

namespace varn {

class TDBrosxCon;

using TInformar = std::function<void(const std::string&)>;

// Runs a job. The step (minutos) must be at least one minute, diaHasta not
// before diaDesde, and the job must name at least one measure, with as many
// names as measures and no name holding a TAB, CR or LF; the series file (and
// the workbook when asked) must be absent or regular files. Otherwise
// Excepcion (ErrorEntradaSalida for the files), before anything is
// downloaded or written.
void GenerarSeries(TDBrosxCon& conexion, const std::string& archivoSeries, int32_t diaDesde,
                   int32_t diaHasta, int32_t minutos, bool generarODS, const TDAOfBoolean& esAngulo,
                   const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                   const TInformar& informar);

// Reads the job from a parameters file and runs it.
void GenerarSeriesDesdeParametros(TDBrosxCon& conexion, const std::string& archivoSeries,
                                  const std::string& archivoParametros, const TInformar& informar);

// The step of a job in days: minutos / 1440 computed in single precision and
// widened (10 minutes give 0.0069444444961845875), as series files record it.
double PasoEnDias(int32_t minutos);

}  // namespace varn
