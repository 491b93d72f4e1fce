#include "scada_store/ventana_diaria.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "scada_store/almacen_prueba.h"
#include "scada_store/escritor_diario.h"
#include "support/convenciones.h"
#include "support/errores.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::AlmacenPrueba;

constexpr double kMin = 1.0 / 1440.0;
constexpr double kDia0 = 45000.0;

TEST(BuscarIndice, CasosDeUnDia) {
    const TDAOfRecMedida m = {{kDia0, 1, 0}, {kDia0 + 10 * kMin, 2, 0}, {kDia0 + 20 * kMin, 3, 0}};
    const double ms = 1.0 / 86400000.0;
    struct Caso {
        const char* nombre;
        int32_t desde;
        double t;
        int32_t i;
        int resultado;
    } casos[] = {
        {"00:15 desde 0", 0, kDia0 + 15 * kMin, 1, 0},
        {"00:20 exacto", 0, kDia0 + 20 * kMin, 2, 1},
        {"23:59", 0, kDia0 + 1439 * kMin, 2, 1},
        {"un segundo antes de 00:00", 0, kDia0 - 1.0 / 86400.0, 0, -1},
        {"00:05 desde 2 retrocede", 2, kDia0 + 5 * kMin, 0, 0},
        {"indice negativo se corrige", -7, kDia0 + 15 * kMin, 1, 0},
        {"indice mayor que el ultimo", 9, kDia0 + 25 * kMin, 2, 1},
        // 0.05 ms before the 00:10 sample: forward takes it, backward does not.
        {"tolerancia hacia adelante", 0, kDia0 + 10 * kMin - 0.05 * ms, 1, 0},
        {"sin tolerancia hacia atras", 2, kDia0 + 10 * kMin - 0.05 * ms, 0, 0},
        {"0.2 ms antes no cuenta", 0, kDia0 + 10 * kMin - 0.2 * ms, 0, 0},
    };
    for (const Caso& c : casos) {
        int32_t i = c.desde;
        EXPECT_EQ(BuscarIndice(i, m, c.t), c.resultado) << c.nombre;
        EXPECT_EQ(i, c.i) << c.nombre;
    }
}

TEST(VentanaDiaria, IdaYVueltaPorArchivoYFlujo) {
    AlmacenPrueba almacen;
    const std::vector<TRecMedida> m = {{kDia0, 1.5, 0}, {kDia0 + 0.25, -2.25, -3}};
    // The header's day (45001) wins over the day in the file name (45000).
    const auto ruta = NombreArchivoDiario(77, 45000, true);
    EscribirArchivoDiario(ruta, 77, 45001, 45000.75, 44999.5, m, 3);
    EXPECT_EQ(ruta, almacen.home() / "varn_data" / "datos_scada" / "2023" / "77" / "m77d45000.dat");

    const auto v = TVentanaDiaria::CreateFromFile(77, 45000);
    std::istringstream flujo(SerializarArchivoDiario(77, 45001, 45000.75, 44999.5, m, 3));
    const auto w = TVentanaDiaria::CreateFromStream(flujo);
    for (const auto* x : {v.get(), w.get()}) {
        EXPECT_EQ(x->nid_Medida, 77);
        EXPECT_EQ(x->kDia, 45001);
        EXPECT_EQ(x->dtUltimaActualizacion, 45000.75);
        EXPECT_EQ(x->dtAuxiliar, 44999.5);
        ASSERT_EQ(x->muestras.size(), 2u);
        EXPECT_EQ(x->muestras[1].dt, kDia0 + 0.25);
        EXPECT_EQ(x->muestras[1].valor, -2.25);
        EXPECT_EQ(x->muestras[1].calidad, -3);
    }
}

TEST(VentanaDiaria, DiaSinArchivoCreaCarpetasYDaVentanaVacia) {
    AlmacenPrueba almacen;
    const auto v = TVentanaDiaria::CreateFromFile(1234, 44927);  // 2023-01-01
    EXPECT_TRUE(fs::is_directory(almacen.home() / "varn_data/datos_scada/2023/1234"));
    EXPECT_EQ(v->nid_Medida, 1234);
    EXPECT_EQ(v->kDia, 44927);
    EXPECT_EQ(v->dtUltimaActualizacion, -1.0);
    EXPECT_EQ(v->dtAuxiliar, -1.0);
    EXPECT_TRUE(v->muestras.empty());
}

TEST(VentanaDiaria, CantidadCeroONegativaDaVentanaVacia) {
    for (int32_t n : {0, -5}) {
        std::string bytes = SerializarArchivoDiario(5, 45000, 1.0, 2.0, {});
        diario::EscribirI32(reinterpret_cast<unsigned char*>(bytes.data()) + diario::kPosCantidad,
                            n);
        std::istringstream flujo(bytes);
        EXPECT_TRUE(TVentanaDiaria::CreateFromStream(flujo)->muestras.empty()) << n;
    }
}

// A corrupt file must give its error, never a read past its end or an
// allocation sized by an unchecked count.
TEST(VentanaDiaria, ArchivosDanadosDanErrorClaro) {
    AlmacenPrueba almacen;
    const std::vector<TRecMedida> m = {{kDia0, 1, 0}, {kDia0 + 0.5, 2, 0}};
    const std::string bueno = SerializarArchivoDiario(9, 45000, 1.0, 2.0, m);
    std::string absurdo = bueno;
    diario::EscribirI32(reinterpret_cast<unsigned char*>(absurdo.data()) + diario::kPosCantidad,
                        2000000000);
    struct Caso {
        const char* nombre;
        std::string bytes;
        std::string mensaje;  // expected fragment of what()
    } casos[] = {
        {"vacio", "", "tiene 0 bytes"},
        {"cabecera corta", bueno.substr(0, 20), "tiene 20 bytes"},
        {"muestra cortada", bueno.substr(0, bueno.size() - 1),
         "anuncia 2 muestras pero solo contiene 1"},
        {"cantidad absurda", absurdo, "anuncia 2000000000 muestras pero solo contiene 2"},
        {"version cero", SerializarArchivoDiario(9, 45000, 1.0, 2.0, m, 0),
         "TVentanaDiara.CreateFromStream menos_version>= 0"},
        {"version negativa", SerializarArchivoDiario(9, 45000, 1.0, 2.0, m, -4),
         "TVentanaDiara.CreateFromStream menos_version>= 0"},
    };
    for (const Caso& c : casos) {
        const auto ruta = NombreArchivoDiario(9, 45000, true);
        prueba::EscribirArchivo(ruta, c.bytes);
        try {
            TVentanaDiaria::CreateFromFile(9, 45000);
            ADD_FAILURE() << c.nombre << ": no error";
        } catch (const Excepcion& e) {
            EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos)
                << c.nombre << ": " << e.what();
            if (c.mensaje.starts_with("TVentanaDiara")) {
                EXPECT_EQ(std::string(e.what()), c.mensaje) << c.nombre;
            } else {
                EXPECT_NE(std::string(e.what()).find(ruta.string()), std::string::npos)
                    << c.nombre << ": the message must name the file";
            }
        }
        std::istringstream flujo(c.bytes);
        EXPECT_THROW(TVentanaDiaria::CreateFromStream(flujo, "x"), Excepcion) << c.nombre;
    }
}

TEST(Carpetas, CarpetasFijasYNombres) {
    AlmacenPrueba almacen;
    for (const char* sub :
         {"basura", "varn_data/log", "varn_data/datos_scada", "series10m", "modelado_ro/CEGH"}) {
        EXPECT_TRUE(fs::is_directory(almacen.home() / sub)) << sub;
    }
    EXPECT_EQ(CarpetaDatosScada(), almacen.home() / "varn_data" / "datos_scada");
    EXPECT_EQ(CarpetaCEGH(), almacen.home() / "modelado_ro" / "CEGH");
    IniciarCarpetasFijas();  // idempotent
    EXPECT_EQ(NombreArchivoCentral("F", 25, "_series10min.sas"),
              std::string("F") + static_cast<char>(fs::path::preferred_separator) +
                  "c25_series10min.sas");
    FijarFormatosRegionales();
    const TConvenciones c = ConvencionesActuales();
    EXPECT_EQ(
        std::string() + c.separadorDecimal + c.separadorMiles + c.separadorFecha + c.separadorLista,
        ".,/;");
    EXPECT_EQ(c.formatoFechaCorta + "|" + c.formatoFechaLarga + "|" + c.formatoHoraCorta + "|" +
                  c.formatoHoraLarga,
              "d/m/y|dd mmmm yyyy|hh:nn|hh:nn:ss");
    // A folder whose parent is missing cannot be made in one level.
    const auto mala = almacen.home() / "no" / "existe";
    try {
        AsegurarCarpeta(mala);
        ADD_FAILURE() << "no error";
    } catch (const ErrorEntradaSalida& e) {
        EXPECT_EQ(std::string(e.what()), "Error al intentar crear la carpeta: " + mala.string());
    }
}

}  // namespace
}  // namespace varn
