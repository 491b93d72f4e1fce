// The work behind the desktop window's commands, without widgets (no Qt):
// the list item routines, the output file names, the texts of its questions
// and details, its progress count, and the two generate commands as plain
// functions that the window runs on a worker thread.
//
//   TPedidoSeries p = ...;            // read from the window's controls
//   TResultadoComando r = GenerarSeriesDeVentana(conexion, p, procesando, seguimiento);
//   if (!r.cancelado) MostrarExito(r.archivo);
//
// A command uses only what it is given: a connection of its own (the window
// hands it a copy of its connection, so the window can keep querying the
// catalogue meanwhile), its request, the cancel flag and how it is followed
// (a TSeguimientoTrabajo, as a series job is). Those routines are called on
// the command's thread; the window forwards them to its own thread. Errors
// are not caught here: the first one ends the command and reaches the
// caller.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "series/generador_series.h"
#include "series/resumen_calidad.h"
#include "series/series_datos.h"
#include "series/solicitud_series.h"
#include "support/xmatdefs.h"

namespace varn {

class TDBrosxCon;

// File name suffixes of the window's outputs.
inline constexpr const char* kSufijoDiezminutal = "_series10min.sas";
inline constexpr const char* kSufijoHoraria = "_horaria.sas";
inline constexpr const char* kSufijoParametros = "_params.txt";

// The active-power series of "Generar potencia de todas las centrales".
inline constexpr int32_t kTipoPotenciaActiva = 1;
// One name without blanks: a series file's names row is split at blanks
// when read back, so "Gen Potencia Activa" would read as three names.
inline constexpr const char* kNombrePotenciaActiva = "Gen_Potencia_Activa";

// The id of a list item ("7: Nombre" gives 7): the text before the first
// ":" as a strict decimal integer. Throws ErrorConversion otherwise.
int32_t idDeItem(const std::string& item);

// The text of a list item: everything from the second character after the
// first ":" ("7: Nombre" gives "Nombre"); from the second character when
// there is no ":".
std::string textoDeItem(const std::string& item);

// True when a measure type's units, trimmed of blanks, are exactly "°".
bool EsUnidadDeAngulo(const std::string& unidades);

// "GENERAR SERIES" as the window read it from its controls.
struct TPedidoSeries {
    int32_t idCentral = 0;
    std::vector<std::string> tiposMarcados;  // the ticked measure-type items, in list order
    // The job's interval, step, workbook copy (".ods" or ".xlsx") and policy
    // for holes. Its measures are left empty here: the command fills them
    // from the ticked types and the catalogue.
    TSolicitudSeries solicitud;
    std::string archivoSeries;
    std::string archivoParametros;
    // The output names carry the interval (NombreFechado); the two names
    // above already have it.
    bool fechar = false;
};

struct TResultadoComando {
    // "CANCELAR" was pressed while the measures were being gathered or the
    // series job ran (seguimiento.cancelado): nothing was written or replaced;
    // the days already downloaded stay in the store.
    bool cancelado = false;
    // The series file named in the success box (the last one for every
    // plant; empty when there was no plant).
    std::string archivo;
    // Every file written, in the order written (series, workbook,
    // parameters; one series per plant).
    std::vector<std::string> archivos;
    // Per measure: how many steps hold a value, an invalid mark or no data,
    // and the days downloaded and already current.
    std::vector<TCalidadMedida> calidad;
    // The policy the job ran under.
    TPoliticaTrabajo politica;
    // The file just written, read back for the chart, with its angle
    // measures; null when nothing was written or it could not be read
    // (errorLectura then says why).
    std::shared_ptr<const TSeriesDeDatos> serie;
    TDAOfBoolean esAngulo;
    std::string errorLectura;
};

// The work of "GENERAR SERIES" once the window has checked the plant and the
// ticked measures: for each ticked type, while `procesando` stays true, its
// units (an angle when they are "°") and the plant's measure id; then the
// parameters file and the job through the series driver, followed through
// `seguimiento`; then the series file read back. Returns cancelado when
// `procesando` was false while the measures were gathered, or when
// seguimiento.cancelado said so during the job (the parameters file is then
// not written either).
TResultadoComando GenerarSeriesDeVentana(TDBrosxCon& conexion, const TPedidoSeries& pedido,
                                         const std::atomic<bool>& procesando,
                                         const TSeguimientoTrabajo& seguimiento);

// The work of "Generar potencia de todas las centrales": for each plant item,
// first to last, its active-power measure synchronised over kDiaDesde ..
// kDiaHasta and written as an hourly series file "<carpeta>/c<id>_series10min.sas"
// from midnight of kDiaDesde to midnight ending kDiaHasta, the missing folders
// created. A plant without that measure (id -1) still gets its file. Each
// file is written under `politica`, and each plant's holes are named in its
// quality entry, as a series job does. Its progress goes through
// seguimiento's informar, consola, medida (plant i of n), dias and
// escribiendo; it is not cancelled.
TResultadoComando GenerarPotenciaDeTodas(TDBrosxCon& conexion,
                                         const std::vector<std::string>& centrales,
                                         const std::string& carpeta, int32_t kDiaDesde,
                                         int32_t kDiaHasta, const TSeguimientoTrabajo& seguimiento,
                                         const TPoliticaTrabajo& politica = {});

// The files "GENERAR SERIES" writes for the request: the series file, its
// workbook copy when asked, the parameters file.
std::vector<std::string> ArchivosDelPedido(const TPedidoSeries& pedido);

// The series files "Generar potencia de todas las centrales" writes, one per
// plant item. Throws ErrorConversion for an item without an id.
std::vector<std::string> ArchivosDeTodas(const std::vector<std::string>& centrales,
                                         const std::string& carpeta);

// Of `archivos`, those that exist.
std::vector<std::string> Existentes(const std::vector<std::string>& archivos);

// The question asked before files are replaced: how many, the first few
// names (file names only) and, when given, the workbooks left beside new
// series files that will no longer match them.
std::string TextoPreguntaReemplazo(const std::vector<std::string>& existentes,
                                   const std::vector<std::string>& librosQueNoCorresponderan);

// The workbooks (.ods, .xlsx, .xls) beside the series files that a command
// rewrites without rewriting them.
std::vector<std::string> LibrosSueltos(const std::vector<std::string>& series,
                                       const std::vector<std::string>& escritos);

// The detailed text of the box shown when the plant list cannot be loaded:
// the cause, the query service's address and where it was configured.
std::string DetalleSinCentrales(const std::string& error, const TDBrosxCon& conexion);

// The progress of a command over a total fixed when it starts: `medidas`
// synchronisations of `dias` days each (the days each one checks). A day
// that needs no download counts as done once its measure's days are known;
// a measure that starts counts every earlier one as done. The value never
// goes back.
//   TAvanceFijo a(4, 33);  a.Medida(0);  a.Dias(0, 5);  // a.Hechos() == 28
class TAvanceFijo {
  public:
    TAvanceFijo(size_t medidas, size_t dias) : medidas_(medidas), dias_(dias) {}
    // Measure i (from 0) starts.
    void Medida(size_t i);
    // Days downloaded and days to download, added up over the measures so
    // far (as TSeguimientoTrabajo::dias reports them).
    void Dias(size_t hechosAcumulados, size_t totalAcumulado);
    size_t Hechos() const { return hechos_; }
    size_t Total() const { return medidas_ * dias_; }
    size_t MedidaActual() const { return medida_; }
    size_t Medidas() const { return medidas_; }
    // Days downloaded and to download of the current measure.
    size_t DiasBajados() const { return bajados_; }
    size_t DiasABajar() const { return aBajar_; }

  private:
    void Subir(size_t valor);
    size_t medidas_, dias_;
    size_t medida_ = 0, hechos_ = 0, bajados_ = 0, aBajar_ = 0;
    size_t baseHechos_ = 0, baseTotal_ = 0, ultimoHechos_ = 0, ultimoTotal_ = 0;
};

}  // namespace varn
