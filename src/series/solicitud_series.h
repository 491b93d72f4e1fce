// What a series job produces, as one value: the interval, the step, the
// measures (each with its name and whether it is an angle), whether the
// workbook copy is written and in which format, and the analyst's policy for
// holes. The parameters file reads into it and is written from it
// (parametros.h), the desktop window builds it from its form, and the job
// driver (generador_series.h) runs it; how a job is followed (progress,
// cancellation) is a separate value, TSeguimientoTrabajo.
//
//   TSolicitudSeries s{.diaDesde = 44927, .diaHasta = 44933, .minutos = 10,
//                      .medidas = {{1201, "Potencia_activa"}, {1204, "Direccion", true}}};
//   GenerarSeries(conexion, "c10_series10min.sas", s);
//
// A plain value: copy it freely; not synchronised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scada_store/cursor_scada.h"

namespace varn {

// One measure of a job: its identifier in the daily store, its column name in
// the series file, and whether its values are angles in degrees (averaged as
// vectors). An identifier below -100 stands for the constant (-id)/100, and
// any other identifier <= 0 gives an empty column (escritor_series.h).
struct TMedidaSolicitada {
    int32_t nidMedida = 0;
    std::string nombre;
    bool esAngulo = false;

    bool operator==(const TMedidaSolicitada&) const = default;
};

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

// A series job: what to produce. Nothing is checked here; the driver checks
// the whole request before it downloads or writes anything (GenerarSeries).
struct TSolicitudSeries {
    int32_t diaDesde = 0;  // first day, whole day number
    int32_t diaHasta = 0;  // last day, inclusive
    int32_t minutos = 0;   // minutes between samples
    // The series file's columns, in order (Var(vel) follows the first).
    std::vector<TMedidaSolicitada> medidas{};
    // Also write the workbook copy beside the series file ("Generar ODS."
    // in the parameters file), in the format of extensionLibro: ".ods",
    // ".xlsx" or ".xls". The parameters file records whether, not the format.
    bool generarLibro = false;
    std::string extensionLibro = ".ods";
    // Not recorded in the parameters file either: the caller sets it from
    // its settings (PoliticaDeAjustes, or the window's choice).
    TPoliticaTrabajo politica{};

    bool operator==(const TSolicitudSeries&) const = default;
};

}  // namespace varn
