#include "scada_store/ventana_diaria.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "scada_store/carpetas.h"
#include "support/bytes_le.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using namespace diario;

static_assert(sizeof(TRecMedida) == kTamRegistro, "TRecMedida must be one 24-byte record");
static_assert(offsetof(TRecMedida, dt) == kPosRegDt &&
                  offsetof(TRecMedida, valor) == kPosRegValor &&
                  offsetof(TRecMedida, calidad) == kPosRegCalidad,
              "TRecMedida fields must sit at the record's offsets");

struct Cabecera {
    int32_t menosVersion, nid, kDia, n;
    double dtUltimaActualizacion, dtAuxiliar;
};

Cabecera DecodificarCabecera(const unsigned char* p) {
    return Cabecera{le::LeerI32(p + kPosMenosVersion),
                    le::LeerI32(p + kPosNidMedida),
                    le::LeerI32(p + kPosKDia),
                    le::LeerI32(p + kPosCantidad),
                    le::LeerF64(p + kPosDtUltimaActualizacion),
                    le::LeerF64(p + kPosDtAuxiliar)};
}

[[noreturn]] void ErrorVersion() {
    throw Excepcion("TVentanaDiara.CreateFromStream menos_version>= 0");
}

[[noreturn]] void Danado(const std::string& nombre, const std::string& motivo) {
    throw ErrorEntradaSalida("Archivo diario dañado: " + nombre + ": " + motivo);
}

[[noreturn]] void ErrorMuestrasCortas(const std::string& nombre, int32_t n,
                                      unsigned long long caben) {
    Danado(nombre, "anuncia " + std::to_string(n) + " muestras pero solo contiene " +
                       std::to_string(caben));
}

// What a reader knows of its source besides the bytes: the name used in
// messages, the total size when the source can tell it, and the measure and
// day of the file's own name when it has one.
struct Origen {
    const std::string& nombre;
    std::optional<unsigned long long> tam;
    std::optional<int32_t> nid, kDia;
};

// Decodes the first `leidos` bytes of a source (at most one header) and
// checks them against the source: the version (its own message), the
// header's length, the measure and day of the name, finite stamps, and a
// size of exactly one header plus the announced samples. Every check comes
// before anything is sized from the header.
Cabecera LeerCabecera(const unsigned char* cab, std::size_t leidos, const Origen& o) {
    if (leidos >= 4 && le::LeerI32(cab + kPosMenosVersion) >= 0) ErrorVersion();
    if (leidos < kTamCabecera) {
        Danado(o.nombre, "tiene " + std::to_string(leidos) + " bytes, menos que los " +
                             std::to_string(kTamCabecera) + " de su cabecera");
    }
    const Cabecera c = DecodificarCabecera(cab);
    if (o.nid && c.nid != *o.nid) {
        Danado(o.nombre, "su cabecera es de la medida " + std::to_string(c.nid) + ", no de la " +
                             std::to_string(*o.nid));
    }
    if (o.kDia && c.kDia != *o.kDia) {
        Danado(o.nombre, "su cabecera es del día " + std::to_string(c.kDia) + ", no del " +
                             std::to_string(*o.kDia));
    }
    if (!std::isfinite(c.dtUltimaActualizacion) || !std::isfinite(c.dtAuxiliar)) {
        Danado(o.nombre, "una fecha de su cabecera no es un número finito");
    }
    if (o.tam) {
        const unsigned long long esperado =
            kTamCabecera + kTamRegistro * static_cast<unsigned long long>(std::max(c.n, 0));
        if (*o.tam < esperado) {
            const unsigned long long resto = *o.tam > kTamCabecera ? *o.tam - kTamCabecera : 0;
            ErrorMuestrasCortas(o.nombre, c.n, resto / kTamRegistro);
        }
        if (*o.tam > esperado) {
            Danado(o.nombre, "anuncia " + std::to_string(c.n) + " muestras (" +
                                 std::to_string(esperado) + " bytes) pero tiene " +
                                 std::to_string(*o.tam) + " bytes");
        }
    }
    return c;
}

// A sample time that is not a finite number would poison every sum and
// comparison of the cursor: the file is damaged. Every sample of every file
// read goes through here, so the common case (all finite) is one pass
// without branches: x - x is exactly +0 for a finite x and NaN otherwise,
// and a sum of +0 stays +0 while one NaN makes it NaN. Four sums keep the
// additions independent of each other. Only a damaged file pays a second
// pass to name the sample.
void ComprobarMuestras(const TDAOfRecMedida& muestras, const std::string& nombre) {
    const TRecMedida* m = muestras.data();
    const std::size_t n = muestras.size();
    double a = 0, b = 0, c = 0, d = 0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        a += m[k].dt - m[k].dt;
        b += m[k + 1].dt - m[k + 1].dt;
        c += m[k + 2].dt - m[k + 2].dt;
        d += m[k + 3].dt - m[k + 3].dt;
    }
    for (; k < n; ++k) a += m[k].dt - m[k].dt;
    if (a + b + c + d == 0) return;
    for (k = 0; k < n; ++k) {
        if (!std::isfinite(m[k].dt)) {
            Danado(nombre,
                   "la fecha de la muestra " + std::to_string(k) + " no es un número finito");
        }
    }
}

// Turns `cuantos` records of raw bytes into samples (only needed when the
// memory image of TRecMedida differs from the file's record).
void DecodificarMuestras(const unsigned char* p, std::size_t cuantos, TRecMedida* destino) {
    for (std::size_t k = 0; k < cuantos; ++k, p += kTamRegistro) {
        destino[k] = TRecMedida{le::LeerF64(p + kPosRegDt), le::LeerF64(p + kPosRegValor),
                                le::LeerI32(p + kPosRegCalidad)};
    }
}

std::unique_ptr<TVentanaDiaria> VentanaDeCabecera(const Cabecera& c) {
    auto v = std::make_unique<TVentanaDiaria>();
    v->nid_Medida = c.nid;
    v->kDia = c.kDia;
    v->dtUltimaActualizacion = c.dtUltimaActualizacion;
    v->dtAuxiliar = c.dtAuxiliar;
    return v;
}

// Reads up to `bytes` bytes of the stream into destino; returns how many came.
std::size_t LeerFlujo(std::istream& flujo, char* destino, std::size_t bytes) {
    flujo.read(destino, static_cast<std::streamsize>(bytes));
    return static_cast<std::size_t>(flujo.gcount());
}

// Closes a FILE* on every path out of LeerArchivo.
struct CerrarArchivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::unique_ptr<TVentanaDiaria> TVentanaDiaria::Create(int32_t nid_Medida, int32_t kDia,
                                                       TDAOfRecMedida muestras,
                                                       double dtUltimaActualizacion,
                                                       double dtAuxiliar) {
    auto v = std::make_unique<TVentanaDiaria>();
    v->nid_Medida = nid_Medida;
    v->kDia = kDia;
    v->dtUltimaActualizacion = dtUltimaActualizacion;
    v->dtAuxiliar = dtAuxiliar;
    v->muestras = std::move(muestras);
    return v;
}

std::unique_ptr<TVentanaDiaria> TVentanaDiaria::CreateFromStream(std::istream& flujo,
                                                                 const std::string& nombre) {
    // When the stream can tell its length, the header is checked against it
    // before anything is allocated for the samples.
    Origen origen{nombre, std::nullopt, std::nullopt, std::nullopt};
    const std::istream::pos_type inicio = flujo.tellg();
    if (inicio != std::istream::pos_type(-1)) {
        flujo.seekg(0, std::ios::end);
        const std::istream::pos_type fin = flujo.tellg();
        if (fin != std::istream::pos_type(-1) && fin >= inicio) {
            origen.tam = static_cast<unsigned long long>(fin - inicio);
        }
        flujo.clear();
        flujo.seekg(inicio);
    }
    unsigned char cab[kTamCabecera];
    const Cabecera c =
        LeerCabecera(cab, LeerFlujo(flujo, reinterpret_cast<char*>(cab), kTamCabecera), origen);
    auto v = VentanaDeCabecera(c);
    if (c.n <= 0) return v;
    const auto n = static_cast<std::size_t>(c.n);

    // Read in bounded chunks so that an unseekable stream that ends early
    // costs no more memory than what actually arrived.
    constexpr std::size_t kTrozo = 1 << 16;  // records per read
    std::vector<unsigned char> crudo;
    std::size_t hechos = 0;
    while (hechos < n) {
        const std::size_t cuantos = std::min(kTrozo, n - hechos);
        v->muestras.resize(hechos + cuantos);
        std::size_t llegaron;
        if constexpr (kRegistroEsImagenDeMemoria) {
            llegaron = LeerFlujo(flujo, reinterpret_cast<char*>(v->muestras.data() + hechos),
                                 cuantos * kTamRegistro);
        } else {
            crudo.resize(cuantos * kTamRegistro);
            llegaron = LeerFlujo(flujo, reinterpret_cast<char*>(crudo.data()), crudo.size());
            DecodificarMuestras(crudo.data(), llegaron / kTamRegistro, v->muestras.data() + hechos);
        }
        if (llegaron < cuantos * kTamRegistro) {
            ErrorMuestrasCortas(nombre, c.n, hechos + llegaron / kTamRegistro);
        }
        hechos += cuantos;
    }
    ComprobarMuestras(v->muestras, nombre);
    return v;
}

std::unique_ptr<TVentanaDiaria> TVentanaDiaria::LeerArchivo(const fs::path& ruta,
                                                            int32_t nid_Medida, int32_t kDia,
                                                            bool soloCabecera,
                                                            bool comprobarTiempos) {
    const std::string nombre = TextoDeRuta(ruta);
    std::error_code ec;
    const auto tam = static_cast<unsigned long long>(fs::file_size(ruta, ec));
    std::unique_ptr<std::FILE, CerrarArchivo> f(ec ? nullptr : AbrirArchivoC(ruta, "rb"));
    if (!f) throw ErrorEntradaSalida("No fue posible abrir el archivo diario: " + nombre);
    // Unbuffered: the header and the sample block are each one read call,
    // the samples going straight into the window's vector.
    std::setvbuf(f.get(), nullptr, _IONBF, 0);

    unsigned char cab[kTamCabecera];
    const Cabecera c = LeerCabecera(cab, std::fread(cab, 1, kTamCabecera, f.get()),
                                    Origen{nombre, tam, nid_Medida, kDia});
    auto v = VentanaDeCabecera(c);
    if (c.n <= 0 || soloCabecera) return v;
    const auto n = static_cast<std::size_t>(c.n);

    v->muestras.resize(n);
    if constexpr (kRegistroEsImagenDeMemoria) {
        const std::size_t llegaron = std::fread(v->muestras.data(), 1, n * kTamRegistro, f.get());
        if (llegaron < n * kTamRegistro) ErrorMuestrasCortas(nombre, c.n, llegaron / kTamRegistro);
    } else {
        std::vector<unsigned char> crudo(n * kTamRegistro);
        const std::size_t llegaron = std::fread(crudo.data(), 1, crudo.size(), f.get());
        if (llegaron < crudo.size()) ErrorMuestrasCortas(nombre, c.n, llegaron / kTamRegistro);
        DecodificarMuestras(crudo.data(), n, v->muestras.data());
    }
    if (comprobarTiempos) ComprobarMuestras(v->muestras, nombre);
    return v;
}

std::unique_ptr<TVentanaDiaria> TVentanaDiaria::CreateFromFile(int32_t nid_Medida, int32_t kDia,
                                                               bool comprobarTiempos) {
    const fs::path ruta = NombreArchivoDiario(nid_Medida, kDia, true);
    std::error_code ec;
    if (!fs::exists(ruta, ec)) return Create(nid_Medida, kDia, {}, -1.0, -1.0);
    return LeerArchivo(ruta, nid_Medida, kDia, false, comprobarTiempos);
}

void ErrorTiempoNoFinito(const TVentanaDiaria& v, std::size_t desde) {
    const std::string nombre = TextoDeRuta(NombreArchivoDiario(v.nid_Medida, v.kDia, false));
    for (std::size_t k = std::min(desde, v.muestras.size()); k < v.muestras.size(); ++k) {
        if (!std::isfinite(v.muestras[k].dt)) {
            Danado(nombre,
                   "la fecha de la muestra " + std::to_string(k) + " no es un número finito");
        }
    }
    Danado(nombre, "una fecha de sus muestras no es un número finito");
}

fs::path NombreArchivoDiario(int32_t nid_Medida, int32_t kDia, bool crearCarpetas) {
    const std::string nid = std::to_string(nid_Medida);
    const fs::path anio = CarpetaDatosScada() / std::to_string(DescomponerFechaHora(kDia).anio);
    const fs::path medida = anio / nid;
    if (crearCarpetas) {
        AsegurarCarpeta(anio);
        AsegurarCarpeta(medida);
    }
    return medida / ("m" + nid + "d" + std::to_string(kDia) + ".dat");
}

int BuscarIndice(int32_t& i, const TDAOfRecMedida& muestras, double t) {
    const auto ultimo = static_cast<int32_t>(muestras.size()) - 1;
    if (i < 0) {
        i = 0;
    } else if (i > ultimo) {
        i = ultimo;
    }
    if (t >= muestras[i].dt) {
        const double tt = t + kToleranciaBusqueda;
        while (i < ultimo && tt >= muestras[i + 1].dt) ++i;
        return i == ultimo ? 1 : 0;
    }
    --i;
    while (i >= 0 && t < muestras[i].dt) --i;
    if (i >= 0) return 0;
    i = 0;
    return -1;
}

}  // namespace varn
