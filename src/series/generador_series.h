// The series job driver: brings the local daily store up to date for every
// measure of a job, writes the series file and, when asked, its workbook copy
// (same name, extension ".ods", or another workbook format when the caller
// asks). Both programs run their jobs through it.
//
// Progress is reported through `informar` (may be empty) in this order:
//   "descargando medidas para: <name>"   after each measure's synchronisation
//   "generando archivo: <series file>"
//   "generando archivo: <workbook file>"  only with the workbook copy
//
// Nothing is caught: the first error ends the job and reaches the caller. A
// job can be cancelled between days and measures (TSeguimientoTrabajo).
// Daily files already downloaded stay in the store. The outputs of a job are
// installed together at its end, or none of them: the series file and its
// workbook copy are written to temporary files beside their targets, the
// copy is built from the new series file, and both replace the earlier files
// only once both are complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scada_store/analisis_huecos.h"
#include "scada_store/cursor_scada.h"
#include "scada_store/escritor_series.h"
#include "scada_store/sincronizacion.h"
#include "support/errores.h"
#include "support/xmatdefs.h"

namespace varn {

class TDBrosxCon;

using TInformar = std::function<void(const std::string&)>;

// The analyst's policy for holes in a job, off by default: with every part
// off the job writes exactly what it writes without one. The series and
// parameters files do not record it (their formats are fixed); the quality
// summary and the workbook's legend do.
struct TPoliticaTrabajo {
    // A step that uses a value older than this many minutes is written as
    // no data (-121111); 0 = no limit.
    int32_t huecoMaximoMinutos = 0;
    // A step touched by invalid samples is averaged over its valid time when
    // that covers at least this percentage of it; 0 = off (-555555).
    int32_t coberturaMinima = 0;
    // dia_fallido = marcar: a day that cannot be downloaded leaves its steps
    // without data instead of stopping the job.
    bool marcarDiasFallidos = false;

    bool Activa() const {
        return huecoMaximoMinutos > 0 || coberturaMinima > 0 || marcarDiasFallidos;
    }
    TPoliticaHuecos Huecos() const {
        return {huecoMaximoMinutos / 1440.0, coberturaMinima / 100.0};
    }
    bool operator==(const TPoliticaTrabajo&) const = default;
};

// The policy the deployment settings ask for (hueco_maximo_minutos,
// cobertura_minima, dia_fallido; Ajustes(), with its errors).
TPoliticaTrabajo PoliticaDeAjustes();

// The data quality of one measure of a job: its steps by class, counted as
// the series file is written, its days downloaded and already current, and
// where its data has holes.
struct TCalidadMedida {
    std::string nombre;
    int32_t nidMedida = 0;
    TCuentaPasos pasos;
    size_t diasBajados = 0;
    size_t diasAlDia = 0;
    // For a measure read from the store (nidMedida > 0): its holes over the
    // job's interval, the days that could not be downloaded (dia_fallido =
    // marcar), and the steps written with a value carried whole from a
    // sample taken before the step.
    bool conHuecos = false;
    TAnalisisHuecos huecos{};
    std::vector<TDiaFallido> diasFallidos{};
    int64_t pasosArrastrados = 0;
};

// What a caller can follow of a job besides its progress lines. Every member
// may be empty; all are called on the job's thread.
struct TSeguimientoTrabajo {
    TInformar informar;
    // Called before each measure's synchronisation: measure i (from 0) of n.
    std::function<void(size_t i, size_t n)> medida;
    // Days downloaded so far and days to download, added up over the
    // measures (the total grows as each measure's index is read).
    ProgresoDescargas dias;
    // Called before the series file, and again before its workbook copy, is
    // written.
    std::function<void()> escribiendo;
    // When given, receives one entry per measure once the job ends.
    std::vector<TCalidadMedida>* calidad = nullptr;
    // The extension, and so the format, of the workbook copy: ".ods" (what
    // the parameters file's "Generar ODS." asks for), ".xlsx" or ".xls".
    std::string extensionLibro = ".ods";
    // When given and it returns true (it may look at a flag set from any
    // thread, or from a signal handler), the job stops at its next check: before each measure,
    // after each day downloaded, and before each output is written and installed. The
    // synchronisation then starts no further day and waits for the
    // transfers in flight; the days already downloaded stay in the store,
    // no output is written or replaced, no transient is left, and the job
    // throws ErrorTrabajoCancelado. Once the outputs are installed the job
    // is done and the flag no longer matters. Called on the job's thread.
    std::function<bool()> cancelado;
    // The analyst's policy for holes (off unless the caller sets it).
    TPoliticaTrabajo politica;
};

// The error that ends a job whose cancellation was asked for
// (TSeguimientoTrabajo::cancelado). Its text is "Trabajo cancelado".
class ErrorTrabajoCancelado : public Excepcion {
  public:
    ErrorTrabajoCancelado() : Excepcion("Trabajo cancelado") {}
};

// Adds up the download progress of several synchronisations into one count
// for `destino`: Siguiente() gives the progress routine of the next one.
//   TProgresoAcumulado total(barra);
//   SincronizarDiarios(con, a, d, h, total.Siguiente());
//   SincronizarDiarios(con, b, d, h, total.Siguiente());
class TProgresoAcumulado {
  public:
    explicit TProgresoAcumulado(ProgresoDescargas destino) : destino_(std::move(destino)) {}
    // Empty when there is no destino. The routine refers to this object.
    ProgresoDescargas Siguiente();

  private:
    ProgresoDescargas destino_;
    size_t hechosAntes_ = 0, totalAntes_ = 0, hechos_ = 0, total_ = 0;
};

// Runs a job. The step (minutos) must be at least one minute, diaHasta not
// before diaDesde, and the job must name at least one measure, with as many
// names as measures and no name holding a TAB, CR or LF; the series file (and
// the workbook when asked) must be absent or regular files, and their folder
// is created and must accept new files (PrepararCarpetaDeSalida). Otherwise
// Excepcion (ErrorEntradaSalida for the files), before anything is
// downloaded or written.
void GenerarSeries(TDBrosxCon& conexion, const std::string& archivoSeries, int32_t diaDesde,
                   int32_t diaHasta, int32_t minutos, bool generarODS, const TDAOfBoolean& esAngulo,
                   const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                   const TInformar& informar);

// The same, followed through `seguimiento`; its progress lines are those of
// informar above.
void GenerarSeriesConSeguimiento(TDBrosxCon& conexion, const std::string& archivoSeries,
                                 int32_t diaDesde, int32_t diaHasta, int32_t minutos,
                                 bool generarODS, const TDAOfBoolean& esAngulo,
                                 const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                                 const TSeguimientoTrabajo& seguimiento);

// Reads the job from a parameters file and runs it.
void GenerarSeriesDesdeParametros(TDBrosxCon& conexion, const std::string& archivoSeries,
                                  const std::string& archivoParametros, const TInformar& informar);
void GenerarSeriesDesdeParametrosConSeguimiento(TDBrosxCon& conexion,
                                                const std::string& archivoSeries,
                                                const std::string& archivoParametros,
                                                const TSeguimientoTrabajo& seguimiento);

// The step of a job in days: minutos / 1440 computed in single precision and
// widened (10 minutes give 0.0069444444961845875), as series files record it.
double PasoEnDias(int32_t minutos);

}  // namespace varn
