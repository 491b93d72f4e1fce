// Writer of daily files (.dat) in the layout of formato_diario.h.
//
// The store itself never writes daily files: this small library serves the
// tests, the benchmark and the simulator, which need files that the store's
// reader will read. It depends on nothing but formato_diario.h and the
// support library's output helper.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "scada_store/formato_diario.h"

namespace varn {

// The bytes of a daily file: header (menos_version = -version) and the
// samples in the given order, filler bytes zero. version must be positive for
// a readable file; tests pass 0 or a negative value to make a corrupt one.
//   SerializarArchivoDiario(1234, 45000, 45000.5, -1.0, muestras)
std::string SerializarArchivoDiario(int32_t nid, int32_t kDia, double dtUltimaActualizacion,
                                    double dtAuxiliar, std::span<const TRecMedida> muestras,
                                    int32_t version = 1);

// Writes SerializarArchivoDiario(...) to the path, creating missing parent
// folders and replacing an existing regular file (TArchivoAtomico: readers
// never see half a file). Throws ErrorEntradaSalida naming the path when it
// cannot be written or exists and is not a regular file.
void EscribirArchivoDiario(const std::filesystem::path& ruta, int32_t nid, int32_t kDia,
                           double dtUltimaActualizacion, double dtAuxiliar,
                           std::span<const TRecMedida> muestras, int32_t version = 1);

}  // namespace varn
