/*
 * Tests the parameters file end to end through temporary folders. They check the exact bytes
 * EscribirParametros writes and the request read back from them, and the tolerance for hand-edited
 * files: blanks for TABs, LF ends, times after dates, names split by TABs. They also check the
 * exact text of every content error (file, line, what the line must hold, then the cause), the
 * refusal of impossible dates, the encoding detection of files saved by Notepad, and the refusal
 * of folders, devices and oversized files before they are read.
 */
#include "series/parametros.h"

#include <gtest/gtest.h>

#include "comun/carpeta_temporal.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;
using prueba::LeerArchivo;

TEST(Parametros, EjemploEscritoByteAByteYLeido) {
    CarpetaTemporal dir("parametros");
    const std::string archivo = (dir / "c25_params.txt").string();
    // The request sets extensionLibro and a policy only to show that the file drops them: reading
    // back gives ".ods" and an inactive policy.
    TSolicitudSeries escrita{.diaDesde = DiaDeFecha(2023, 1, 1),
                             .diaHasta = DiaDeFecha(2023, 1, 31),
                             .minutos = 10,
                             .medidas = {{1201, "Potencia activa"}, {1305, "Dir viento", true}},
                             .generarLibro = true,
                             .extensionLibro = ".xlsx",
                             .politica = {.huecoMaximoMinutos = 30}};
    // The workbook format and the policy are not part of the file.
    EscribirParametros(archivo, escrita);
    // CR LF ends, a TAB between each value and its label, the two fixed label lines, then one line
    // per measure with EsAngulo written as 0 or 1.
    EXPECT_EQ(LeerArchivo(archivo),
              "2023-01-01\tDía_Desde.\r\n"
              "2023-01-31\tDías Hasta (inclusive).\r\n"
              "10\tminutos entre muestras.\r\n"
              "1\tGenerar ODS.\r\n"
              "2\tCantidad de medidas.\r\n"
              "Para cada medida un renglón con:\r\n"
              "EsAngulo{0|1}\tnid_Medida\tNombre_Serie\r\n"
              "0\t1201\tPotencia activa\r\n"
              "1\t1305\tDir viento\r\n");
    const TSolicitudSeries p = LeerParametros(archivo);
    // These are the day numbers DiaDeFecha gives for the two written dates; 44957 - 44927 = 30
    // days apart.
    EXPECT_EQ(p.diaDesde, 44927);
    EXPECT_EQ(p.diaHasta, 44957);
    EXPECT_EQ(p.minutos, 10);
    EXPECT_TRUE(p.generarLibro);
    // Names come back with blanks turned into '_', so a name holding a blank does not round-trip
    // unchanged.
    EXPECT_EQ(p.medidas, (std::vector<TMedidaSolicitada>{{1201, "Potencia_activa", false},
                                                         {1305, "Dir_viento", true}}));
    EXPECT_EQ(p.extensionLibro, ".ods");
    EXPECT_FALSE(p.politica.Activa());
}

TEST(Parametros, LineasEditadasAMano) {
    CarpetaTemporal dir("parametros");
    const auto archivo = dir / "p.txt";
    // Blanks instead of TABs, LF line ends, a time of day after the date, a
    // half day that rounds to the even day, and TABs (or a stray CR) between
    // the words of a name, which become '_' as blanks do.
    EscribirArchivo(archivo,
                    "2023-01-05 12:00\tDía_Desde.\n"
                    "2023-01-06 12:00 Días Hasta\n"
                    "60 minutos\n0\n2\nx\ny\n"
                    "0 1201   Potencia  activa  \n"
                    "1\t1305\tDir\tdel\rviento\t\r\n");
    // The date lines carry a time of day; the request still holds whole days, so reading rounds
    // 12:00 to the even day as the expected values show.
    const TSolicitudSeries p = LeerParametros(archivo.string());
    EXPECT_EQ(p.diaDesde, DiaDeFecha(2023, 1, 5));
    EXPECT_EQ(p.diaHasta, DiaDeFecha(2023, 1, 6));
    EXPECT_EQ(p.minutos, 60);
    EXPECT_FALSE(p.generarLibro);
    // The two blanks inside the first name give two underscores and the trailing blanks are
    // trimmed. In the second, the TAB and stray CR between words become '_', and the trailing TAB,
    // left after Linea strips the final CR, is trimmed.
    EXPECT_EQ(p.medidas, (std::vector<TMedidaSolicitada>{{1201, "Potencia__activa", false},
                                                         {1305, "Dir_del_viento", true}}));
}

TEST(Parametros, SinMedidas) {
    CarpetaTemporal dir("parametros");
    const std::string archivo = (dir / "p.txt").string();
    EscribirParametros(archivo, {.diaDesde = 44927, .diaHasta = 44927, .minutos = 10});
    const std::string texto = LeerArchivo(archivo);
    // Seven lines: five values plus the two label lines, and no measure line.
    EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'), 7);
    EXPECT_TRUE(LeerParametros(archivo).medidas.empty());
}

TEST(Parametros, ArchivosMalFormados) {
    CarpetaTemporal dir("parametros");
    // Four valid header lines with the label "x", since labels are never read.
    const std::string cabecera = "2023-01-01\tx\r\n2023-01-31\tx\r\n10\tx\r\n1\tx\r\n";
    struct Caso {
        const char* nombre;
        std::string texto;
    } casos[] = {
        {"cuenta no entera", cabecera + "dos\tCantidad\r\na\r\nb\r\n0\t1\tx\r\n"},
        {"mas medidas que renglones", cabecera + "2000000000\tx\r\na\r\nb\r\n0\t1\tx\r\n"},
        {"identificador ausente", cabecera + "1\tx\r\na\r\nb\r\n0\r\n"},
        {"archivo corto", "2023-01-01\tx\r\n"},
    };
    for (const auto& c : casos) {
        EscribirArchivo(dir / "p.txt", c.texto);
        EXPECT_THROW(LeerParametros((dir / "p.txt").string()), ErrorConversion) << c.nombre;
    }
    EscribirArchivo(dir / "p.txt", cabecera + "-1\tx\r\na\r\nb\r\n");
    // A negative count is Excepcion, not ErrorConversion.
    EXPECT_THROW(LeerParametros((dir / "p.txt").string()), Excepcion);
    EXPECT_THROW(LeerParametros((dir / "no_existe.txt").string()), ErrorEntradaSalida);
    const TSolicitudSeries sinMedidas{.diaDesde = 1, .diaHasta = 1, .minutos = 1};
    // The folder "falta" does not exist, so the atomic write cannot create its file.
    EXPECT_THROW(EscribirParametros((dir / "falta" / "p.txt").string(), sinMedidas),
                 ErrorEntradaSalida);
    // A line end inside a name would break the file: refused, nothing written.
    TSolicitudSeries conSalto = sinMedidas;
    conSalto.medidas = {{1, "a\nb"}};
    EXPECT_THROW(EscribirParametros((dir / "n.txt").string(), conSalto), Excepcion);
    // The name check runs before anything is written, so no file appears.
    EXPECT_FALSE(std::filesystem::exists(dir / "n.txt"));
}

TEST(Parametros, FechasInexistentesSonErroresQueNombranElTexto) {
    CarpetaTemporal dir("parametros");
    const std::string resto = "10\tx\r\n0\tx\r\n0\tx\r\na\r\nb\r\n";
    struct Caso {
        const char* desde;
        const char* hasta;
        const char* error;  // nullptr: valid
    } casos[] = {
        {"2024-02-29", "2024-03-01", nullptr},
        {"2026-02-30", "2026-03-01", "2026-02-30"},
        {"2026-02-01", "2026-02-29", "2026-02-29"},
        {"2023-04-31", "2023-05-01", "2023-04-31"},
    };
    // 2024 is a leap year, so 2024-02-29 is valid; the other three cases hold a day their month
    // lacks, either in desde or in hasta.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.desde);
        EscribirArchivo(dir / "p.txt",
                        std::string(c.desde) + "\tx\r\n" + c.hasta + "\tx\r\n" + resto);
        try {
            const TSolicitudSeries p = LeerParametros((dir / "p.txt").string());
            EXPECT_EQ(c.error, nullptr) << "accepted";
            EXPECT_EQ(FechaHoraAIso(p.diaDesde), c.desde);
        } catch (const ErrorConversion& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            const std::string linea = c.error == std::string(c.desde) ? "1 (primer" : "2 (último";
            EXPECT_EQ(e.what(), (dir / "p.txt").string() + ", línea " + linea +
                                    " día, una fecha aaaa-mm-dd): Fecha u hora inválida: \"" +
                                    std::string(c.error) + "\"");
        }
    }
}

// Every error names the file, the line and what the line must hold, then
// the conversion's own text; bytes that cannot be shown are escaped.
TEST(Parametros, ErroresNombranArchivoLineaYContenido) {
    CarpetaTemporal dir("parametros");
    const std::string archivo = (dir / "c10_params.txt").string();
    const std::string d = "2023-01-01\tx\r\n";
    const std::string cabecera = d + d + "10\tx\r\n1\tx\r\n";
    struct Caso {
        std::string texto;
        std::string error;  // after "<archivo>, "
    } casos[] = {
        {d + d + "abc\tminutos\r\n",
         "línea 3 (minutos entre muestras): \"abc\" no es un valor entero válido"},
        {"09/12/2026\tx\r\n",
         "línea 1 (primer día, una fecha aaaa-mm-dd): \"09/12/2026\" no es una fecha aaaa-mm-dd"},
        {d + "2023-1-5\tx\r\n",
         "línea 2 (último día, una fecha aaaa-mm-dd): \"2023-1-5\" no es una fecha aaaa-mm-dd"},
        {"", "línea 1 (primer día, una fecha aaaa-mm-dd): falta esta línea; el archivo está vacío"},
        {d + d,
         "línea 3 (minutos entre muestras): falta esta línea; el archivo termina en la línea 2"},
        {d + d + "10\r\n\x1b]0;x\x07\r\n",
         "línea 4 (Generar ODS, 0 o 1): \"\\x1b]0\" no es un valor entero válido"},
        {cabecera + "2\tx\r\na\r\nb\r\n0\t1201\tP\r\n",
         "línea 9 (medida 2 de 2: EsAngulo{0|1} nid_Medida Nombre_Serie): falta esta línea; el "
         "archivo termina en la línea 8"},
        {cabecera + "1\tx\r\na\r\nb\r\nno\t1201\tP\r\n",
         "línea 8 (medida 1 de 1: EsAngulo{0|1}): \"no\" no es un valor entero válido"},
        // Not UTF-8: read as Windows-1252, so the message quotes "ñ".
        {cabecera + "1\tx\r\na\r\nb\r\n0\t12\xf1"
                    "1\tP\r\n",
         "línea 8 (medida 1 de 1: nid_Medida): \"12ñ1\" no es un valor entero válido"},
        // Switches are 0 or 1: a 2 is a slip, not a "yes".
        {d + d + "10\tx\r\n2\tx\r\n", "línea 4 (Generar ODS, 0 o 1): \"2\" debe ser 0 o 1"},
        {cabecera + "1\tx\r\na\r\nb\r\n2\t1201\tP\r\n",
         "línea 8 (medida 1 de 1: EsAngulo{0|1}): \"2\" debe ser 0 o 1"},
        // A measure line past the count (after a blank line) is not dropped.
        {cabecera + "2\tx\r\na\r\nb\r\n0\t1\tP\r\n0\t2\tQ\r\n\r\n0\t3\tR\r\n",
         "línea 11 (tras la última medida): sobra este renglón: la cantidad de medidas (línea 5) "
         "es 2; corrija la cantidad o borre los renglones que sobran"},
        {cabecera + "-1\tx\r\n",
         "línea 5 (cantidad de medidas): cantidad de medidas negativa (-1)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.error);
        EscribirArchivo(archivo, c.texto);
        try {
            LeerParametros(archivo);
            ADD_FAILURE() << "accepted";
        } catch (const Excepcion& e) {
            // The message is exactly the file name, ", " and the case's text, with nothing after
            // it.
            EXPECT_EQ(e.what(), archivo + ", " + c.error);
        }
    }
    // A file of a job without measures may end before the two label lines.
    EscribirArchivo(archivo, cabecera + "0\tx\r\n");
    EXPECT_TRUE(LeerParametros(archivo).medidas.empty());
    // Blank lines after the last measure are no measure.
    EscribirArchivo(archivo, cabecera + "1\tx\r\na\r\nb\r\n0\t1\tP\r\n\r\n \t\r\n");
    // A blank line and one of only a blank and a TAB after the last measure are not taken as
    // measures.
    EXPECT_EQ(LeerParametros(archivo).medidas, (std::vector<TMedidaSolicitada>{{1, "P"}}));
}

// Saved by Notepad: UTF-8 with a byte-order mark reads as without it; a file
// in Windows ANSI gives its names in UTF-8 (as every output then writes them)
// and says so in one line on standard error.
TEST(Parametros, ArchivosGuardadosConElBlocDeNotas) {
    CarpetaTemporal dir("parametros");
    const std::string archivo = (dir / "p.txt").string();
    // After each case's first date, the rest of the header and one measure, 0 and 7, whose name
    // each case appends.
    const std::string resto = "\tx\r\n2023-01-02\tx\r\n10\tx\r\n0\tx\r\n1\tx\r\na\r\nb\r\n0\t7\t";
    struct Caso {
        std::string texto, nombre, aviso;
    } casos[] = {
        {"\xEF\xBB\xBF"
         "2023-01-01" +
             resto + "Tensi\xC3\xB3n\r\n",
         "Tensión", ""},
        {"2023-01-01" + resto + "Tensi\xF3n \x80\r\n", "Tensión_€",
         "Aviso: el archivo de parámetros " + archivo +
             " no está en UTF-8; se leyó como Windows-1252 (ANSI)\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EscribirArchivo(archivo, c.texto);
        testing::internal::CaptureStderr();
        const TSolicitudSeries p = LeerParametros(archivo);
        // The file with a byte-order mark reads silently; the Windows-1252 file writes the
        // one-line warning.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.aviso);
        EXPECT_EQ(p.diaDesde, DiaDeFecha(2023, 1, 1));
        ASSERT_EQ(p.medidas.size(), 1u);
        // Read as Windows-1252, \xF3 comes out as "ó" and \x80 as "€" in UTF-8, and the blank
        // between them becomes '_'.
        EXPECT_EQ(p.medidas[0].nombre, c.nombre);
    }
}

// What is not a small regular file is refused before it is read, naming it.
TEST(Parametros, SoloArchivosComunesYPequenos) {
    CarpetaTemporal dir("parametros");
    // One byte over the 1 MiB limit.
    EscribirArchivo(dir / "grande.txt", std::string((1 << 20) + 1, '1'));
    struct Caso {
        std::string ruta;
        std::string causa;
    } casos[] = {
        {dir.ruta().string(), "es una carpeta"},
#ifndef _WIN32
        {"/dev/zero", "no es un archivo común"},
#endif
        {(dir / "grande.txt").string(), "mide 1048577 bytes y se aceptan hasta 1 MiB"},
    };
    for (const Caso& c : casos) {
        try {
            LeerParametros(c.ruta);
            ADD_FAILURE() << "accepted " << c.ruta;
        } catch (const ErrorEntradaSalida& e) {
            EXPECT_EQ(
                std::string(e.what()).rfind(
                    "No se puede leer el archivo de parámetros " + c.ruta + ": " + c.causa, 0),
                0u)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace varn
