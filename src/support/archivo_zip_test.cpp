#include "support/archivo_zip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;

// The message of what `f` throws; "" when it throws nothing.
template <class F>
std::string Error(F&& f) {
    try {
        f();
    } catch (const Excepcion& e) {
        return e.what();
    }
    return "";
}

struct Parte {
    std::string nombre;
    std::string contenido;
    TCompresionZip compresion;
};

// Entries of every kind: stored, deflated fast and normally, empty, binary
// with NUL bytes, a UTF-8 name in a sub-folder, and one larger than a read.
std::vector<Parte> Partes() {
    std::string grande;
    for (int i = 0; i < 200000; ++i) grande += std::to_string(i * 7919 % 100003) + ';';
    return {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", TCompresionZip::Ninguna},
        {"content.xml", "<a>" + std::string(5000, 'x') + "</a>", TCompresionZip::Rapida},
        {"vacio.txt", "", TCompresionZip::Normal},
        {"binario.dat", std::string("\0\x01\xff\0PK\x03\x04", 9), TCompresionZip::Normal},
        {"sub/a\xC3\xB1o \xE2\x82\xAC.xml", "ñ", TCompresionZip::Rapida},
        {"grande.csv", grande, TCompresionZip::Normal},
    };
}

// Writes Partes() (and a deflated part given in pieces) to `zip`, closes it.
std::string Llenar(TZipEscritura& zip, const std::string& troceado) {
    for (const Parte& p : Partes()) zip.Agregar(p.nombre, p.contenido, p.compresion);
    TDeflado deflado;
    for (size_t i = 0; i < troceado.size(); i += 1000) {
        deflado.bloque += troceado.substr(i, 1000);
        deflado.Vaciar(4096);
    }
    deflado.Terminar();
    zip.AgregarDeflado("deflado.xml", deflado);
    return zip.Cerrar();
}

// Every entry reads back whole, in pieces and by position, with its name.
void ComprobarContenido(const TZipLectura& zip, const std::string& troceado) {
    std::vector<Parte> esperadas = Partes();
    esperadas.push_back({"deflado.xml", troceado, TCompresionZip::Rapida});
    ASSERT_EQ(zip.Cantidad(), esperadas.size());
    for (uint64_t i = 0; i < esperadas.size(); ++i) {
        const Parte& p = esperadas[i];
        SCOPED_TRACE(p.nombre);
        EXPECT_TRUE(zip.Existe(p.nombre));
        EXPECT_EQ(zip.Leer(p.nombre), p.contenido);
        const auto e = zip.Entrada(i);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->nombre, p.nombre);
        EXPECT_EQ(e->tamano, p.contenido.size());
        for (const bool porNombre : {true, false}) {
            const auto flujo = porNombre ? zip.AbrirFlujo(p.nombre) : zip.AbrirFlujo(*e);
            std::string leido;
            char trozo[777];
            while (const size_t n = flujo->Leer(trozo, sizeof trozo)) leido.append(trozo, n);
            EXPECT_EQ(leido, p.contenido) << (porNombre ? "by name" : "by position");
        }
    }
    EXPECT_FALSE(zip.Existe("otro.xml"));
}

std::string Troceado() {
    std::string t;
    for (int i = 0; i < 30000; ++i) t += "<c v=\"" + std::to_string(i) + "\"/>";
    return t;
}

// An archive written to a file, in a folder whose name is not ASCII (on
// Windows libzip must be given the wide name), and one written in memory
// hold the same entries, and read back exactly.
TEST(ArchivoZip, EntradasSeLeenComoSeEscribieron) {
    CarpetaTemporal carpeta("zip");
    const fs::path dir = carpeta.ruta() / RutaDeTexto("a\xC3\xB1o \xE2\x82\xAC");
    fs::create_directories(dir);
    const fs::path ruta = dir / RutaDeTexto("libro \xC3\xB1.ods");
    const std::string troceado = Troceado();
    {
        TZipEscritura zip(ruta, "w: ");
        EXPECT_EQ(Llenar(zip, troceado), "");  // the bytes are in the file
    }
    ComprobarContenido(TZipLectura(ruta, "r: "), troceado);
    ComprobarContenido(TZipLectura(ruta, "r: ", /*estricto=*/true), troceado);

    TZipEscritura memoria("m: ");
    const std::string bytes = Llenar(memoria, troceado);
    ComprobarContenido(TZipLectura::DeMemoria(bytes, "r: "), troceado);
    // Compression and order are the same: so is everything but the times.
    EXPECT_EQ(bytes.size(), prueba::LeerArchivo(ruta).size());
}

// A given modification time is the entry's, not the clock's.
TEST(ArchivoZip, HoraDeLaEntrada) {
    TZipEscritura zip("m: ");
    const int64_t hora = 1709251200;  // 2024-03-01 00:00:00 UTC
    zip.Agregar("m1d2.dat", "x", TCompresionZip::Normal, hora);
    const std::string bytes = zip.Cerrar();
    EXPECT_EQ(TZipLectura::DeMemoria(bytes, "").Leer("m1d2.dat"), "x");
    // The local header's DOS date (bytes 12-13: year since 1980, month,
    // day) is in local time: the 29th of February or the 1st of March.
    const unsigned fecha =
        static_cast<unsigned char>(bytes[12]) | static_cast<unsigned char>(bytes[13]) << 8;
    const unsigned anio = fecha >> 9, mes = fecha >> 5 & 0xF, dia = fecha & 0x1F;
    EXPECT_EQ(anio, 2024u - 1980u);
    EXPECT_TRUE((mes == 2 && dia == 29) || (mes == 3 && dia == 1)) << mes << "/" << dia;
}

// Every failure says which archive (the owner's context) and why.
TEST(ArchivoZip, FallosNombranElArchivoYLaCausa) {
    CarpetaTemporal carpeta("zip");
    const fs::path basura = carpeta / "basura.zip";
    prueba::EscribirArchivo(basura, std::string(100, 'x'));
    const fs::path bueno = carpeta / "bueno.zip";
    {
        TZipEscritura zip(bueno, "");
        zip.Agregar("a.txt", "hola", TCompresionZip::Normal);
        zip.Cerrar();
    }
    TZipEscritura memoria("");
    memoria.Agregar("guardado.txt", std::string(100, 'g'), TCompresionZip::Ninguna);
    std::string danado = memoria.Cerrar();
    danado[danado.find(std::string(100, 'g')) + 50] ^= 0x20;  // a byte of the entry's data

    const struct {
        const char* caso;
        std::function<void()> accion;
        std::string mensaje;  // exact, or a start when it ends with ": "
    } casos[] = {
        {"missing file", [&] { TZipLectura(carpeta / "falta.zip", "ctx: "); }, "ctx: "},
        {"not a ZIP", [&] { TZipLectura(basura, "ctx: "); }, "ctx: Not a zip archive"},
        {"cut short in memory",
         [&] { TZipLectura::DeMemoria(prueba::LeerArchivo(bueno).substr(0, 40), "ctx: "); },
         "ctx: "},
        {"missing entry", [&] { TZipLectura(bueno, "ctx: ").Leer("b.txt"); }, "ctx: falta b.txt"},
        {"missing entry read in pieces", [&] { TZipLectura(bueno, "ctx: ").AbrirFlujo("b.txt"); },
         "ctx: falta b.txt"},
        {"damaged data", [&] { TZipLectura::DeMemoria(danado, "ctx: ").Leer("guardado.txt"); },
         "ctx: guardado.txt dañado: CRC error"},
        {"existing file not replaced", [&] { TZipEscritura(bueno, "ctx: "); },
         "ctx: File already exists"},
        {"entry named twice",
         [&] {
             TZipEscritura z("ctx: ");
             z.Agregar("a", "1", TCompresionZip::Normal);
             z.Agregar("a", "2", TCompresionZip::Normal);
         },
         "ctx: File already exists"},
    };
    for (const auto& c : casos) {
        const std::string error = Error(c.accion);
        if (c.mensaje.ends_with(": ")) {
            EXPECT_EQ(error.rfind(c.mensaje, 0), 0u) << c.caso << ": " << error;
            EXPECT_GT(error.size(), c.mensaje.size()) << c.caso;  // a reason follows
        } else {
            EXPECT_EQ(error, c.mensaje) << c.caso;
        }
    }
    // A damaged entry read in pieces fails at the end, where its CRC is checked.
    const TZipLectura zip = TZipLectura::DeMemoria(danado, "ctx: ");
    const auto flujo = zip.AbrirFlujo("guardado.txt");
    char b[1000];
    EXPECT_EQ(Error([&] {
                  while (flujo->Leer(b, sizeof b) > 0) {
                  }
              }),
              "ctx: guardado.txt dañado: CRC error");
    // The archive that existed is untouched by the refused writer.
    EXPECT_EQ(TZipLectura(bueno, "").Leer("a.txt"), "hola");
}

}  // namespace
}  // namespace varn
