#include "support/archivo_atomico.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

class ArchivoAtomico : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("varn_atomico_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Leer(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Only the destination (and what the test put there) may remain.
    size_t Entradas() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
        return n;
    }

    fs::path dir_;
};

TEST_F(ArchivoAtomico, ReemplazaSoloAlInstalar) {
    const fs::path d = dir_ / "serie.sas";
    EscribirArchivoAtomico(d, "viejo");
    {
        TArchivoAtomico s(d);
        std::fputs("nuevo", s.Abrir());
        std::fflush(s.Abrir());
        EXPECT_EQ(Leer(d), "viejo");  // still the previous content while writing
        s.Instalar();
    }
    EXPECT_EQ(Leer(d), "nuevo");
    EXPECT_EQ(Entradas(), 1u);
}

TEST_F(ArchivoAtomico, SinInstalarNoQuedaNada) {
    const fs::path d = dir_ / "serie.sas";
    EscribirArchivoAtomico(d, "viejo");
    {
        TArchivoAtomico s(d);
        std::fputs("a medias", s.Abrir());
    }  // abandoned, as when the writer throws
    EXPECT_EQ(Leer(d), "viejo");
    EXPECT_EQ(Entradas(), 1u);
}

#ifndef _WIN32
TEST_F(ArchivoAtomico, RechazaLoQueNoEsArchivoComun) {
    const fs::path carpeta = dir_ / "carpeta";
    fs::create_directory(carpeta);
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path blanco = dir_ / "blanco";
    EscribirArchivoAtomico(blanco, "intacto");
    const fs::path enlace = dir_ / "enlace";
    fs::create_symlink(blanco, enlace);

    for (const fs::path& p : {carpeta, fifo, enlace, fs::path("/dev/null")}) {
        SCOPED_TRACE(p.string());
        try {
            EscribirArchivoAtomico(p, "x");
            ADD_FAILURE() << "accepted";
        } catch (const ErrorEntradaSalida& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(fs::is_directory(carpeta));
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(enlace));
    EXPECT_EQ(Leer(blanco), "intacto");
    EXPECT_EQ(Entradas(), 4u);  // no temporary file left behind
}
#endif

TEST_F(ArchivoAtomico, DestinoCambiadoDuranteLaEscrituraSeRechaza) {
    // The destination turns into a folder while the content is being
    // written: the rename must not go ahead over it.
    const fs::path d = dir_ / "salida";
    TArchivoAtomico s(d);
    std::fputs("x", s.Abrir());
    fs::create_directory(d);
    EXPECT_THROW(s.Instalar(), ErrorEntradaSalida);
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_EQ(Entradas(), 1u);
}

TEST_F(ArchivoAtomico, CarpetaInexistenteEsErrorClaro) {
    try {
        EscribirArchivoAtomico(dir_ / "no" / "existe.txt", "x");
        FAIL() << "accepted";
    } catch (const ErrorEntradaSalida& e) {
        EXPECT_NE(std::string(e.what()).find("existe.txt"), std::string::npos) << e.what();
    }
}

#ifndef _WIN32
// (Windows' C run-time does not flag a read on a write-only stream.)
TEST_F(ArchivoAtomico, ErrorDeEscrituraNoReemplaza) {
    // A full disk leaves the stream's error flag set; a read on this
    // write-only stream sets it the same way.
    const fs::path d = dir_ / "serie.sas";
    EscribirArchivoAtomico(d, "viejo");
    TArchivoAtomico s(d);
    std::FILE* f = s.Abrir();
    std::fputs("nuevo", f);
    std::fgetc(f);
    ASSERT_NE(std::ferror(f), 0);
    EXPECT_THROW(s.Instalar(), ErrorEntradaSalida);
    EXPECT_EQ(Leer(d), "viejo");
    EXPECT_EQ(Entradas(), 1u);
}
#endif

TEST_F(ArchivoAtomico, SalidasQueVanJuntasSeInstalanTodasONinguna) {
    const fs::path serie = dir_ / "s.sas";
    const fs::path libro = dir_ / "s.ods";
    EscribirArchivoAtomico(serie, "serie vieja");
    EscribirArchivoAtomico(libro, "libro viejo");
    {
        TArchivoAtomico a(serie), b(libro);
        std::fputs("serie nueva", a.Abrir());
        a.Cerrar();  // complete: it can be read back before it is installed
        EXPECT_EQ(Leer(a.Temporal()), "serie nueva");
        std::fputs("libro nuevo", b.Abrir());
        fs::remove(libro);
        fs::create_directory(libro);  // the second destination turns into a folder
        EXPECT_THROW(InstalarJuntos({&a, &b}), ErrorEntradaSalida);
    }
    EXPECT_EQ(Leer(serie), "serie vieja");  // the first was not installed alone
    EXPECT_TRUE(fs::is_directory(libro));
    EXPECT_EQ(Entradas(), 2u);

    fs::remove(libro);
    {
        TArchivoAtomico a(serie), b(libro);
        std::fputs("serie nueva", a.Abrir());
        std::fputs("libro nuevo", b.Abrir());
        InstalarJuntos({&a, &b});
    }
    EXPECT_EQ(Leer(serie), "serie nueva");
    EXPECT_EQ(Leer(libro), "libro nuevo");
    EXPECT_EQ(Entradas(), 2u);
}

#ifdef _WIN32
// Windows refuses to replace a file that another program holds open (a
// reader with the series in a spreadsheet): the error names the file, the
// previous content stays whole and no temporary file is left; once it is
// closed the same output goes through.
TEST_F(ArchivoAtomico, DestinoAbiertoPorOtroProgramaNoSeReemplaza) {
    const fs::path d = dir_ / RutaDeTexto("año_serie.sas");
    EscribirArchivoAtomico(d, "viejo");
    std::FILE* lector = AbrirArchivoC(d, "rb");
    ASSERT_NE(lector, nullptr);
    try {
        EscribirArchivoAtomico(d, "nuevo");
        ADD_FAILURE() << "replaced a file held open";
    } catch (const ErrorEntradaSalida& e) {
        EXPECT_NE(
            std::string(e.what()).find("No se puede reemplazar el archivo: " + TextoDeRuta(d)),
            std::string::npos)
            << e.what();
    }
    std::fclose(lector);
    EXPECT_EQ(Leer(d), "viejo");
    EXPECT_EQ(Entradas(), 1u);
    EscribirArchivoAtomico(d, "nuevo");
    EXPECT_EQ(Leer(d), "nuevo");
}
#else
TEST_F(ArchivoAtomico, CarpetasYPermisos) {
    const mode_t mascara = ::umask(022);
    struct Caso {
        fs::path destino;
        TOpcionesSalida opciones;
        fs::perms permisos;
    } casos[] = {
        {dir_ / "comun.txt",
         {},
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
             fs::perms::others_read},
        {dir_ / "a" / "b" / "secreto.ini",
         {.crearCarpetas = true, .soloPropietario = true},
         fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.destino.string());
        EscribirArchivoAtomico(c.destino, "x", c.opciones);
        EXPECT_EQ(Leer(c.destino), "x");
        EXPECT_EQ(fs::status(c.destino).permissions(), c.permisos);
    }
    ::umask(mascara);
}
#endif

}  // namespace
}  // namespace varn
