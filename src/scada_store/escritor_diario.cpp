#include "scada_store/escritor_diario.h"

#include <fstream>
#include <system_error>

#include "support/errores.h"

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
    const std::string bytes =
        SerializarArchivoDiario(nid, kDia, dtUltimaActualizacion, dtAuxiliar, muestras, version);
    std::error_code ec;
    if (ruta.has_parent_path()) std::filesystem::create_directories(ruta.parent_path(), ec);
    std::filesystem::path temporal = ruta;
    temporal += ".escribiendo";
    {
        std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.close();
        if (!f) {
            std::filesystem::remove(temporal, ec);
            throw ErrorEntradaSalida("No fue posible escribir el archivo diario: " + ruta.string());
        }
    }
    std::filesystem::rename(temporal, ruta, ec);
    if (ec) {
        std::filesystem::remove(temporal, ec);
        throw ErrorEntradaSalida("No fue posible escribir el archivo diario: " + ruta.string());
    }
}

}  // namespace varn
