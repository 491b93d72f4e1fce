/*
 * Tests reading of user-named input files, the same-file guard, preparation of an output folder
 * and text decoding, all against real files in a temporary folder made for each test. Each
 * table-driven test loops over its cases and, for errors, compares the message with the text the
 * user should see. Cases that need POSIX devices, FIFOs or permission bits are compiled only off
 * Windows.
 */
#include "support/archivo_entrada.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/carpeta_salida.h"
#include "support/errores.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

class ArchivosDeUsuario : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so separate test processes and
        // separate tests never share a folder. Anything left from an earlier run is removed first.
        dir_ = fs::temp_directory_path() /
               ("varn_entrada_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Escribir(const std::string& nombre, const std::string& contenido) {
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is returned and read.
        std::ofstream(dir_ / nombre, std::ios::binary) << contenido;
        return dir_ / nombre;
    }

    fs::path dir_;
};

// Devices, FIFOs and /dev/null are POSIX cases.
#ifndef _WIN32
TEST_F(ArchivosDeUsuario, LeeArchivosComunesYRechazaLoDemasNombrandolo) {
    // Contains a NUL byte and CR LF, to check that content comes back byte for byte, with no
    // text-mode translation.
    const fs::path chico = Escribir("chico.txt", std::string("a\0b\r\n", 5));
    const fs::path justo = Escribir("justo.txt", std::string(1000, 'x'));
    const fs::path grande = Escribir("grande.txt", std::string(1001, 'x'));
    fs::create_symlink(chico, dir_ / "enlace.txt");
    fs::create_directory(dir_ / "carpeta");
    // A FIFO with no writer: the read must neither wait for one nor accept it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // In the last case the expected message shows the escape byte as the visible text "\x1b",
    // which checks that control bytes in a path are escaped.
    const std::string prefijo = "No se puede leer el archivo de prueba ";
    struct Caso {
        fs::path ruta;
        std::string contenido;  // read when error is empty
        std::string error;
    } casos[] = {
        {chico, std::string("a\0b\r\n", 5), ""},
        {dir_ / "enlace.txt", std::string("a\0b\r\n", 5), ""},
        {justo, std::string(1000, 'x'), ""},
        {Escribir("vacio.txt", ""), "", ""},
        {"/dev/null", "", ""},
        {grande, "", prefijo + grande.string() + ": mide 1001 bytes y se aceptan hasta 1000 bytes"},
        {dir_ / "carpeta", "", prefijo + (dir_ / "carpeta").string() + ": es una carpeta"},
        // Neither blocks: a FIFO waits for a writer, /dev/zero never ends.
        {dir_ / "fifo", "", prefijo + (dir_ / "fifo").string() + ": no es un archivo común"},
        {"/dev/zero", "", prefijo + "/dev/zero: no es un archivo común"},
        {dir_ / "falta.txt", "", prefijo + (dir_ / "falta.txt").string() + ": no existe"},
        {dir_ / "\x1b[2J.txt", "", prefijo + (dir_ / "\\x1b[2J.txt").string() + ": no existe"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ruta.string());
        const auto inicio = std::chrono::steady_clock::now();
        try {
            EXPECT_EQ(LeerArchivoEntrada(c.ruta, "el archivo de prueba", 1000), c.contenido);
            EXPECT_EQ(c.error, "") << "read";
        } catch (const ErrorEntradaSalida& e) {
            // Only a prefix of the message is compared, so a cause may carry more words after the
            // expected ones. The next check makes sure the throw was expected.
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
            EXPECT_NE(c.error, "");
        }
        // Each call must end within five seconds; a blocking FIFO or an endless /dev/zero read
        // would break this bound.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    }
}
#endif

TEST_F(ArchivosDeUsuario, UnaSalidaNoPuedeSerLaEntrada) {
    const fs::path p = Escribir("p.txt", "parametros");
    // A hard link shares the file's identity, so it must match as the same file.
    fs::create_hard_link(p, dir_ / "duro.txt");
    // Windows makes symbolic links only with a privilege that tests may lack.
    std::error_code sinEnlace;
    fs::create_symlink(p, dir_ / "blando.txt", sinEnlace);
    Escribir("otro.txt", "parametros");
    fs::create_directory(dir_ / "sub");
    const fs::path cwd = fs::current_path();
    // Runs from inside dir_, so the relative "p.txt" input and outputs resolve there. The original
    // folder is restored after the loop.
    fs::current_path(dir_);
    struct Caso {
        fs::path salida;
        bool misma;
    } casos[] = {
        {p, true},
        {"p.txt", true},
        {"./p.txt", true},
        {dir_ / "sub" / ".." / "p.txt", true},
        {dir_ / "duro.txt", true},
        {dir_ / "blando.txt", true},
        {dir_ / "otro.txt", false},
        {dir_ / "nuevo.sas", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.salida.string());
        // Skips the symbolic-link case where creating the link failed.
        if (sinEnlace && c.salida == dir_ / "blando.txt") continue;
        try {
            ExigirSalidaDistintaDeEntrada(c.salida, "el archivo de series", "p.txt",
                                          "el archivo de parámetros", "elija otro nombre");
            EXPECT_FALSE(c.misma);
        } catch (const Excepcion& e) {
            EXPECT_TRUE(c.misma) << e.what();
            // The message shows the output path as written, not resolved.
            EXPECT_EQ(std::string(e.what()),
                      "El archivo de series y el archivo de parámetros son el mismo archivo (" +
                          c.salida.string() +
                          ", p.txt): escribir uno destruiría el otro; elija otro nombre");
        }
    }
    fs::current_path(cwd);
    // The input still holds its 10 bytes ("parametros"): the check must never write to either
    // file.
    EXPECT_EQ(fs::file_size(p), 10u);
}

// The folder of an output is created and tried before a job starts; the try
// leaves nothing in it.
// The unwritable folders used here (/proc/self, permissions) are POSIX cases.
#ifndef _WIN32
TEST_F(ArchivosDeUsuario, CarpetaDeSalidaSeCreaYSePrueba) {
    // Creates the missing folders a and b. The checks below expect the folder to exist and be
    // empty afterwards.
    PrepararCarpetaDeSalida(dir_ / "a" / "b" / "serie.sas", "el archivo de series");
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
    EXPECT_TRUE(fs::is_empty(dir_ / "a" / "b"));

    Escribir("archivo", "x");
    struct Caso {
        fs::path salida;
        std::string error;
    } casos[] = {
        {dir_ / "archivo" / "serie.sas",
         "No se puede crear la carpeta " + (dir_ / "archivo").string() +
             " para el archivo de series: una parte de la ruta no es una carpeta"},
        // Not even root may create files there.
        {"/proc/self/serie.sas",
         "No se puede escribir el archivo de series en la carpeta /proc/self: no tiene permiso"},
    };
    // Each case must throw ErrorEntradaSalida with exactly the given message; a return counts as a
    // failure.
    for (const Caso& c : casos) {
        try {
            PrepararCarpetaDeSalida(c.salida, "el archivo de series");
            ADD_FAILURE() << "accepted " << c.salida;
        } catch (const ErrorEntradaSalida& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // Permissions stop anyone but root.
    if (::geteuid() != 0) {
        fs::create_directory(dir_ / "solo_lectura");
        fs::permissions(dir_ / "solo_lectura", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(PrepararCarpetaDeSalida(dir_ / "solo_lectura" / "s.sas", "x"),
                     ErrorEntradaSalida);
        fs::permissions(dir_ / "solo_lectura", fs::perms::owner_all);
    }
}
#endif

// Text from Notepad: a byte-order mark is dropped, UTF-8 is kept byte for
// byte, and what is not UTF-8 is Windows-1252 turned into UTF-8.
TEST(TextoDeArchivo, MarcaYWindows1252) {
    using C = TCodificacionEntrada;
    // Each case gives the bytes in, the UTF-8 expected out, and the reading TextoUtf8 should
    // report.
    const struct {
        std::string bytes, texto;
        C codificacion;
    } casos[] = {
        {"a\xC3\xB1o\r\n", "a\xC3\xB1o\r\n", C::Utf8},
        {"", "", C::Utf8},
        {"\xEF\xBB\xBF"
         "a\xC3\xB1o",
         "a\xC3\xB1o", C::Utf8ConMarca},
        {"\xEF\xBB\xBF", "", C::Utf8ConMarca},
        {"a\xF1o \x80 \x9F", "a\xC3\xB1o \xE2\x82\xAC \xC5\xB8", C::Windows1252},
        // Undefined in the code page: kept as the C1 control of that number.
        {"\x81", "\xC2\x81", C::Windows1252},
        // A mark before ANSI text: the rest is still converted.
        {"\xEF\xBB\xBF\xE9", "\xC3\xA9", C::Windows1252},
        // Not UTF-8: an overlong form, a surrogate, a cut sequence.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", C::Windows1252},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", C::Windows1252},
        {"ab\xC3", "ab\xC3\x83", C::Windows1252},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", C::Utf8},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.bytes);
        C codificacion{};
        // Example: in "\xC0\xAF", 0xC0 is refused as a lead byte, so the whole text is converted
        // byte by byte as Windows-1252.
        EXPECT_EQ(TextoUtf8(c.bytes, &codificacion), c.texto);
        EXPECT_EQ(codificacion, c.codificacion);
    }
}

}  // namespace
}  // namespace varn
