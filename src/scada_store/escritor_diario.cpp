#include "scada_store/escritor_diario.h"

#include "support/archivo_atomico.h"

namespace varn {

std::string SerializarArchivoDiario(int32_t nid, int32_t kDia, double dtUltimaActualizacion,
                                    double dtAuxiliar, std::span<const TRecMedida> muestras,
                                    int32_t version) {
    using namespace diario;
    std::string bytes(kTamCabecera + kTamRegistro * muestras.size(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    EscribirI32(p + kPosMenosVersion, -version);
    EscribirI32(p + kPosNidMedida, nid);
    EscribirI32(p + kPosKDia, kDia);
    EscribirF64(p + kPosDtUltimaActualizacion, dtUltimaActualizacion);
    EscribirF64(p + kPosDtAuxiliar, dtAuxiliar);
    EscribirI32(p + kPosCantidad, static_cast<int32_t>(muestras.size()));
    unsigned char* r = p + kTamCabecera;
    for (const TRecMedida& m : muestras) {
        EscribirF64(r + kPosRegDt, m.dt);
        EscribirF64(r + kPosRegValor, m.valor);
        EscribirI32(r + kPosRegCalidad, m.calidad);
        r += kTamRegistro;
    }
    return bytes;
}

void EscribirArchivoDiario(const std::filesystem::path& ruta, int32_t nid, int32_t kDia,
                           double dtUltimaActualizacion, double dtAuxiliar,
                           std::span<const TRecMedida> muestras, int32_t version) {
    EscribirArchivoAtomico(
        ruta,
        SerializarArchivoDiario(nid, kDia, dtUltimaActualizacion, dtAuxiliar, muestras, version),
        {.crearCarpetas = true});
}

}  // namespace varn
