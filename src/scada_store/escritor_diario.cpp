/*
 * Builds a daily file in memory and then writes it out. SerializarArchivoDiario lays out a fixed
 * header followed by one fixed-size little-endian record per sample. EscribirArchivoDiario passes
 * those bytes to the atomic file writer.
 */
#include "scada_store/escritor_diario.h"

#include "support/archivo_atomico.h"
#include "support/bytes_le.h"

namespace varn {

std::string SerializarArchivoDiario(int32_t nid, int32_t kDia, double dtUltimaActualizacion,
                                    double dtAuxiliar, std::span<const TRecMedida> muestras,
                                    int32_t version) {
    using namespace diario;
    // The size is the header plus one record per sample. For example, 3 samples take kTamCabecera
    // + 3 * kTamRegistro bytes.
    std::string bytes(kTamCabecera + kTamRegistro * muestras.size(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    le::EscribirI32(p + kPosMenosVersion, -version);
    le::EscribirI32(p + kPosNidMedida, nid);
    le::EscribirI32(p + kPosKDia, kDia);
    le::EscribirF64(p + kPosDtUltimaActualizacion, dtUltimaActualizacion);
    le::EscribirF64(p + kPosDtAuxiliar, dtAuxiliar);
    // The sample count is narrowed to int32_t, the width of the header field.
    le::EscribirI32(p + kPosCantidad, static_cast<int32_t>(muestras.size()));
    unsigned char* r = p + kTamCabecera;
    for (const TRecMedida& m : muestras) {
        le::EscribirF64(r + kPosRegDt, m.dt);
        le::EscribirF64(r + kPosRegValor, m.valor);
        le::EscribirI32(r + kPosRegCalidad, m.calidad);
        // Each record starts kTamRegistro bytes after the previous one, in span order.
        r += kTamRegistro;
    }
    return bytes;
}

void EscribirArchivoDiario(const std::filesystem::path& ruta, int32_t nid, int32_t kDia,
                           double dtUltimaActualizacion, double dtAuxiliar,
                           std::span<const TRecMedida> muestras, int32_t version) {
    // The whole image is built before any file is touched, so a failure while serializing creates
    // nothing on disk.
    EscribirArchivoAtomico(
        ruta,
        SerializarArchivoDiario(nid, kDia, dtUltimaActualizacion, dtAuxiliar, muestras, version),
        {.crearCarpetas = true});
}

}  // namespace varn
