/*
 * Tests TLibroOpenCalc end to end on real files in a temporary folder. The round-trip cases write
 * a book in each of .ods, .xlsx and .xls and read it back through a new book, which checks each
 * format's writer against its reader. Other cases give the readers damaged files, ZIP packages
 * without workbook parts, an .ods content.xml written by hand with what other writers emit, and
 * small files that describe huge grids. EscribirZip builds those hand-made packages.
 */
#include "workbook/libro_opencalc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "support/archivo_zip.h"
#include "support/errores.h"
#include "workbook/xls_cfb.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;

const std::vector<std::string> kExtensiones = {".ods", ".xlsx", ".xls"};

// A ZIP package at `ruta` holding the given entries; returns its path as text.
std::string EscribirZip(const std::filesystem::path& ruta,
                        const std::vector<std::pair<std::string, std::string>>& entradas) {
    TZipEscritura zip(ruta, "zip de prueba: ");
    for (const auto& [nombre, contenido] : entradas) {
        zip.Agregar(nombre, contenido, TCompresionZip::Normal);
    }
    zip.Cerrar();
    return ruta.string();
}

TEST(LibroOpenCalc, NumerosYFechasSeLeenComoTexto) {
    CarpetaTemporal d("libro");
    // Each expected text is the shortest form that reads back to the same double: 0.1 + 0.2 needs
    // 17 digits, and exponents carry a sign and at least two digits.
    const std::vector<std::pair<double, std::string>> numeros = {
        {100000, "100000"},
        {0.1, "0.1"},
        {1e-7, "1e-07"},
        {-2.5, "-2.5"},
        {1e21, "1e+21"},
        {52560, "52560"},
        {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& ext : kExtensiones) {
        const std::string archivo = (d / ("n" + ext)).string();
        {
            TLibroOpenCalc libro(true, archivo);
            // All seven numbers go on row 0, columns 0 to 6, so the reading side finds column 7
            // empty.
            for (const auto& [x, texto] : numeros) libro.EscribirReal(x);
            libro.NuevaFila();
            libro.EscribirEntero(-7);
            // "nn" is minutes in our format strings. The reader gives back only the serial value,
            // so the format does not show in what is read.
            libro.EscribirFechaHora(44927.5, "yyyy-mm-dd hh:nn");
            libro.EscribirFechaHora(45000.25, "d/m/yy h:nn:ss");
            libro.Guardar();
        }
        TLibroOpenCalc libro(false, archivo);
        for (const auto& [x, texto] : numeros) EXPECT_EQ(libro.LeerCelda(), texto) << ext;
        EXPECT_EQ(libro.LeerCelda(), "") << ext;
        libro.SaltarFila();
        EXPECT_EQ(libro.LeerCelda(), "-7") << ext;
        EXPECT_EQ(libro.LeerCelda(), "44927.5") << ext;
        EXPECT_EQ(libro.LeerCelda(), "45000.25") << ext;
        libro.FijarSeparadorDecimal(',');
        // The public cursor is moved back to row 0, column 1 to read 0.1 again with ',' as the
        // decimal separator.
        libro.fila = 0;
        libro.columna = 1;
        EXPECT_EQ(libro.LeerCelda(), "0,1") << ext;
    }
}

TEST(LibroOpenCalc, TextosIntactosEnCadaFormato) {
    CarpetaTemporal d("libro");
    // The texts cover characters XML must escape, blanks at the ends and inside, a newline and a
    // tab, multibyte UTF-8, a literal in the underscore-hex form, and a text of 300 characters.
    const std::vector<std::string> textos = {
        "año",      "  dos  blancos   ", "tab\tcomilla \" & <x>", "línea\nsegunda",
        "€ y 漢字", "_x0041_ literal",   std::string(300, 'n'),   "Var(vel)"};
    for (const auto& ext : kExtensiones) {
        const std::string archivo = (d / ("t" + ext)).string();
        {
            TLibroOpenCalc libro(true, archivo);
            // Each text goes in its own row, at column 0.
            for (const auto& t : textos) libro.EscribirTextoYSaltar(t);
            libro.Guardar();
        }
        TLibroOpenCalc libro(false, archivo);
        for (const auto& t : textos) {
            EXPECT_EQ(libro.LeerCelda(), t) << ext;
            libro.SaltarFila();
        }
    }
}

TEST(LibroOpenCalc, LibroSinGuardarNoEscribeNada) {
    CarpetaTemporal d("libro");
    {
        TLibroOpenCalc libro(true, (d / "u.ods").string());
        libro.EscribirTexto("x");
    }
    // The book was dropped at the closing brace without Guardar, so u.ods must not exist.
    EXPECT_FALSE(std::filesystem::exists(d / "u.ods"));
    // The lambda saves an empty write-mode book and returns its path, so the reader opens an
    // existing file that holds only the empty sheet "x".
    TLibroOpenCalc lectura(false, [&] {
        TLibroOpenCalc l(true, (d / "v.ods").string());
        l.Guardar();
        return (d / "v.ods").string();
    }());
    EXPECT_EQ(lectura.LeerCelda(), "");
    // A book opened for reading refuses Guardar.
    EXPECT_THROW(lectura.Guardar(), Excepcion);
}

TEST(LibroOpenCalc, LibrosDanadosFallanLimpiamente) {
    CarpetaTemporal d("libro");
    for (const auto& ext : kExtensiones) {
        const auto ruta = d / ("basura" + ext);
        EscribirArchivo(ruta, std::string(5000, '\x7f') + "PK\x03\x04 no es un libro");
        // A file with a workbook extension but junk content, and a file that does not exist, must
        // both make the constructor throw.
        EXPECT_THROW(TLibroOpenCalc(false, ruta.string()), Excepcion) << ext;
        EXPECT_THROW(TLibroOpenCalc(false, (d / ("falta" + ext)).string()), Excepcion) << ext;
    }
    // A ZIP without the workbook parts.
    for (const char* ext : {".ods", ".xlsx"}) {
        const std::string archivo =
            EscribirZip(d / (std::string("vacio") + ext), {{"otro.txt", "hola"}});
        EXPECT_THROW(TLibroOpenCalc(false, archivo), Excepcion) << ext;
    }
    // Records too short for their fields: a FORMAT record without its format
    // id, in a stream that is otherwise a workbook's globals.
    const std::string bof =
        std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8) + std::string(12, '\0');
    for (const std::string& registro :
         {std::string("\x1E\x04\x00\x00", 4), std::string("\x1E\x04\x01\x00\x07", 5)}) {
        const auto ruta = d / "corto.xls";
        // Each short record sits between bof and the closing bytes in a CFB container stream named
        // "Workbook", and reading it must throw.
        EscribirArchivo(ruta,
                        ContenedorCfb("Workbook", bof + registro + std::string("\x0A\0\0\0", 4)));
        EXPECT_THROW(TLibroOpenCalc(false, ruta.string()), Excepcion);
    }
}

// An .ods written by hand with what other writers put in content.xml.
TEST(LibroOpenCalc, LectorOdsEntiendeRepeticionesCeldasCubiertasYTextoConFormato) {
    CarpetaTemporal d("libro");
    // The XML uses a comment containing '>', entity and character references, a text:s run of
    // blanks, tab and line-break elements, a span, CDATA, repeated and covered cells, header rows,
    // a row group, and a second table that must be ignored.
    const std::string contenido = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment > with a bracket -->
<office:document-content xmlns:office="o" xmlns:table="t" xmlns:text="x">
 <office:body><office:spreadsheet>
  <table:table table:name="Hoja &amp; 1" table:style-name="a>b">
   <table:table-column table:number-columns-repeated="1024"/>
   <table:table-header-rows><table:table-row>
     <table:table-cell office:value-type="string"><text:p>  dos<text:s text:c="3"/>x<text:tab/>y</text:p><text:p>z<text:line-break/>&#x20AC;&lt;<text:span>s</text:span><![CDATA[<c>]]></text:p></table:table-cell>
     <table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="0.30000000000000004"/>
     <table:covered-table-cell office:value-type="float" office:value="9"/>
     <table:table-cell office:value-type="percentage" office:value="0.25"><text:p>25%</text:p></table:table-cell>
     <table:table-cell table:number-columns-repeated="1019"/>
   </table:table-row></table:table-header-rows>
   <table:table-row table:number-rows-repeated="2"><table:table-cell/></table:table-row>
   <table:table-row-group><table:table-row table:number-rows-repeated="2">
     <table:table-cell table:number-columns-repeated="2"/>
     <table:table-cell office:value-type="date" office:date-value="2023-01-01T05:30:00"/>
     <table:table-cell office:value-type="time" office:time-value="PT06H00M00S"/>
     <table:table-cell office:value-type="boolean" office:boolean-value="true"/>
     <table:table-cell office:value-type="currency" office:value="-1.5e-7"><office:annotation><text:p>nota</text:p></office:annotation><text:p>x</text:p></table:table-cell>
   </table:table-row></table:table-row-group>
   <table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
  </table:table>
  <table:table table:name="otra"><table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table>
 </office:spreadsheet></office:body></office:document-content>)";
    const std::string archivo = EscribirZip(d / "mano.ods", {{"content.xml", contenido}});

    TLibroOpenCalc libro(false, archivo);
    // The &amp; reference in the table name is decoded.
    EXPECT_EQ(libro.hoja().nombre, "Hoja & 1");
    ASSERT_EQ(libro.hoja().filas.size(), 5u);  // trailing empty rows are not kept
    // Paragraphs are joined by a newline, text:s c="3" gives three blanks, and the span and CDATA
    // contents are kept as literal text.
    EXPECT_EQ(libro.LeerCelda(), "  dos   x\ty\nz\n€<s<c>");
    EXPECT_EQ(libro.LeerCelda(), "0.30000000000000004");
    // number-columns-repeated="2" repeats the value into two cells.
    EXPECT_EQ(libro.LeerCelda(), "0.30000000000000004");
    EXPECT_EQ(libro.LeerCelda(), "");  // covered
    // A percentage cell reads as its value, 0.25, not the "25%" it shows.
    EXPECT_EQ(libro.LeerCelda(), "0.25");
    std::string linea;
    libro.SaltarFila();
    // Row 1 is the first repeated row, with one empty cell; three empty reads end it with nothing,
    // since leading empties add no TAB.
    libro.LeerRenglon(linea, 3);
    EXPECT_EQ(linea, "");
    // Steps over row 2, the second repeated empty row, to reach the row group.
    libro.SaltarFila();
    for (int i = 0; i < 2; ++i) {
        libro.LeerRenglon(linea, 3);
        // The date reads as serial 44927.2291666667, PT06H as 0.25 of a day, true as 1 and the
        // currency as -1.5e-07. The annotation text and the shown "x" are not read.
        EXPECT_EQ(linea, "44927.2291666667\t0.25\t1\t-1.5e-07\t\t\t");
    }
    // Row 5 lies past the five kept rows, so every cell is absent and the line stays empty.
    libro.LeerRenglon(linea, 3);
    EXPECT_EQ(linea, "");
}

// A few hundred bytes of XML must not make a grid of gigabytes: repeated
// rows and cells (.ods) and cells far to the right (.xlsx) count against a
// cap of cells, and a sheet past it fails as too large.
TEST(LibroOpenCalc, ArchivoPequenoConUnaCuadriculaEnormeFalla) {
    CarpetaTemporal d("libro");
    const auto zip = [&](const std::string& nombre,
                         std::vector<std::pair<std::string, std::string>> partes) {
        return EscribirZip(d / nombre, partes);
    };
    // 1048576 rows of 40 equal cells.
    const std::string ods = zip(
        "repetida.ods",
        {{"content.xml",
          "<table:table table:name=\"x\"><table:table-row table:number-rows-repeated=\"1048576\">"
          "<table:table-cell table:number-columns-repeated=\"40\" office:value-type=\"float\" "
          "office:value=\"1\"/></table:table-row></table:table>"}});
    // One row element describes 1048576 × 40 = 41943040 cells.
    EXPECT_THROW(TLibroOpenCalc(false, ods), Excepcion);
    // 2100 rows whose only cell is in the last column.
    std::string hoja = "<worksheet><sheetData>";
    for (int f = 1; f <= 2100; ++f) {
        // XFD is column 16384, the last one in Excel, so 2100 rows describe 16384 × 2100 =
        // 34406400 cells.
        hoja += "<row><c r=\"XFD" + std::to_string(f) + "\"><v>1</v></c></row>";
    }
    hoja += "</sheetData></worksheet>";
    const std::string xlsx =
        zip("lejana.xlsx",
            {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"x\"/></sheets></workbook>"},
             {"xl/worksheets/sheet1.xml", hoja}});
    EXPECT_THROW(TLibroOpenCalc(false, xlsx), Excepcion);
}

}  // namespace
}  // namespace varn
