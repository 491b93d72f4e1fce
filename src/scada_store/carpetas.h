// The store's fixed folders, and making sure a folder exists.
//
// The fixed folders hang under the deployment setting `home` (Ajustes().home,
// which stands for c:\plenix):
//
//   home, home/basura, home/varn_data, home/varn_data/log,
//   home/varn_data/datos_scada (root of the daily store), home/series10m,
//   home/modelado_ro/CEGH (created with parents, failure ignored).
//
// IniciarCarpetasFijas() creates them at program start. The accessors give
// the folders of the last IniciarCarpetasFijas(); before the first call they
// give the folders under the current settings without creating anything.
// The values are guarded by a mutex: reading them from any thread is safe.
#pragma once

#include <filesystem>

namespace varn {

// Makes sure the folder exists: when it does not, creates it (one level: its
// parent must exist). Returns the path. Throws ErrorEntradaSalida
// "Error al intentar crear la carpeta: " + path when it cannot be created.
std::filesystem::path AsegurarCarpeta(const std::filesystem::path& carpeta);

// The same with every missing parent created too (an output folder chosen by
// the user). Throws the same error.
void AsegurarCarpetaConPadres(const std::filesystem::path& carpeta);

// Reads `home` from the current deployment settings and creates, in this
// order, home, basura, varn_data, varn_data/log, varn_data/datos_scada and
// series10m with AsegurarCarpeta (the first failure throws its error and
// stops); then sets modelado_ro and modelado_ro/CEGH and creates the latter
// with its parents, ignoring a failure. Idempotent: call it again after
// changing VARN_HOME and RecargarAjustes() to move the store.
void IniciarCarpetasFijas();

std::filesystem::path CarpetaHome();
std::filesystem::path CarpetaBasura();
std::filesystem::path CarpetaLog();
std::filesystem::path CarpetaDatosScada();  // root of the daily store
std::filesystem::path CarpetaSeries10m();
std::filesystem::path CarpetaModeladoRo();
// The desktop program's default output folder (modelado_ro): under
// RaizSalidasPorDefecto, which is C:\Plenix on Windows whatever the home,
// and the home elsewhere, where it is CarpetaModeladoRo().
std::filesystem::path CarpetaSalidaPorDefecto();
std::filesystem::path CarpetaCEGH();

}  // namespace varn
