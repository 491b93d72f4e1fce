// The daily file reader, from bytes. The same bytes are read as a stream
// and as a file (whole, and header only); the three readings must agree.
// The samples of a window that reads are then searched the way the cursor
// searches them, forward and back.
#include "scada_store/ventana_diaria.h"

#include <cstdint>
#include <cstring>
#include <sstream>

#include "comun_fuzz.h"
#include "scada_store/formato_diario.h"
#include "support/errores.h"

using namespace varn;

namespace {

// A reading: the window, or what kind of error it threw.
struct Lectura {
    std::unique_ptr<TVentanaDiaria> v;
    bool errorEntradaSalida = false;
};

template <typename F>
Lectura Leer(F leer) {
    Lectura l;
    try {
        l.v = leer();
    } catch (const ErrorEntradaSalida&) {
        l.errorEntradaSalida = true;
    } catch (const Excepcion&) {
    }
    return l;
}

bool MismaCabecera(const TVentanaDiaria& a, const TVentanaDiaria& b) {
    return a.nid_Medida == b.nid_Medida && a.kDia == b.kDia &&
           fuzz::MismoReal(a.dtUltimaActualizacion, b.dtUltimaActualizacion) &&
           fuzz::MismoReal(a.dtAuxiliar, b.dtAuxiliar);
}

bool MismasMuestras(const TDAOfRecMedida& a, const TDAOfRecMedida& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (!fuzz::MismoReal(a[k].dt, b[k].dt) || !fuzz::MismoReal(a[k].valor, b[k].valor) ||
            a[k].calidad != b[k].calidad) {
            return false;
        }
    }
    return true;
}

void Buscar(const TDAOfRecMedida& m) {
    if (m.empty()) return;
    const auto ultimo = static_cast<int32_t>(m.size()) - 1;
    int32_t i = 0;
    const size_t pasos = std::min<size_t>(m.size(), 64);
    for (size_t k = 0; k < 2 * pasos; ++k) {
        // Each sample's time, then the same times again walking back.
        const size_t j = k < pasos ? k : 2 * pasos - 1 - k;
        for (const double t : {m[j].dt, m[j].dt + kToleranciaBusqueda / 2, m[j].dt - 1.0}) {
            const int r = BuscarIndice(i, m, t);
            fuzz::Comprobar(i >= 0 && i <= ultimo, "the index stays on a sample");
            fuzz::Comprobar((r == 1 && i == ultimo) || (r == -1 && i == 0) || r == 0,
                            "1 leaves the last sample, -1 the first");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const std::string bytes(fuzz::Texto(datos, n));
    const auto ruta = fuzz::EscribirArchivo("m1d1.dat", bytes);

    const Lectura flujo = Leer([&] {
        std::istringstream s(bytes);
        return TVentanaDiaria::CreateFromStream(s);
    });
    // The file is read as the day its own header names, so that the check of
    // the name against the header passes whenever the header can be read.
    int32_t nid = 1, dia = 1;
    if (bytes.size() >= diario::kPosKDia + 4) {
        const auto* cab = reinterpret_cast<const unsigned char*>(bytes.data());
        nid = le::LeerI32(cab + diario::kPosNidMedida);
        dia = le::LeerI32(cab + diario::kPosKDia);
    }
    const Lectura archivo = Leer([&] { return TVentanaDiaria::LeerArchivo(ruta, nid, dia); });
    const Lectura cabecera =
        Leer([&] { return TVentanaDiaria::LeerArchivo(ruta, nid, dia, true); });

    fuzz::Comprobar((flujo.v != nullptr) == (archivo.v != nullptr) &&
                        flujo.errorEntradaSalida == archivo.errorEntradaSalida,
                    "stream and file readings succeed and fail alike");
    // The header-only reading checks less (not the sample times): it may
    // accept what the whole reading refuses, never the other way round.
    fuzz::Comprobar(!archivo.v || cabecera.v, "a file read whole also reads header-only");
    if (!archivo.v) return 0;
    const Lectura otroDia = Leer([&] {
        return TVentanaDiaria::LeerArchivo(ruta, nid, dia == INT32_MAX ? dia - 1 : dia + 1);
    });
    fuzz::Comprobar(!otroDia.v, "a file is never read as another day's");
    fuzz::Comprobar(MismaCabecera(*flujo.v, *archivo.v) && MismaCabecera(*cabecera.v, *archivo.v),
                    "the three readings give the same header");
    fuzz::Comprobar(MismasMuestras(flujo.v->muestras, archivo.v->muestras),
                    "stream and file readings give the same samples");
    fuzz::Comprobar(cabecera.v->muestras.empty(), "a header-only reading keeps no samples");
    Buscar(archivo.v->muestras);
    return 0;
}
