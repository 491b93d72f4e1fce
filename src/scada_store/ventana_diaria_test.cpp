/*
 * Tests the daily window reader and its helpers against files written into a test store rooted at
 * almacen.home(), and against in-memory streams. Cases are table-driven: each row of a local Caso
 * array goes through the same assertions, and its name is appended to every failure message. Files
 * come either from the writer (SerializarArchivoDiario, EscribirArchivoDiario) or from a
 * hand-written byte table, so reader and writer are held to one layout. The damaged-file table
 * runs each case through the full read, the header-only read and the stream read.
 */
#include "scada_store/ventana_diaria.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

#include "comun/almacen_prueba.h"
#include "scada_store/escritor_diario.h"
#include "support/errores.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::AlmacenPrueba;

// One minute in days (1440 minutes per day); the BuscarIndice cases place their samples at 00:00,
// 00:10 and 00:20 of kDia0.
constexpr double kMin = 1.0 / 1440.0;
constexpr double kDia0 = 45000.0;

TEST(BuscarIndice, CasosDeUnDia) {
    const TDAOfRecMedida m = {{kDia0, 1, 0}, {kDia0 + 10 * kMin, 2, 0}, {kDia0 + 20 * kMin, 3, 0}};
    // One millisecond in days, so the 0.05 ms and 0.2 ms offsets below fall inside and outside the
    // 0.1 ms forward tolerance.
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
    // Example, "tolerancia hacia adelante": from i 0, t is past sample 0, and t + 0.1 ms reaches
    // the 00:10 sample, so i moves to 1; the 00:20 sample is still later and 1 is not the last
    // index, so the result is 0. With 0.2 ms the sum stays short of 00:10 and i stays 0.
    for (const Caso& c : casos) {
        // Each row starts from its own index, because BuscarIndice moves i in place.
        int32_t i = c.desde;
        EXPECT_EQ(BuscarIndice(i, m, c.t), c.resultado) << c.nombre;
        EXPECT_EQ(i, c.i) << c.nombre;
    }
}

// The store's tree below home, with the platform's own separator (on
// Windows exactly c:\plenix\varn_data\datos_scada\<year>\<nid>\...).
TEST(VentanaDiaria, ArbolDelAlmacen) {
    prueba::AlmacenPrueba almacen;
    // crearCarpetas is true, so the year and measure folders must exist afterwards, as the next
    // check requires.
    const std::filesystem::path ruta = NombreArchivoDiario(1201, 44927, true);
    EXPECT_EQ(ruta,
              almacen.home() / "varn_data" / "datos_scada" / "2023" / "1201" / "m1201d44927.dat");
    EXPECT_TRUE(std::filesystem::is_directory(ruta.parent_path()));
    const std::string home = TextoDeRuta(almacen.home());
#ifdef _WIN32
    // Only the part after home is compared, so the result does not depend on where the store is
    // rooted, while the separators must still be the platform's own.
    EXPECT_EQ(TextoDeRuta(ruta).substr(home.size()),
              "\\varn_data\\datos_scada\\2023\\1201\\m1201d44927.dat");
#else
    EXPECT_EQ(TextoDeRuta(ruta).substr(home.size()),
              "/varn_data/datos_scada/2023/1201/m1201d44927.dat");
#endif
}

TEST(VentanaDiaria, IdaYVueltaPorArchivoYFlujo) {
    AlmacenPrueba almacen;
    const std::vector<TRecMedida> m = {{kDia0, 1.5, 0}, {kDia0 + 0.25, -2.25, -3}};
    const auto ruta = NombreArchivoDiario(77, 45000, true);
    EscribirArchivoDiario(ruta, 77, 45000, 45000.75, 44999.5, m, 3);
    EXPECT_EQ(ruta, almacen.home() / "varn_data" / "datos_scada" / "2023" / "77" / "m77d45000.dat");

    // This file's header names day 45000, which matches its file name, so the name check in
    // LeerArchivo passes.
    const auto v = TVentanaDiaria::CreateFromFile(77, 45000);
    // A stream has no name to contradict: its window takes the header's day.
    std::istringstream flujo(SerializarArchivoDiario(77, 45001, 45000.75, 44999.5, m, 3));
    const auto w = TVentanaDiaria::CreateFromStream(flujo);
    EXPECT_EQ(v->kDia, 45000);
    EXPECT_EQ(w->kDia, 45001);
    // Both reads must decode the second sample identically, including its negative value and
    // negative quality.
    for (const auto* x : {v.get(), w.get()}) {
        EXPECT_EQ(x->nid_Medida, 77);
        EXPECT_EQ(x->dtUltimaActualizacion, 45000.75);
        EXPECT_EQ(x->dtAuxiliar, 44999.5);
        ASSERT_EQ(x->muestras.size(), 2u);
        EXPECT_EQ(x->muestras[1].dt, kDia0 + 0.25);
        EXPECT_EQ(x->muestras[1].valor, -2.25);
        EXPECT_EQ(x->muestras[1].calidad, -3);
    }
}

// One day's file of one sample, spelled out byte by byte: it pins every
// offset of the layout for the reader and the writer alike.
TEST(VentanaDiaria, ArchivoDe56BytesEscritoAMano) {
    AlmacenPrueba almacen;
    const unsigned char bytes[] = {
        0xfd, 0xff, 0xff, 0xff,                          // menos_version -3
        0xd2, 0x04, 0x00, 0x00,                          // nid_Medida 1234
        0xc8, 0xaf, 0x00, 0x00,                          // kDia 45000
        0x00, 0x00, 0x00, 0x00, 0x10, 0xf9, 0xe5, 0x40,  // dtUltimaActualizacion 45000.5
        0x00, 0x00, 0x00, 0x00, 0xe8, 0xf8, 0xe5, 0x40,  // dtAuxiliar 44999.25
        0x01, 0x00, 0x00, 0x00,                          // n 1
        0x00, 0x00, 0x00, 0x00, 0x08, 0xf9, 0xe5, 0x40,  // dt 45000.25
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0,  // valor -2.5
        0xf9, 0xff, 0xff, 0xff,                          // calidad -7
        0xaa, 0xbb, 0xcc, 0xdd,                          // filler, ignored
    };
    static_assert(sizeof bytes == 56);
    const std::string archivo(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // The same bytes go to the store and to the stream, so both reads can be checked field by
    // field in one loop.
    prueba::EscribirArchivo(NombreArchivoDiario(1234, 45000, true), archivo);

    std::istringstream flujo(archivo);
    const auto deFlujo = TVentanaDiaria::CreateFromStream(flujo);
    const auto deArchivo = TVentanaDiaria::CreateFromFile(1234, 45000);
    for (const auto* v : {deFlujo.get(), deArchivo.get()}) {
        EXPECT_EQ(v->nid_Medida, 1234);
        EXPECT_EQ(v->kDia, 45000);
        EXPECT_EQ(v->dtUltimaActualizacion, 45000.5);
        EXPECT_EQ(v->dtAuxiliar, 44999.25);
        ASSERT_EQ(v->muestras.size(), 1u);
        EXPECT_EQ(v->muestras[0].dt, 45000.25);
        EXPECT_EQ(v->muestras[0].valor, -2.5);
        EXPECT_EQ(v->muestras[0].calidad, -7);
    }
    const TRecMedida m[] = {{45000.25, -2.5, -7}};
    const std::string escrito = SerializarArchivoDiario(1234, 45000, 45000.5, 44999.25, m, 3);
    // The writer must reproduce the first 52 bytes exactly and write zeros where the hand-written
    // file has filler.
    EXPECT_EQ(escrito.substr(0, 52), archivo.substr(0, 52));
    EXPECT_EQ(escrito.substr(52), std::string(4, '\0'));
}

TEST(VentanaDiaria, DiaSinArchivoCreaCarpetasYDaVentanaVacia) {
    AlmacenPrueba almacen;
    // No file exists for this day, yet the folders are still made, because CreateFromFile asks
    // NombreArchivoDiario to create them.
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
        // An empty sample list gives a 32-byte file; overwriting the count leaves it at one
        // header, which is what max(n, 0) = 0 samples expects, so the read stops at the count with
        // no samples.
        le::EscribirI32(bytes, diario::kPosCantidad, n);
        std::istringstream flujo(bytes);
        EXPECT_TRUE(TVentanaDiaria::CreateFromStream(flujo)->muestras.empty()) << n;
    }
}

// A damaged file must give its error naming it, never a read past its end,
// an allocation sized by an unchecked count, or a window that stands for
// another day or measure than its file's name.
TEST(VentanaDiaria, ArchivosDanadosDanErrorClaro) {
    AlmacenPrueba almacen;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::vector<TRecMedida> m = {{kDia0, 1, 0}, {kDia0 + 0.5, 2, 0}};
    // Two samples make bueno 80 bytes, 32 of header plus 2 × 24, the sizes quoted in the messages
    // below.
    const std::string bueno = SerializarArchivoDiario(9, 45000, 1.0, 2.0, m);
    auto conCantidad = [&](int32_t n) {
        std::string b = bueno;
        le::EscribirI32(b, diario::kPosCantidad, n);
        return b;
    };
    const std::vector<TRecMedida> tiempoNaN = {{kDia0, 1, 0}, {kNaN, 2, 0}};
    // Nine samples with one bad time: each position of a group of four and
    // the leftover one are checked alike.
    auto tiempoMaloEn = [&](size_t k, double dt) {
        std::vector<TRecMedida> v;
        // With nine samples, index 3 lands in the last running sum of the first group of four,
        // indices 4, 5 and 6 in the first three sums of the second, and index 8 in the leftover
        // loop.
        for (size_t i = 0; i < 9; ++i) v.push_back({kDia0 + static_cast<double>(i) / 10, 1, 0});
        v[k].dt = dt;
        return SerializarArchivoDiario(9, 45000, 1.0, 2.0, v);
    };
    struct Caso {
        const char* nombre;
        std::string bytes;
        std::string mensaje;  // expected fragment of what()
        bool porElNombre;     // only the file's name contradicts it: a stream reads it
    } casos[] = {
        {"vacio", "", "tiene 0 bytes", false},
        {"cabecera corta", bueno.substr(0, 20), "tiene 20 bytes", false},
        {"muestra cortada", bueno.substr(0, bueno.size() - 1),
         "anuncia 2 muestras pero solo contiene 1", false},
        {"cantidad absurda", conCantidad(2000000000),
         "anuncia 2000000000 muestras pero solo contiene 2", false},
        {"cantidad menor que el tamaño", conCantidad(1),
         "anuncia 1 muestras (56 bytes) pero tiene 80", false},
        {"cantidad negativa con muestras", conCantidad(-1),
         "anuncia -1 muestras (32 bytes) pero tiene 80", false},
        {"un byte de más", bueno + '\0', "anuncia 2 muestras (80 bytes) pero tiene 81", false},
        {"version cero", SerializarArchivoDiario(9, 45000, 1.0, 2.0, m, 0),
         "TVentanaDiara.CreateFromStream menos_version>= 0", false},
        {"version negativa", SerializarArchivoDiario(9, 45000, 1.0, 2.0, m, -4),
         "TVentanaDiara.CreateFromStream menos_version>= 0", false},
        {"sello NaN", SerializarArchivoDiario(9, 45000, kNaN, 2.0, m),
         "una fecha de su cabecera no es un número finito", false},
        {"auxiliar infinito", SerializarArchivoDiario(9, 45000, 1.0, -kInf, m),
         "una fecha de su cabecera no es un número finito", false},
        {"fecha de muestra NaN", SerializarArchivoDiario(9, 45000, 1.0, 2.0, tiempoNaN),
         "la fecha de la muestra 1 no es un número finito", false},
        {"fecha 4 infinita", tiempoMaloEn(4, kInf), "la fecha de la muestra 4 no es", false},
        {"fecha 5 -infinita", tiempoMaloEn(5, -kInf), "la fecha de la muestra 5 no es", false},
        {"fecha 6 NaN", tiempoMaloEn(6, kNaN), "la fecha de la muestra 6 no es", false},
        {"fecha 3 infinita", tiempoMaloEn(3, kInf), "la fecha de la muestra 3 no es", false},
        {"ultima fecha -NaN", tiempoMaloEn(8, -kNaN), "la fecha de la muestra 8 no es", false},
        {"dia maximo", SerializarArchivoDiario(9, std::numeric_limits<int32_t>::max(), 1.0, 2.0, m),
         "su cabecera es del día 2147483647, no del 45000", true},
        {"dia minimo", SerializarArchivoDiario(9, std::numeric_limits<int32_t>::min(), 1.0, 2.0, m),
         "su cabecera es del día -2147483648, no del 45000", true},
        {"dia vecino", SerializarArchivoDiario(9, 45001, 1.0, 2.0, m),
         "su cabecera es del día 45001, no del 45000", true},
        {"otra medida", SerializarArchivoDiario(10, 45000, 1.0, 2.0, m),
         "su cabecera es de la medida 10, no de la 9", true},
    };
    // Example, "cantidad absurda": the size is known to be 80 bytes, far below what 2000000000
    // samples need, so the message counts what fits, (80 − 32) / 24 = 2; for "muestra cortada", 79
    // bytes give 47 / 24 = 1.
    for (const Caso& c : casos) {
        // The same path is rewritten for every case, so each read sees only that case's bytes.
        const auto ruta = NombreArchivoDiario(9, 45000, true);
        prueba::EscribirArchivo(ruta, c.bytes);
        for (bool soloCabecera : {false, true}) {
            // Sample times are examined only when the samples are read.
            if (soloCabecera && c.mensaje.starts_with("la fecha de la muestra")) continue;
            try {
                // The header-only read still compares the file size with the announced count, so
                // every length case fails here too.
                soloCabecera ? TVentanaDiaria::LeerArchivo(ruta, 9, 45000, true)
                             : TVentanaDiaria::CreateFromFile(9, 45000);
                ADD_FAILURE() << c.nombre << ": no error";
            } catch (const Excepcion& e) {
                const std::string que = e.what();
                // The version error is not a damage error: its text is fixed and names no file, so
                // it is compared whole.
                if (c.mensaje.starts_with("TVentanaDiara")) {
                    EXPECT_EQ(que, c.mensaje) << c.nombre;
                } else {
                    // Damage messages must begin with the file's path, then carry the case's
                    // fragment somewhere after it.
                    EXPECT_EQ(que.find("Archivo diario dañado: " + ruta.string() + ": "), 0u)
                        << c.nombre << ": " << que;
                    EXPECT_NE(que.find(c.mensaje), std::string::npos) << c.nombre << ": " << que;
                }
            }
        }
        // An istringstream can tell its length, so the size checks apply to the stream as well;
        // only the checks against a file name are absent, which is why the porElNombre cases read
        // without error.
        std::istringstream flujo(c.bytes);
        if (c.porElNombre) {
            EXPECT_NO_THROW(TVentanaDiaria::CreateFromStream(flujo, "x")) << c.nombre;
        } else {
            EXPECT_THROW(TVentanaDiaria::CreateFromStream(flujo, "x"), Excepcion) << c.nombre;
        }
    }
}

}  // namespace
}  // namespace varn
