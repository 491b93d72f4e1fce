/*
 * Builds the store's fixed folder paths from the deployment home and keeps the set last created
 * behind a mutex. CarpetasBajo derives every path from one home. IniciarCarpetasFijas creates the
 * folders and only then publishes the set. Actuales gives that published set, or, before the first
 * start, a set derived afresh from the current settings on each call. Each accessor returns one
 * field of it.
 */
#include "scada_store/carpetas.h"

#include <mutex>
#include <system_error>

#include "support/ajustes_despliegue.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModeladoRo = "modelado_ro";

struct CarpetasFijas {
    fs::path home, basura, varnData, log, datosScada, series10m, modeladoRo, cegh;
};

CarpetasFijas CarpetasBajo(const fs::path& home) {
    CarpetasFijas c;
    c.home = home;
    c.basura = home / "basura";
    c.varnData = home / "varn_data";
    c.log = c.varnData / "log";
    c.datosScada = c.varnData / "datos_scada";
    c.series10m = home / "series10m";
    c.modeladoRo = home / kModeladoRo;
    c.cegh = c.modeladoRo / "CEGH";
    return c;
}

std::mutex gMutex;
bool gIniciadas = false;
CarpetasFijas gCarpetas;

// The set is copied out under the lock, so a reader never sees one half written by
// IniciarCarpetasFijas.
CarpetasFijas Actuales() {
    std::lock_guard<std::mutex> l(gMutex);
    if (!gIniciadas) return CarpetasBajo(RutaDeTexto(Ajustes().home));
    return gCarpetas;
}

}  // namespace

fs::path AsegurarCarpeta(const fs::path& carpeta) {
    std::error_code ec;
    // The error_code overloads keep the filesystem calls from throwing; an existing folder returns
    // at once.
    if (fs::is_directory(carpeta, ec)) return carpeta;
    fs::create_directory(carpeta, ec);
    // Any error from the create throws, and so does a create that reports none yet leaves no
    // folder.
    if (ec || !fs::is_directory(carpeta, ec)) {
        throw ErrorEntradaSalida("Error al intentar crear la carpeta: " + TextoDeRuta(carpeta));
    }
    return carpeta;
}

void AsegurarCarpetaConPadres(const fs::path& carpeta) {
    std::error_code ec;
    fs::create_directories(carpeta, ec);
    if (ec) throw ErrorEntradaSalida("Error al intentar crear la carpeta: " + TextoDeRuta(carpeta));
}

void IniciarCarpetasFijas() {
    const CarpetasFijas c = CarpetasBajo(RutaDeTexto(Ajustes().home));
    AsegurarCarpeta(c.home);
    AsegurarCarpeta(c.basura);
    AsegurarCarpeta(c.varnData);
    AsegurarCarpeta(c.log);
    AsegurarCarpeta(c.datosScada);
    AsegurarCarpeta(c.series10m);
    std::error_code ec;
    fs::create_directories(c.cegh, ec);  // nothing reads it; a failure does not stop the start
    // Published only after every required folder exists, so a throw above leaves the previous set
    // in use.
    std::lock_guard<std::mutex> l(gMutex);
    gCarpetas = c;
    gIniciadas = true;
}

fs::path CarpetaHome() { return Actuales().home; }
fs::path CarpetaBasura() { return Actuales().basura; }
fs::path CarpetaLog() { return Actuales().log; }
fs::path CarpetaDatosScada() { return Actuales().datosScada; }
fs::path CarpetaSeries10m() { return Actuales().series10m; }
fs::path CarpetaModeladoRo() { return Actuales().modeladoRo; }
fs::path CarpetaCEGH() { return Actuales().cegh; }

fs::path CarpetaSalidaPorDefecto() { return RaizSalidasPorDefecto(CarpetaHome()) / kModeladoRo; }

}  // namespace varn
