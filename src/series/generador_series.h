// The series job driver: brings the local daily store up to date for every
// measure of a job, writes the series file and, when asked, its workbook copy
// (same name, extension ".ods", or another workbook format when the request
// asks). Both programs run their jobs through it: what a job produces is a
// TSolicitudSeries (solicitud_series.h), how it is followed a
// TSeguimientoTrabajo.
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
#include "scada_store/sincronizacion.h"
#include "series/escritor_series.h"
#include "series/solicitud_series.h"
#include "support/errores.h"

namespace varn {

class TDBrosxCon;

using TInformar = std::function<void(const std::string&)>;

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

// How a job is followed: its progress lines and counts, and its
// cancellation (what it produces is a TSolicitudSeries). Every member may be
// empty; all are called on the job's thread.
struct TSeguimientoTrabajo {
    // A progress line, for a log panel and standard output.
    TInformar informar;
    // A line for standard output only. The series job writes none; the
    // desktop's every-plant command does.
    TInformar consola;
    // Called at each measure's turn, in order: measure i (from 0) of n
    // (with several downloads at once its days may already be downloading).
    std::function<void(size_t i, size_t n)> medida;
    // Days downloaded so far and days to download, added up over the
    // measures in their order (the total grows as each measure's turn comes).
    ProgresoDescargas dias;
    // Called before the series file, and again before its workbook copy, is
    // written.
    std::function<void()> escribiendo;
    // When given and it returns true (it may look at a flag set from any
    // thread, or from a signal handler), the job stops at its next check: before each measure,
    // after each day downloaded (of any measure), and before each output is written and
    // installed. The
    // synchronisation then starts no further day and waits for the
    // transfers in flight; the days already downloaded stay in the store,
    // no output is written or replaced, no transient is left, and the job
    // throws ErrorTrabajoCancelado. Once the outputs are installed the job
    // is done and the flag no longer matters. Called on the job's thread.
    std::function<bool()> cancelado;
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

// Runs the job `solicitud`, writing the series file `archivoSeries` (and,
// when solicitud.generarLibro, its copy beside it with the extension
// solicitud.extensionLibro), under solicitud.politica. The step (minutos)
// must be at least one minute, diaHasta not before diaDesde, and the job must
// name at least one measure, no name holding a TAB, CR or LF; the workbook
// format must be known and its copy must not be named like the series file;
// the series file (and the workbook when asked) must be absent or regular
// files, and their folder is created and must accept new files
// (PrepararCarpetaDeSalida). Otherwise Excepcion (ErrorEntradaSalida for the
// files), before anything is downloaded or written. Returns one entry per
// measure, in the request's order: its steps by class, its days and its holes.
//   TSeguimientoTrabajo seguimiento;
//   seguimiento.informar = [](const std::string& linea) { std::cout << linea << '\n'; };
//   std::vector<TCalidadMedida> calidad = GenerarSeries(con, "c10_horaria.sas", s, seguimiento);
std::vector<TCalidadMedida> GenerarSeries(TDBrosxCon& conexion, const std::string& archivoSeries,
                                          const TSolicitudSeries& solicitud,
                                          const TSeguimientoTrabajo& seguimiento = {});

// The step of a job in days: minutos / 1440 computed in single precision and
// widened (10 minutes give 0.0069444444961845875), as series files record it.
double PasoEnDias(int32_t minutos);

}  // namespace varn
