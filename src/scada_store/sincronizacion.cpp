#include "scada_store/sincronizacion.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "query/robot_http_post.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/extraccion_zip.h"
#include "scada_store/tareas_simultaneas.h"
#include "scada_store/ventana_diaria.h"
#include "support/ajustes_despliegue.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

// "http://" + archive_host + the script path; a host that already carries
// its scheme is used as it is (a trailing '/' is cut).
std::string UrlArchivo() {
    std::string host = Ajustes().Requerido("archive_host");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.starts_with("http://") && !host.starts_with("https://")) host = "http://" + host;
    return host + "/zeros/getvhdiario.php";
}

fs::path ConExtension(const fs::path& ruta, const char* extension) {
    fs::path r = ruta;
    r.replace_extension(extension);
    return r;
}

}  // namespace

std::string SqlIndiceDiarios(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta) {
    return "SELECT dia, dt_ultima_actualizacion, dt_ultimo_dump, medida FROM tsdb_diarios "
           "WHERE medida = " +
           std::to_string(nid_Medida) + " AND dia BETWEEN " +
           std::to_string(static_cast<int64_t>(kDiaDesde) - 1) + " AND " +
           std::to_string(kDiaHasta) + " ORDER BY dia ";
}

bool SincronizarDiarios(TDBrosxCon& conexion, int32_t nid_Medida, int32_t kDiaDesde,
                        int32_t kDiaHasta, const ProgresoDescargas& progreso,
                        TResumenSincronizacion* resumen) {
    AsegurarCarpeta(CarpetaDatosScada());
    const auto indice = conexion.Consultar(SqlIndiceDiarios(nid_Medida, kDiaDesde, kDiaHasta));
    if (!indice) {
        // Without the index nothing tells whether the cache is current: a job
        // must not run on it unchecked.
        throw Excepcion("No fue posible consultar el índice de diarios de la medida " +
                        std::to_string(nid_Medida) + ": " + conexion.ultimoError);
    }
    const std::string codigo = Ajustes().archive_code;
    const int simultaneas = Ajustes().descargas_simultaneas;

    // Which days to fetch is decided first, here, in index order. An error
    // while walking the index (a conversion, an unreadable local file) is
    // kept and raised after the days before it were downloaded, as a walk
    // that downloads as it goes would have done.
    std::vector<std::pair<int32_t, int32_t>> bajar;  // (measure, day), index order
    std::set<std::pair<int32_t, int32_t>> vistos;    // a repeated row is fetched once
    std::set<std::pair<int32_t, int32_t>> listados;  // every day the index lists
    std::exception_ptr errorIndice;
    try {
        while (!indice->Eof()) {
            const int32_t dia = indice->Fields[0].AsInteger(0);
            const double dtUltimaActualizacion = indice->Fields[1].AsDateTime(0);
            const int32_t medida = indice->Fields[3].AsInteger(0);
            listados.emplace(medida, dia);

            bool viejo = true;
            std::error_code ec;
            const fs::path dat = NombreArchivoDiario(medida, dia, false);
            if (fs::exists(dat, ec)) {
                // Only the stamp matters here: the header is read, not the samples.
                // A copy that cannot be read is fetched again (the download keeps
                // it as .dbk) instead of failing every job on that day.
                try {
                    const auto local = TVentanaDiaria::LeerArchivo(dat, medida, dia, true);
                    viejo = (dtUltimaActualizacion - local->dtUltimaActualizacion) * 24 * 60 > 1;
                } catch (const Excepcion&) {
                }
            }
            if (viejo && vistos.emplace(medida, dia).second) bajar.emplace_back(medida, dia);
            indice->Next();
        }
    } catch (...) {
        errorIndice = std::current_exception();
    }

    EjecutarSimultaneas(
        bajar.size(), simultaneas,
        [&](size_t i) {
            const auto [medida, dia] = bajar[i];
            std::string causa;
            if (!BajarArchivoDiario(codigo, medida, dia, &causa)) {
                throw Excepcion(
                    "No fue posible bajar el archivo Medida: " + std::to_string(medida) +
                    " kDia: " + std::to_string(dia) + (causa.empty() ? "" : " (" + causa + ")"));
            }
        },
        progreso);
    if (errorIndice) std::rethrow_exception(errorIndice);
    if (resumen) {
        resumen->diasIndice = listados.size();
        resumen->diasBajados = bajar.size();
        resumen->diasAlDia = listados.size() - bajar.size();
    }
    return bajar.empty();
}

bool BajarArchivoDiario(const std::string& codigo, int32_t nid_Medida, int32_t kDia,
                        std::string* causa) {
    const int anio = DescomponerFechaHora(kDia).anio;
    const fs::path dat = NombreArchivoDiario(nid_Medida, kDia, true);
    const fs::path zip = ConExtension(dat, ".zip");
    std::error_code ec;
    fs::remove(zip, ec);

    TRobotHttpPost robot(UrlArchivo());
    robot.AgregarParametro("p", codigo);
    robot.AgregarParametro("a", anio);
    robot.AgregarParametro("m", nid_Medida);
    robot.AgregarParametro("d", kDia);
    if (!robot.Ejecutar("POST", zip)) {
        // Nothing usable arrived: no archive is left behind, the .dat is untouched.
        fs::remove(zip, ec);
        if (causa) *causa = robot.ultimoError;
        return false;
    }

    const fs::path dbk = ConExtension(dat, ".dbk");
    bool respaldo = false;
    if (fs::exists(dat, ec)) {
        fs::remove(dbk, ec);
        fs::rename(dat, dbk, ec);
        if (ec) {
            throw ErrorEntradaSalida("No fue posible respaldar el archivo: " + dat.string());
        }
        respaldo = true;
    }
    try {
        // Only this day's entry is taken, and only once it reads as this
        // day's daily file: an archive cannot replace another day, nor
        // install a file that every later job would fail on.
        const bool extraida = ExtraerEntradaZip(
            zip, dat.filename().string(), dat,
            [&](const fs::path& extraido) { TVentanaDiaria::LeerArchivo(extraido, nid_Medida, kDia); });
        fs::remove(zip, ec);  // a leftover archive is harmless; the new .dat is in place
        return extraida;
    } catch (const std::exception&) {
        if (respaldo) {
            fs::rename(dbk, dat, ec);
        }
        return false;
    }
}

}  // namespace varn
