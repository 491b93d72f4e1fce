#include "support/plataforma.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

// Names that are not ASCII (and outside any single ANSI code page together)
// reach the file system as written: a folder and a file created from UTF-8
// text are listed back with the same UTF-8 name, and every way of opening a
// file (C stream, C++ stream, the atomic writer) reaches the same file.
TEST(Plataforma, NombresNoAsciiLleganIntactos) {
    prueba::CarpetaTemporal dir("plataforma");
    const std::string carpeta = "año ñandú €";
    const std::string archivo = "parámetros_Ωλ.txt";
    const fs::path ruta = dir.ruta() / RutaDeTexto(carpeta) / RutaDeTexto(archivo);
    fs::create_directories(ruta.parent_path());
    EscribirArchivoAtomico(ruta, "uno\r\n");

    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(dir.ruta())) {
        nombres.push_back(TextoDeRuta(e.path().filename()));
    }
    EXPECT_EQ(nombres, std::vector<std::string>{carpeta});
    EXPECT_EQ(TextoDeRuta(ruta.filename()), archivo);
    EXPECT_EQ(RutaDeTexto(TextoDeRuta(ruta)), ruta);

    std::FILE* f = AbrirArchivoC(ruta, "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, 5), "uno\r\n");
    std::ifstream g(RutaDeTexto(TextoDeRuta(ruta)), std::ios::binary);
    std::ostringstream s;
    s << g.rdbuf();
    EXPECT_EQ(s.str(), "uno\r\n");
}

// The environment carries UTF-8 both ways; a removed variable reads as unset.
TEST(Plataforma, VariablesDeEntornoEnUtf8) {
    prueba::FijarEntorno("VARN_PRUEBA_PLATAFORMA", "C:\\datos\\año €");
    EXPECT_EQ(LeerVariableEntorno("VARN_PRUEBA_PLATAFORMA"), "C:\\datos\\año €");
    prueba::FijarEntorno("VARN_PRUEBA_PLATAFORMA", nullptr);
    EXPECT_EQ(LeerVariableEntorno("VARN_PRUEBA_PLATAFORMA"), std::nullopt);
}

// Without a home setting the store lives in C:\plenix on Windows and in
// $HOME/plenix elsewhere.
TEST(Plataforma, HomePorDefecto) {
    prueba::Entorno sinConfig("VARN_CONFIG", nullptr);
    prueba::Entorno sinHome("VARN_HOME", nullptr);
#ifdef _WIN32
    EXPECT_EQ(AjustesDespliegue::Cargar().home, "C:\\plenix");
    EXPECT_EQ(CarpetaPersonalPorDefecto(), fs::path(L"C:\\plenix"));
#else
    prueba::Entorno home("HOME", "/home/analista");
    EXPECT_EQ(AjustesDespliegue::Cargar().home, "/home/analista/plenix");
#endif
}

#ifdef _WIN32
// Text that is not UTF-8 is refused rather than turned into another name.
TEST(Plataforma, TextoQueNoEsUtf8SeRechaza) {
    EXPECT_THROW(RutaDeTexto("a\xF1o"), ErrorEntradaSalida);
}
#endif

}  // namespace
}  // namespace varn
