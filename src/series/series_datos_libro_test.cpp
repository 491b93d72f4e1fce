// The series workbook: what TSeriesDeDatos::EscribirLibro lays out in each
// format, and the series reader taking it back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "series/series_datos.h"
#include "support/archivo_zip.h"
#include "support/bytes_le.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "workbook/libro_opencalc.h"
#include "workbook/xls_cfb.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;
using prueba::LeerArchivo;

const std::vector<std::string> kExtensiones = {".ods", ".xlsx", ".xls"};

// Values that lose bits when printed with fewer than 17 digits, and extremes.
double ValorPrueba(int serie, int i) {
    switch ((serie * 7 + i) % 6) {
        case 0:
            return 0.1 + 0.2 * i;
        case 1:
            return 1.0 / (3.0 + i);
        case 2:
            return -2.5e-300 * (i + 1);
        case 3:
            return 1e21 + i;
        case 4:
            return -111111.0;
        default:
            return 123456.789012345678 * i;
    }
}

// The two-measure hourly day: names, kinds and values, version 3 layout.
TSeriesDeDatos::TContenido ContenidoHorario(int nSeries = 3, int nPuntos = 24) {
    TSeriesDeDatos::TContenido c;
    c.version = 3;
    c.anio = 2023;
    c.mes = 1;
    c.dia = 1;
    c.periodoHoras = 1;
    c.nPuntos = nPuntos;
    c.puntosPorCiclo = 1;
    c.tipos.assign(static_cast<size_t>(nSeries), TIPO_SERIE::SALIDA);
    c.cronicas.resize(1);
    for (int j = 0; j < nSeries; ++j) {
        c.nombres.push_back(j == 0             ? "P_activa"
                            : j == nSeries - 1 ? "Var(vel)"
                                               : "Vel_" + std::to_string(j));
        TVectR v(nPuntos);
        for (int i = 1; i <= nPuntos; ++i) v[i] = ValorPrueba(j, i);
        c.cronicas[0].push_back(std::move(v));
    }
    return c;
}

std::unique_ptr<TSeriesDeDatos> SerieHoraria(int nSeries = 3, int nPuntos = 24) {
    return std::make_unique<TSeriesDeDatos>(ContenidoHorario(nSeries, nPuntos));
}

std::vector<std::string> Renglones(const std::string& archivo, int n) {
    TLibroOpenCalc libro(false, archivo);
    std::vector<std::string> r;
    std::string linea;
    for (int i = 0; i < n; ++i) {
        libro.LeerRenglon(linea, 3);
        r.push_back(linea);
    }
    return r;
}

TEST(SeriesDatosLibro, ExtensionesSeComparanExactamente) {
    EXPECT_EQ(FromatOfExt(".ods"), TFormatoLibro::Ods);
    EXPECT_EQ(FromatOfExt(".xlsx"), TFormatoLibro::Xlsx);
    EXPECT_EQ(FromatOfExt(".xls"), TFormatoLibro::Xls);
    CarpetaTemporal d("libro");
    for (const char* ext : {".ODS", ".Xlsx", ".csv", ""}) {
        try {
            SerieHoraria()->EscribirLibro((d / ("s" + std::string(ext))).string());
            ADD_FAILURE() << ext;
        } catch (const Excepcion& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "TLibroOpenCalc.FromatOfExt; No se reconoce la extensión: " + std::string(ext));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(d.ruta()));
}

TEST(SeriesDatosLibro, LibroDeSeriesIgualEnCadaFormato) {
    CarpetaTemporal d("libro");
    auto s = SerieHoraria();
    std::vector<std::vector<std::string>> porFormato;
    for (const auto& ext : kExtensiones) {
        const std::string archivo = (d / ("s" + ext)).string();
        s->EscribirLibro(archivo);
        TLibroOpenCalc libro(false, archivo);
        EXPECT_EQ(libro.hoja().nombre, "x") << ext;
        porFormato.push_back(Renglones(archivo, 37));
    }
    const auto& r = porFormato[0];
    EXPECT_EQ(r[0], "VERSION_FORMATO_SERIES:\t3\t//\t\t\t");
    EXPECT_EQ(r[1], "3\t\t\t");
    EXPECT_EQ(r[2],
              "2023\t1\t1\t0\t0\t0\t// año mes dia hora minuto segudo de la fecha de "
              "primer muestra\t\t\t");
    EXPECT_EQ(r[3], "1\t// periodo de muestreo en horas \t\t\t");
    EXPECT_EQ(r[7], "yyy\t// tipo de cada serie y = SALIDA, x = ENTRADA\t\t\t");
    EXPECT_EQ(r[8], "");
    EXPECT_EQ(r[9], "kCron:\t1\t\t\t");
    EXPECT_EQ(r[10], "P_activa\tVel_1\tVar(vel)\t\t\t");
    EXPECT_EQ(r[11].substr(0, r[11].find('\t')), "44927");
    EXPECT_EQ(r[16].substr(0, r[16].find('\t')), "44927.2083333333");  // 05:00
    EXPECT_EQ(r[34].substr(0, r[34].find('\t')), "44927.9583333333");  // 23:00, row 35
    EXPECT_EQ(r[36], "");
    for (size_t f = 1; f < porFormato.size(); ++f) {
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(porFormato[f][i], r[i]) << kExtensiones[f] << " row " << i + 1;
        }
    }
}

// Every format the window can open reads back the series it was written
// from (a .xlsx or .xls was once read as text and failed at line 1).
TEST(SeriesDatosLibro, LibroDeSeriesSeReleeExactamenteEnCadaFormato) {
    CarpetaTemporal d("libro");
    TSeriesDeDatos::TContenido c = ContenidoHorario();
    c.descripcion = "prueba & <año>";
    const auto s = std::make_unique<TSeriesDeDatos>(std::move(c));
    for (const auto& ext : kExtensiones) {
        SCOPED_TRACE(ext);
        const std::string archivo = (d / ("s" + ext)).string();
        s->EscribirLibro(archivo);
        auto r = TSeriesDeDatos::CreateFromArchivo(archivo);
        EXPECT_EQ(r->Version(), 3);
        EXPECT_EQ(r->NSeries(), 3);
        EXPECT_EQ(r->NCronicas(), 1);
        EXPECT_EQ(r->NPuntos(), 24);
        EXPECT_EQ(r->Descripcion(), "\tprueba & <año>");
        EXPECT_EQ(r->Nombres(), s->Nombres());
        EXPECT_EQ(r->PrimeraMuestra(), s->PrimeraMuestra());
        for (int j = 0; j < 3; ++j) {
            for (int i = 1; i <= 24; ++i) {
                EXPECT_EQ(r->Serie(j)[i], ValorPrueba(j, i)) << j << "," << i;
            }
        }
    }
}

TEST(SeriesDatosLibro, NombresLargosYMuchasSeriesSeReleen) {
    CarpetaTemporal d("libro");
    TSeriesDeDatos::TContenido c = ContenidoHorario(300, 3);
    c.nombres[1] = std::string(300, 'L');
    const auto s = std::make_unique<TSeriesDeDatos>(std::move(c));
    const std::string ods = (d / "m.ods").string();
    s->EscribirLibro(ods);
    auto r = TSeriesDeDatos::CreateFromArchivo(ods);
    ASSERT_EQ(r->NSeries(), 300);
    EXPECT_EQ(r->Nombres(), s->Nombres());
    EXPECT_EQ(r->Tipos().size(), 300u);
    EXPECT_EQ(r->Serie(299)[3], ValorPrueba(299, 3));

    const std::string xlsx = (d / "m.xlsx").string();
    s->EscribirLibro(xlsx);
    EXPECT_EQ(Renglones(xlsx, 14), Renglones(ods, 14));

    // An .xls sheet has 256 columns: the export says so and leaves nothing.
    const std::string xls = (d / "m.xls").string();
    try {
        s->EscribirLibro(xls);
        ADD_FAILURE() << "sin error";
    } catch (const Excepcion& e) {
        EXPECT_NE(std::string(e.what()).find("256 columnas"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(xls));
}

TEST(SeriesDatosLibro, ExportarReemplazaElLibroAnteriorYNoDejaTemporales) {
    CarpetaTemporal d("libro");
    for (const auto& ext : kExtensiones) {
        const std::string archivo = (d / ("r" + ext)).string();
        SerieHoraria(3, 24)->EscribirLibro(archivo);
        SerieHoraria(2, 5)->EscribirLibro(archivo);
        EXPECT_EQ(Renglones(archivo, 2)[1], "2\t\t\t") << ext;
    }
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(d.ruta())) {
        (void)e;
        ++n;
    }
    EXPECT_EQ(n, kExtensiones.size());
}

// A damaged workbook, or a well-formed one that holds no series, fails
// naming the line the series reader stopped at.
TEST(SeriesDatosLibro, LibroDanadoOSinSerieFallaConSuLinea) {
    CarpetaTemporal d("libro");
    EscribirArchivo(d / "basura.ods", std::string(5000, '\x7f') + "PK\x03\x04 no es un libro");
    try {
        TSeriesDeDatos::CreateFromArchivo((d / "basura.ods").string());
        ADD_FAILURE() << "sin error";
    } catch (const Excepcion& e) {
        EXPECT_STREQ(e.what(), "Error leyendo línea: 0");
    }
    // A well-formed .ods whose content is not a series.
    const std::string ods = (d / "texto.ods").string();
    {
        TLibroOpenCalc libro(true, ods);
        libro.EscribirTexto("VERSION_FORMATO_SERIES:");
        libro.EscribirEnteroYSaltar(3);
        libro.EscribirTextoYSaltar("muchas");
        libro.Guardar();
    }
    try {
        TSeriesDeDatos::CreateFromArchivo(ods);
        ADD_FAILURE() << "sin error";
    } catch (const Excepcion& e) {
        EXPECT_STREQ(e.what(), "Error leyendo línea: 2");
    }
}

// Cut and altered copies of valid workbooks either read or fail with
// Excepcion: never a crash, a hang or an out-of-bounds read (the sanitizer
// build runs this too).
TEST(SeriesDatosLibro, LibrosCortadosOAlteradosNuncaRompenElPrograma) {
    CarpetaTemporal d("libro");
    for (const auto& ext : kExtensiones) {
        const auto original = d / ("o" + ext);
        SerieHoraria(3, 40)->EscribirLibro(original.string());
        const std::string bytes = LeerArchivo(original);
        std::mt19937 azar(7);
        // 0/12 .. 11/12 of the file, then one byte and 27 bytes short of it
        // (a sector table cut at the end of the file), then random bytes.
        constexpr int kCortes = 14;
        for (int k = 0; k < kCortes + 28; ++k) {
            std::string copia = bytes;
            if (k < 12) {
                copia.resize(bytes.size() * static_cast<size_t>(k) / 12);
            } else if (k < kCortes) {
                copia.resize(bytes.size() - (k == 12 ? 1 : 27));
            } else {
                for (int n = 0; n < 1 + k % 4; ++n) {
                    copia[azar() % copia.size()] = static_cast<char>(azar());
                }
            }
            const auto ruta = d / ("c" + ext);
            EscribirArchivo(ruta, copia);
            bool fallo = false;
            try {
                TLibroOpenCalc libro(false, ruta.string());
                std::string linea;
                for (int i = 0; i < 60; ++i) libro.LeerRenglon(linea, 3);
            } catch (const Excepcion&) {
                fallo = true;
            }
            // A cut file loses its directory (ZIP) or its sector tables (.xls).
            if (k < kCortes) {
                EXPECT_TRUE(fallo) << ext << " cut at " << copia.size();
            }
        }
    }
}

// Records of an .xls workbook stream: id and data, in order.
std::vector<std::pair<uint16_t, std::string>> RegistrosXls(const std::string& archivo) {
    std::string flujo;
    EXPECT_TRUE(LeerFlujoCfb(LeerArchivo(archivo), "Workbook", flujo));
    std::vector<std::pair<uint16_t, std::string>> r;
    for (size_t p = 0; p + 4 <= flujo.size();) {
        const uint16_t id = le::LeerU16(flujo, p), largo = le::LeerU16(flujo, p + 2);
        if (id == 0 && largo == 0) break;  // padding after the last EOF
        r.emplace_back(id, flujo.substr(p + 4, largo));
        p += 4 + largo;
    }
    return r;
}

// An entry of the ZIP package `archivo`; empty when it cannot be read.
std::string Entrada(const std::string& archivo, const std::string& nombre) {
    try {
        return TZipLectura(archivo, "").Leer(nombre);
    } catch (const Excepcion&) {
        return {};
    }
}

// A series with every mark, and how each format says what a person sees:
// widths for the date column and every series column, the header rows down
// to the names and the date column frozen, mark cells (and only they) in a
// style of their own, the legend on a second sheet. Readers still take the
// first sheet only, and read every value back exactly.
TEST(SeriesDatosLibro, LibroDeSeriesMuestraAnchosCabeceraFijaMarcasYLeyenda) {
    CarpetaTemporal d("libro");
    TSeriesDeDatos::TContenido conMarcas = ContenidoHorario(4, 6);
    conMarcas.nombres[1] = "Velocidad_del_viento_media";
    TDAOfVectR& v = conMarcas.cronicas[0];
    for (int j = 0; j < 4; ++j) {
        for (int i = 1; i <= 6; ++i) v[j][i] = 10.0 * j + i + 0.5;
    }
    const std::vector<double> marcas = {-555555.0, -222222.0, -121111.0, -111111.0};
    for (size_t i = 0; i < marcas.size(); ++i) v[1][static_cast<int>(i) + 1] = marcas[i];
    v[0][1] = 1.0;
    v[0][2] = -555555.5;  // near a mark, not a mark
    const auto s = std::make_unique<TSeriesDeDatos>(std::move(conMarcas));
    const size_t kFilasLibro = 11 + 6;

    for (const auto& ext : kExtensiones) {
        SCOPED_TRACE(ext);
        const std::string archivo = (d / ("v" + ext)).string();
        s->EscribirLibro(archivo);
        TLibroOpenCalc libro(false, archivo);
        ASSERT_EQ(libro.hojas().size(), 1u);
        EXPECT_EQ(libro.hoja().nombre, "x");
        EXPECT_EQ(libro.hoja().filas.size(), kFilasLibro);  // nothing of the legend
        for (size_t i = 0; i < marcas.size(); ++i) {
            const auto& c = libro.hoja().filas[11 + i][2];
            EXPECT_EQ(c.tipo, TTipoCelda::Numero);
            EXPECT_EQ(c.valor, marcas[i]);
        }
        EXPECT_EQ(libro.hoja().filas[12][1].valor, -555555.5);
    }

    // .ods: column styles, the freeze in settings.xml, ceMarca on the marks.
    const std::string ods = (d / "v.ods").string();
    const std::string contenido = Entrada(ods, "content.xml");
    const std::string ajustes = Entrada(ods, "settings.xml");
    for (const char* columna : {"co0_0", "co0_1", "co0_2", "co0_3", "co0_4"}) {
        EXPECT_NE(contenido.find(std::string("<table:table-column table:style-name=\"") + columna),
                  std::string::npos)
            << columna;
    }
    // The long name's column is wider than the others.
    const auto ancho = [&](const std::string& estilo) {
        const size_t p = contenido.find("style:name=\"" + estilo + "\"");
        const size_t a = contenido.find("style:column-width=\"", p);
        return std::stod(contenido.substr(a + 20));
    };
    EXPECT_GT(ancho("co0_2"), ancho("co0_1") + 1.0);
    EXPECT_GE(ancho("co0_0"), 2.9);  // "2023-01-01 00" (2.6 cm) and its margins
    size_t marcasOds = 0;
    for (size_t p = 0; (p = contenido.find("table:style-name=\"ceMarca\"", p)) != std::string::npos;
         ++p)
        ++marcasOds;
    EXPECT_EQ(marcasOds, marcas.size() + 4);  // four in the data, four in the legend
    EXPECT_NE(contenido.find("<table:table table:name=\"Leyenda\">"), std::string::npos);
    EXPECT_LT(contenido.find("table:name=\"x\""), contenido.find("table:name=\"Leyenda\""));
    for (const char* elemento : {"<config:config-item-map-entry config:name=\"x\">",
                                 "\"HorizontalSplitMode\" config:type=\"short\">2<",
                                 "\"VerticalSplitMode\" config:type=\"short\">2<",
                                 "\"HorizontalSplitPosition\" config:type=\"int\">1<",
                                 "\"VerticalSplitPosition\" config:type=\"int\">11<",
                                 "\"ActiveTable\" config:type=\"string\">x<"}) {
        EXPECT_NE(ajustes.find(elemento), std::string::npos) << elemento << "\n" << ajustes;
    }
    EXPECT_NE(Entrada(ods, "META-INF/manifest.xml").find("settings.xml"), std::string::npos);

    // .xlsx: a frozen pane at B12, widths, style 2 (grey on the pale fill) on
    // the marks only, the legend as sheet 2.
    const std::string xlsx = (d / "v.xlsx").string();
    const std::string hoja = Entrada(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_NE(hoja.find("<pane xSplit=\"1\" ySplit=\"11\" topLeftCell=\"B12\" "
                        "activePane=\"bottomRight\" state=\"frozen\"/>"),
              std::string::npos)
        << hoja.substr(0, 800);
    for (const char* columna :
         {"<col min=\"1\" max=\"1\" width=", "<col min=\"5\" max=\"5\" width="}) {
        EXPECT_NE(hoja.find(columna), std::string::npos) << columna;
    }
    size_t marcasXlsx = 0;
    for (size_t p = 0; (p = hoja.find(" s=\"2\"", p)) != std::string::npos; ++p) ++marcasXlsx;
    EXPECT_EQ(marcasXlsx, marcas.size());
    const std::string estilos = Entrada(xlsx, "xl/styles.xml");
    EXPECT_NE(estilos.find("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\""), std::string::npos);
    EXPECT_NE(estilos.find("<fgColor rgb=\"FFEEEEEE\"/>"), std::string::npos);
    EXPECT_NE(estilos.find("<color rgb=\"FF808080\"/>"), std::string::npos);
    EXPECT_NE(Entrada(xlsx, "xl/workbook.xml").find("<sheet name=\"Leyenda\" sheetId=\"2\""),
              std::string::npos);
    EXPECT_NE(Entrada(xlsx, "xl/worksheets/sheet2.xml").find("<sheetData>"), std::string::npos);

    // .xls: two sheets, the first frozen (WINDOW2 flags, PANE) with COLINFO
    // widths, the marks in XF 17, which sets a grey font and a solid fill.
    const auto registros = RegistrosXls((d / "v.xls").string());
    std::vector<std::string> hojas;
    int hoja1 = -1, eof = 0;
    std::vector<std::string> xfs;
    size_t marcasXls = 0, anchosXls = 0;
    bool panel = false, congelada = false;
    for (const auto& [id, datos] : registros) {
        if (id == 0x000A) ++eof;
        if (eof == 0 && id == 0x00E0) xfs.push_back(datos);
        if (id == 0x0085) hojas.push_back(datos.substr(8));
        if (eof != 1) continue;  // the first sheet lies between the first and second EOF
        hoja1 = 1;
        if (id == 0x007D) ++anchosXls;
        if (id == 0x0203 && le::LeerU16(datos, 4) == 17) ++marcasXls;
        if (id == 0x023E) congelada = (le::LeerU16(datos, 0) & 0x0108) == 0x0108;
        if (id == 0x0041) panel = le::LeerU16(datos, 0) == 1 && le::LeerU16(datos, 2) == 11;
    }
    EXPECT_EQ(hojas, (std::vector<std::string>{"x", "Leyenda"}));
    EXPECT_EQ(hoja1, 1);
    EXPECT_EQ(anchosXls, 5u);
    EXPECT_EQ(marcasXls, marcas.size());
    EXPECT_TRUE(congelada);
    EXPECT_TRUE(panel);
    ASSERT_GT(xfs.size(), 17u);
    EXPECT_EQ(le::LeerU16(xfs[17], 0), 6);                       // the grey font
    EXPECT_EQ(static_cast<unsigned char>(xfs[17][17]) >> 2, 1);  // solid fill
}

// The date column's format follows the step: whole hours keep "yyyy-mm-dd
// hh", whole minutes add the minutes, anything finer the seconds. Steps as
// the series writer leaves them (single precision) count as whole.
TEST(SeriesDatosLibro, FormatoDeFechaSegunElPaso) {
    const struct {
        double periodoHoras;
        int minuto, segundo;
        const char* formato;
    } casos[] = {
        {1.0000000298023224, 0, 0, "yyyy-mm-dd hh"},
        {24.000000715255737, 0, 0, "yyyy-mm-dd hh"},
        {0.1666666679084301, 0, 0, "yyyy-mm-dd hh:mm"},
        {0.25, 0, 0, "yyyy-mm-dd hh:mm"},
        {1.5, 0, 0, "yyyy-mm-dd hh:mm"},
        {1.0, 30, 0, "yyyy-mm-dd hh:mm"},
        {1.0 / 120, 0, 0, "yyyy-mm-dd hh:mm:ss"},
        {1.0, 0, 15, "yyyy-mm-dd hh:mm:ss"},
    };
    for (const auto& c : casos) {
        EXPECT_STREQ(FormatoInstantesLibro(c.periodoHoras, c.minuto, c.segundo), c.formato)
            << c.periodoHoras << " " << c.minuto << ":" << c.segundo;
    }
}

TEST(SeriesDatosLibro, ContenedorOdsEmpiezaConMimetypeSinComprimir) {
    CarpetaTemporal d("libro");
    const std::string archivo = (d / "m.ods").string();
    SerieHoraria()->EscribirLibro(archivo);
    const std::string bytes = LeerArchivo(archivo);
    // Local header of the first entry: stored (method 0), name "mimetype",
    // then the media type itself.
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_NE(bytes.find("application/vnd.oasis.opendocument.spreadsheet"), std::string::npos);
}

}  // namespace
}  // namespace varn
