#include "settings/configuracion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;
using prueba::LeerArchivo;

// The 256 byte values 0 to 255 in order, so the round trip also covers NUL and bytes that are not
// valid UTF-8.
std::string TodosLosBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Also true for an empty text, which is what codificar("") gives.
bool EsHexMayuscula(const std::string& s) {
    return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Each byte gives exactly two digits, so the coded length is twice the value's length, and ""
// codes to "".
TEST(Codificacion, IdaYVueltaDeCadaByteEnHexadecimalMayuscula) {
    const std::string valores[] = {"",
                                   "a",
                                   "C:\\Plenix\\modelado_ro",
                                   "proxy.empresa.com.uy",
                                   "cl@ve &=+#% ñ",
                                   TodosLosBytes(),
                                   std::string(40, '\xFF')};
    for (const std::string& v : valores) {
        const std::string c = codificar(v);
        EXPECT_EQ(c.size(), 2 * v.size()) << v;
        EXPECT_TRUE(EsHexMayuscula(c)) << c;
        EXPECT_EQ(decodificar(c), v) << c;
    }
    // The chain: a value is not coded byte by byte.
    EXPECT_NE(codificar("ab").substr(2), codificar("b"));
}

// codificar XORs the chain with b rotated left. For two equal bytes the second XOR cancels the
// first, so the second pair is always "5A" (kInicioCadena). The first pair equals it only when the
// rotated byte is 0, which happens only for b = 0: codificar of two NUL bytes is "5A5A".
TEST(Codificacion, BytesIgualesDanParesDistintosSalvoElCero) {
    for (int b = 0; b < 256; ++b) {
        const std::string c = codificar(std::string(2, static_cast<char>(b)));
        EXPECT_EQ(c.substr(0, 2) == c.substr(2, 2), b == 0) << b << " " << c;
    }
}

// decodificar reads pairs while k + 1 < size, so "abc" plus "7" (seven digits) gives three pairs.
// A single digit gives no pair and decodes to "". hexToInt("1A2") is 1·256 + 10·16 + 2 = 418.
TEST(Codificacion, CasosLimiteYErroresAlDecodificar) {
    const std::string abc = codificar("abc");
    EXPECT_EQ(decodificar(abc + "7"), "abc");  // a trailing odd digit is ignored
    EXPECT_EQ(decodificar(abc.substr(0, 1)), "");
    EXPECT_EQ(hexToInt("FF"), 255);
    EXPECT_EQ(hexToInt("1A2"), 418);
    EXPECT_EQ(hexToInt(""), 0);
    EXPECT_EQ(digHexToInt('9'), 9);
    EXPECT_EQ(digHexToInt('A'), 10);
    // The first character that is not 0-9 or A-F throws: in "4a" the '4' passes and the 'a' is
    // reported. For "\xc3\xb1" only the first byte appears in the message.
    const struct {
        std::string linea;
        std::string mensaje;
    } errores[] = {
        {"4a", "uros.digHexToInt: caracter inválido \"a\""},
        {"0f", "uros.digHexToInt: caracter inválido \"f\""},
        {"G0", "uros.digHexToInt: caracter inválido \"G\""},
        {"1 ", "uros.digHexToInt: caracter inválido \" \""},
        // Bytes that cannot be shown are escaped, a NUL included.
        {"\x1b"
         "0",
         "uros.digHexToInt: caracter inválido \"\\x1b\""},
        {std::string("0\0", 2), "uros.digHexToInt: caracter inválido \"\\x00\""},
        {"\xc3\xb1", "uros.digHexToInt: caracter inválido \"\\xc3\""},
    };
    for (const auto& e : errores) {
        try {
            decodificar(e.linea);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << e.linea << " decoded";
        } catch (const Excepcion& x) {
            EXPECT_EQ(std::string(x.what()), e.mensaje);
        }
    }
}

// A settings file in a temporary folder over a store held in memory.
class Archivo : public ::testing::Test {
  protected:
    // Every object shares the fixture's store, so what one object's guardar puts there, the next
    // object's cargar reads back.
    TConfiguracion Nueva() {
        TConfiguracion c(almacen_);
        c.archivo = ruta_;
        return c;
    }
    CarpetaTemporal carpeta_{"cfg"};  // first: the path below is inside it
    std::filesystem::path ruta_ = carpeta_ / "VARN_DATA.cfg";
    std::shared_ptr<AlmacenClavesEnMemoria> almacen_ = std::make_shared<AlmacenClavesEnMemoria>();
};

TEST_F(Archivo, EscribeSieteLineasSinLaClaveYLasRelee) {
    for (const bool recordar : {true, false}) {
        TConfiguracion c = Nueva();
        c.datos_scada_archivo = "C:\\Plenix\\modelado_ro";
        c.proxy_host = " proxy.empresa ";
        c.proxy_puerto = "3128";
        c.proxy_user = "";
        c.proxy_pass = "cl@ve ñ";
        c.proxy_recordar_clave = recordar;
        c.guardar();
        EXPECT_EQ(LeerArchivo(ruta_), "1\r\n" + codificar(c.datos_scada_archivo) + "\r\n" +
                                          codificar(c.proxy_host) + "\r\n" + codificar("3128") +
                                          "\r\n\r\n\r\n" + codificar(recordar ? "1" : "0") +
                                          "\r\n");
        EXPECT_EQ(almacen_->tieneClave, recordar);

        TConfiguracion l = Nueva();
        // Shows that cargar clears a password already in the object when the file says it is not
        // remembered.
        l.proxy_pass = "anterior";
        l.cargar();
        EXPECT_EQ(l.datos_scada_archivo, c.datos_scada_archivo);
        EXPECT_EQ(l.proxy_host, c.proxy_host);
        EXPECT_EQ(l.proxy_puerto, "3128");
        EXPECT_EQ(l.proxy_user, "");
        EXPECT_EQ(l.proxy_pass, recordar ? "cl@ve ñ" : "");
        EXPECT_EQ(l.proxy_recordar_clave, recordar);
        EXPECT_EQ(l.TomarAviso(), "");
    }
}

TEST_F(Archivo, LeeLoQueDejaronOtrosProgramas) {
    const std::string x = codificar("x"), uno = codificar("1");
    const struct Caso {
        const char* nombre;
        std::string contenido;
        std::string datos, host, puerto, usuario, clave;
        bool recordar;
    } casos[] = {
        {"LF line ends, another format number", "7\n" + x + "\n" + x + "\n\n\n\n" + uno + "\n", "x",
         "x", "", "", "", true},
        {"line 1 with a sign, blanks and more text", " -2  de 3\r\n" + x + "\r\n", "x", "", "", "",
         "", false},
        {"only line 1", "1\r\n", "", "", "", "", "", false},
        {"an empty file", "", "", "", "", "", "", false},
        {"no line end after line 7", "1\r\n\r\n\r\n\r\n\r\n\r\n" + uno, "", "", "", "", "", true},
        {"line 7 is \"01\"", "1\n\n\n\n\n\n" + codificar("01") + "\n", "", "", "", "", "", false},
        {"line 7 is \"1 \"", "1\n\n\n\n\n\n" + codificar("1 ") + "\n", "", "", "", "", "", false},
        {"line 7 is empty", "1\n\n\n\n\n\n\n", "", "", "", "", "", false},
        {"legacy password on line 6, flag false",
         "1\n" + x + "\n\n\n" + x + "\n" + codificar("vieja") + "\n" + codificar("0") + "\n", "x",
         "", "", "x", "vieja", false},
        // Saved by Notepad: a byte-order mark before line 1, and a folder
        // that a program wrote in Windows ANSI (read as UTF-8).
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "1\r\n" +
             x + "\r\n",
         "x", "", "", "", "", false},
        {"a folder in Windows ANSI", "1\r\n" + codificar("C:\\a\xF1o") + "\r\n", "C:\\a\xC3\xB1o",
         "", "", "", "", false},
        {"legacy password wins over the store",
         "1\n\n\n\n\n" + codificar("vieja") + "\n" + uno + "\n", "", "", "", "", "vieja", true},
    };
    // Guardar runs before each case, so a case cannot see what an earlier one left in the store.
    for (const Caso& caso : casos) {
        almacen_->Guardar("del almacén");
        EscribirArchivo(ruta_, caso.contenido);
        TConfiguracion c = Nueva();
        c.datos_scada_archivo = c.proxy_host = c.proxy_puerto = c.proxy_user = c.proxy_pass = "?";
        c.proxy_recordar_clave = !caso.recordar;
        c.cargar();
        EXPECT_EQ(c.datos_scada_archivo, caso.datos) << caso.nombre;
        EXPECT_EQ(c.proxy_host, caso.host) << caso.nombre;
        EXPECT_EQ(c.proxy_puerto, caso.puerto) << caso.nombre;
        EXPECT_EQ(c.proxy_user, caso.usuario) << caso.nombre;
        EXPECT_EQ(c.proxy_pass, caso.recordar && caso.clave.empty() ? "del almacén" : caso.clave)
            << caso.nombre;
        EXPECT_EQ(c.proxy_recordar_clave, caso.recordar) << caso.nombre;
    }
}

TEST_F(Archivo, ClaveAntiguaSaleDelArchivoAlGuardarDeNuevo) {
    for (const bool recordar : {false, true}) {
        almacen_->Borrar();
        EscribirArchivo(ruta_, "1\r\n\r\n\r\n\r\n\r\n" + codificar("vieja") + "\r\n" +
                                   codificar(recordar ? "1" : "0") + "\r\n");
        TConfiguracion c = Nueva();
        c.cargar();
        EXPECT_EQ(c.proxy_pass, "vieja");
        c.guardar();
        EXPECT_EQ(LeerArchivo(ruta_),
                  "1\r\n\r\n\r\n\r\n\r\n\r\n" + codificar(recordar ? "1" : "0") + "\r\n");
        EXPECT_EQ(c.proxy_pass, "vieja");  // still there for this run
        EXPECT_EQ(almacen_->tieneClave, recordar);
        TConfiguracion l = Nueva();
        l.cargar();
        EXPECT_EQ(l.proxy_pass, recordar ? "vieja" : "");
    }
}

TEST_F(Archivo, ErroresDeLecturaConservanLoQueAunNoSeLeyo) {
    const struct Caso {
        const char* nombre;
        std::string contenido;
        std::string mensaje;
        std::string datos, host;  // after the failure
    } casos[] = {
        {"line 1 not a number", "uno\r\n" + codificar("x") + "\r\n",
         "Formato numérico no válido en la línea 1 de ", "antes", "antes"},
        {"line 1 empty", "\r\n" + codificar("x") + "\r\n",
         "Formato numérico no válido en la línea 1 de ", "antes", "antes"},
        {"line 1 a number glued to text", "1x\r\n", "Formato numérico no válido en la línea 1 de ",
         "antes", "antes"},
        {"lower-case digits on line 3", "1\r\n" + codificar("x") + "\r\n3a\r\n",
         "uros.digHexToInt: caracter inválido \"a\"", "x", "antes"},
    };
    for (const Caso& caso : casos) {
        EscribirArchivo(ruta_, caso.contenido);
        TConfiguracion c = Nueva();
        c.datos_scada_archivo = c.proxy_host = "antes";
        try {
            c.cargar();
            ADD_FAILURE() << caso.nombre << " was read";
        } catch (const Excepcion& e) {
            // rfind(prefix, 0) == 0 checks only the start of the message, because the message goes
            // on with the file's path.
            EXPECT_EQ(std::string(e.what()).rfind(caso.mensaje, 0), 0u)
                << caso.nombre << ": " << e.what();
            // Line-1 errors must also be ErrorEntradaSalida. The catch takes Excepcion so that the
            // digit error is caught as well.
            if (caso.mensaje.starts_with("Formato")) {
                EXPECT_NE(dynamic_cast<const ErrorEntradaSalida*>(&e), nullptr) << caso.nombre;
            }
        }
        EXPECT_EQ(c.datos_scada_archivo, caso.datos) << caso.nombre;
        EXPECT_EQ(c.proxy_host, caso.host) << caso.nombre;
    }
}

// What is not a small regular file is refused at once, naming it, and
// changes nothing: a FIFO would block the window forever, a huge file would
// freeze its start.
TEST_F(Archivo, SoloSeLeeUnArchivoComunPequeno) {
    const auto carpeta = carpeta_ / "carpeta.cfg";
    const auto fifo = carpeta_ / "fifo.cfg";
    const auto grande = carpeta_ / "grande.cfg";
    std::filesystem::create_directory(carpeta);
    // 2 << 20 is 2097152 bytes of 'A', plus the three bytes of "1\r\n", making the 2097155 bytes
    // the expected message names.
    EscribirArchivo(grande, "1\r\n" + std::string(2 << 20, 'A'));
    struct Caso {
        std::filesystem::path ruta;
        std::string causa;
    };
    std::vector<Caso> casos = {
        {carpeta, "es una carpeta, no un archivo"},
        {grande, "mide 2097155 bytes y se aceptan hasta 1 MiB"},
    };
#ifndef _WIN32  // Windows has no FIFO in its file system
    // The FIFO has no writer, so a read that opened it would wait forever; the five-second bound
    // below would then fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    casos.push_back({fifo, "no es un archivo común (es un dispositivo, una tubería o un socket)"});
#endif
    for (const Caso& caso : casos) {
        TConfiguracion c = Nueva();
        c.archivo = caso.ruta;
        c.datos_scada_archivo = "antes";
        const auto inicio = std::chrono::steady_clock::now();
        try {
            c.cargar();
            ADD_FAILURE() << caso.ruta << " was read";
        } catch (const ErrorEntradaSalida& e) {
            EXPECT_EQ(std::string(e.what()).rfind("No se puede leer el archivo de configuración " +
                                                      caso.ruta.string() + ": " + caso.causa,
                                                  0),
                      0u)
                << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_EQ(c.datos_scada_archivo, "antes");
    }
}

// With no file, cargar returns at once and the preset fields, the flag included, stay as they
// were.
TEST_F(Archivo, SinArchivoNoCambiaNadaYGuardarMalDejaTodoComoEstaba) {
    TConfiguracion c = Nueva();
    c.datos_scada_archivo = "d";
    c.proxy_recordar_clave = true;
    c.cargar();  // no file yet
    EXPECT_EQ(c.datos_scada_archivo, "d");
    EXPECT_TRUE(c.proxy_recordar_clave);

    c.proxy_pass = "nueva";
    c.guardar();
    const std::string bueno = LeerArchivo(ruta_);

    // A destination that cannot be written: a missing folder, a folder.
    c.proxy_pass = "otra";
    // Each destination makes the atomic write throw before the store is reached, so the store
    // keeps "nueva" and not "otra".
    for (const auto& destino :
         {ruta_.parent_path() / "no_existe" / "VARN_DATA.cfg", ruta_.parent_path()}) {
        c.archivo = destino;
        EXPECT_THROW(c.guardar(), ErrorEntradaSalida) << destino;
        EXPECT_EQ(almacen_->clave, "nueva") << destino;  // the store is untouched too
    }
    EXPECT_EQ(LeerArchivo(ruta_), bueno);
    EXPECT_TRUE(std::filesystem::is_directory(ruta_.parent_path()));
    // Counting the folder's entries shows that no temporary file was left beside VARN_DATA.cfg.
    size_t archivos = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(ruta_.parent_path())) {
        ++archivos;
    }
    EXPECT_EQ(archivos, 1u);  // no temporary file left behind
}

// The proxy goes to the connection only with all four values: a missing one
// (whichever) leaves the connection direct.
TEST(ProxyCompleto, NecesitaServidorPuertoUsuarioYClave) {
    // One complete case, each of the four values emptied in turn, and all four empty.
    const struct {
        const char *host, *puerto, *usuario, *clave;
        bool completo;
    } casos[] = {
        {"proxy", "3128", "ana", "x", true}, {"", "3128", "ana", "x", false},
        {"proxy", "", "ana", "x", false},    {"proxy", "3128", "", "x", false},
        {"proxy", "3128", "ana", "", false}, {"", "", "", "", false},
    };
    for (const auto& c : casos) {
        // Each case has its own store in memory, so the constructor does not reach the system
        // store.
        TConfiguracion cfg(std::make_shared<AlmacenClavesEnMemoria>());
        cfg.proxy_host = c.host;
        cfg.proxy_puerto = c.puerto;
        cfg.proxy_user = c.usuario;
        cfg.proxy_pass = c.clave;
        EXPECT_EQ(proxyCompleto(cfg), c.completo)
            << c.host << "|" << c.puerto << "|" << c.usuario << "|" << c.clave;
    }
}

}  // namespace
}  // namespace varn
