// LibreOffice as an outside reader of our series workbooks: each of the three
// formats is converted to CSV by a headless soffice (one process, its own
// profile folder) and the cells must show what we wrote, the date-time
// column in its "yyyy-mm-dd hh" format (hh:mm for a 10-minute series). The
// workbooks are also printed to PDF, and the first page of each (and the
// legend of the .ods) is left as a picture in build/capturas/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "series/series_datos.h"
#include "support/archivo_atomico.h"
#include "workbook/libro_opencalc.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;

std::string BuscarEnPath(const std::string& programa) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path != nullptr ? path : "");
    std::string carpeta;
    while (std::getline(ss, carpeta, ':')) {
        const fs::path p = fs::path(carpeta) / programa;
        std::error_code ec;
        if (!carpeta.empty() && fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

// Fields of one CSV line (comma separated, '"' quoting).
std::vector<std::string> Campos(const std::string& linea) {
    std::vector<std::string> r(1);
    bool comillas = false;
    for (size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (c == '"') {
            if (comillas && i + 1 < linea.size() && linea[i + 1] == '"') {
                r.back().push_back('"');
                ++i;
            } else {
                comillas = !comillas;
            }
        } else if (c == ',' && !comillas) {
            r.emplace_back();
        } else if (c != '\r') {
            r.back().push_back(c);
        }
    }
    return r;
}

std::vector<std::vector<std::string>> LeerCsv(const fs::path& csv) {
    std::stringstream texto(prueba::LeerArchivo(csv));
    std::vector<std::vector<std::string>> filas;
    std::string linea;
    while (std::getline(texto, linea)) filas.push_back(Campos(linea));
    return filas;
}

prueba::ResultadoProceso Soffice(const std::string& soffice, const CarpetaTemporal& d,
                                 const std::string& destino, const fs::path& salida,
                                 const std::vector<std::string>& archivos) {
    std::vector<std::string> argumentos = {
        "-env:UserInstallation=file://" + (d / "perfil").string(),
        "--headless",
        "--norestore",
        "--convert-to",
        destino,
        "--outdir",
        salida.string()};
    argumentos.insert(argumentos.end(), archivos.begin(), archivos.end());
    return prueba::Ejecutar(soffice, argumentos, {{"HOME", d.ruta().string()}}, {}, 180);
}

// Pixels of a binary PPM picture (as pdftoppm writes it) whose colour is
// exactly `rrggbb`.
int PixelesDeColor(const fs::path& ppm, const std::string& rrggbb) {
    const std::string b = prueba::LeerArchivo(ppm);
    std::istringstream cabecera(b);
    std::string magia;
    int ancho = 0, alto = 0, maximo = 0;
    cabecera >> magia >> ancho >> alto >> maximo;
    if (magia != "P6" || maximo != 255 || !cabecera) return -1;
    const size_t inicio = static_cast<size_t>(cabecera.tellg()) + 1;
    if (b.size() < inicio + 3 * static_cast<size_t>(ancho) * static_cast<size_t>(alto)) return -1;
    const unsigned long color = std::stoul(rrggbb, nullptr, 16);
    int n = 0;
    for (size_t i = inicio; i + 2 < b.size(); i += 3) {
        const unsigned long c = static_cast<unsigned long>(static_cast<unsigned char>(b[i])) << 16 |
                                static_cast<unsigned long>(static_cast<unsigned char>(b[i + 1]))
                                    << 8 |
                                static_cast<unsigned char>(b[i + 2]);
        n += c == color;
    }
    return n;
}

double Valor(int serie, int i) {
    return serie == 0 ? 100.0 * i + 0.25 : serie == 1 ? -1.0 / (i + 2) : 1e-5 * i;
}

TEST(LibreOffice, LeeNuestrosLibrosEnCadaFormato) {
    const std::string soffice = BuscarEnPath("soffice");
    if (soffice.empty()) GTEST_SKIP() << "soffice no está instalado";

    CarpetaTemporal d("libreoffice");
    // Two measures and the deviation column, one day at one hour.
    std::string sas =
        "3\tNSeries\r\n2023\t1\t1\t0\t0\t0\t// fecha\r\n1\r\n24\tNPuntos\r\n"
        "1\tPuntos por ciclo\r\n\tP_activa\taño\tVar(vel)\r\n";
    for (int i = 1; i <= 24; ++i) {
        sas += "0";
        for (int j = 0; j < 3; ++j) {
            std::ostringstream v;
            v.precision(17);
            v << Valor(j, i);
            sas += '\t';  // not "\t" + ...: GCC 12's false -Wrestrict at -O3
            sas += v.str();
        }
        sas += "\r\n";
    }
    prueba::EscribirArchivo(d / "s.sas", sas);
    auto serie = TSeriesDeDatos::CreateFromArchivo((d / "s.sas").string());
    const std::vector<std::string> extensiones = {".ods", ".xlsx", ".xls"};
    std::vector<std::string> argumentos = {
        "-env:UserInstallation=file://" + (d / "perfil").string(),
        "--headless",
        "--norestore",
        "--convert-to",
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
        "--outdir",
        (d / "csv").string()};
    for (const auto& ext : extensiones) {
        const std::string nombre = "serie_" + ext.substr(1) + ext;
        serie->EscribirLibro((d / nombre).string());
        argumentos.push_back((d / nombre).string());
    }
    const auto r = prueba::Ejecutar(soffice, argumentos, {{"HOME", d.ruta().string()}}, {}, 180);
    ASSERT_EQ(r.estado, 0) << r.salida << r.error;

    for (const auto& ext : extensiones) {
        SCOPED_TRACE(ext);
        const fs::path csv = d / "csv" / ("serie_" + ext.substr(1) + "-x.csv");
        std::stringstream texto(prueba::LeerArchivo(csv));
        std::vector<std::vector<std::string>> filas;
        std::string linea;
        while (std::getline(texto, linea)) filas.push_back(Campos(linea));
        ASSERT_GE(filas.size(), 35u) << csv;
        EXPECT_EQ(filas[0][0], "VERSION_FORMATO_SERIES:");
        EXPECT_EQ(filas[0][1], "3");
        EXPECT_EQ(filas[1][0], "3");
        EXPECT_EQ(filas[2][6], "// año mes dia hora minuto segudo de la fecha de primer muestra");
        EXPECT_EQ(filas[7][0], "yyy");
        EXPECT_EQ(filas[9][0], "kCron:");
        EXPECT_EQ(filas[9][1], "1");
        EXPECT_EQ(filas[10][0], "");
        EXPECT_EQ(std::vector<std::string>(filas[10].begin() + 1, filas[10].begin() + 4),
                  (std::vector<std::string>{"P_activa", "año", "Var(vel)"}));
        for (int i = 1; i <= 24; ++i) {
            const auto& f = filas[10 + static_cast<size_t>(i)];
            char fecha[32];
            std::snprintf(fecha, sizeof fecha, "2023-01-01 %02d", i - 1);
            EXPECT_EQ(f[0], fecha);
            for (int j = 0; j < 3; ++j) {
                const double v = std::strtod(f[1 + static_cast<size_t>(j)].c_str(), nullptr);
                EXPECT_NEAR(v, Valor(j, i), 1e-9 * std::max(1.0, std::fabs(Valor(j, i))))
                    << "fila " << 11 + i << " serie " << j;
            }
        }
    }
}

// Our readers on workbooks written by LibreOffice itself (its own repeated
// cells, styles, shared strings, RK/MULRK records, mini-stream sectors):
// LibreOffice converts our .ods into each format, and every cell must read
// back as written (LibreOffice keeps 15 significant digits in some formats).
TEST(LibreOffice, LibrosEscritosPorLibreOfficeSeReleen) {
    const std::string soffice = BuscarEnPath("soffice");
    if (soffice.empty()) GTEST_SKIP() << "soffice no está instalado";

    CarpetaTemporal d("libreoffice");
    std::string sas = "2\tNSeries\r\n2023\t1\t1\t0\t0\t0\r\n1\r\n24\r\n1\r\n\tP_activa\taño\r\n";
    for (int i = 1; i <= 24; ++i) {
        std::ostringstream v;
        v.precision(17);
        v << "0\t" << Valor(0, i) << "\t" << Valor(1, i) << "\r\n";
        sas += v.str();
    }
    prueba::EscribirArchivo(d / "s.sas", sas);
    const std::string nuestro = (d / "nuestro.ods").string();
    TSeriesDeDatos::CreateFromArchivo((d / "s.sas").string())->EscribirLibro(nuestro);

    for (const std::string formato : {"ods", "xlsx", "xls"}) {
        SCOPED_TRACE(formato);
        const fs::path salida = d / formato;
        const auto r = prueba::Ejecutar(
            soffice,
            {"-env:UserInstallation=file://" + (d / "perfil").string(), "--headless", "--norestore",
             "--convert-to", formato, "--outdir", salida.string(), nuestro},
            {{"HOME", d.ruta().string()}}, {}, 180);
        ASSERT_EQ(r.estado, 0) << r.salida << r.error;
        const std::string archivo = (salida / ("nuestro." + formato)).string();

        TLibroOpenCalc libro(false, archivo);
        EXPECT_EQ(libro.hoja().nombre, "x");
        std::vector<std::string> filas(35);
        for (auto& f : filas) libro.LeerRenglon(f, 3);
        EXPECT_EQ(filas[0], "VERSION_FORMATO_SERIES:\t3\t//\t\t\t");
        EXPECT_EQ(filas[7], "yy\t// tipo de cada serie y = SALIDA, x = ENTRADA\t\t\t");
        EXPECT_EQ(filas[9], "kCron:\t1\t\t\t");
        EXPECT_EQ(filas[10], "P_activa\taño\t\t\t");
        for (int i = 1; i <= 24; ++i) {
            std::istringstream celdas(filas[10 + static_cast<size_t>(i)]);
            double fecha = 0, a = 0, b = 0;
            celdas >> fecha >> a >> b;
            EXPECT_NEAR(fecha, 44927.0 + (i - 1) / 24.0, 1e-9) << i;
            EXPECT_NEAR(a, Valor(0, i), 1e-12 * std::fabs(Valor(0, i))) << i;
            EXPECT_NEAR(b, Valor(1, i), 1e-12 * std::fabs(Valor(1, i))) << i;
        }
        if (formato == "ods") {
            auto serie = TSeriesDeDatos::CreateFromArchivo(archivo);
            EXPECT_EQ(serie->NSeries(), 2);
            EXPECT_EQ(serie->Nombres(), (TDAofString{"P_activa", "año"}));
            EXPECT_NEAR(serie->Serie(1)[24], Valor(1, 24), 1e-15);
        }
    }
}

// A 10-minute day as the series generator leaves it: long names, every kind
// of mark. Each format is opened by LibreOffice and must read as a person
// should see it: whole dates with their minutes, whole names, the marks
// apart in their own style, the header frozen, a legend on a second sheet.
TEST(LibreOffice, LibrosSeAbrenLegibles) {
    const std::string soffice = BuscarEnPath("soffice");
    if (soffice.empty()) GTEST_SKIP() << "soffice no está instalado";

    CarpetaTemporal d("libreoffice");
    const std::vector<std::string> nombres = {"Potencia_activa", "Velocidad_del_viento",
                                              "Dirección_viento", "Medida_ausente", "Var(vel)"};
    constexpr int kFilas = 144;
    const auto valor = [](int j, int i) -> std::string {
        switch (j) {
            case 0:
                return i == 1 ? "-121111" : std::to_string(1234.5 + i);
            case 1:
                return i >= 2 && i <= 6  ? "-5.5555500000000000E+005"
                       : i >= kFilas - 4 ? "-2.2222200000000000E+005"
                                         : std::to_string(7.25 + i % 9);
            case 2:
                return std::to_string((i * 37) % 360);
            case 3:
                return "-111111";
            default:
                return std::to_string(0.015625 * (i % 7));
        }
    };
    std::string sas =
        "5\tNSeries\r\n2026\t12\t9\t0\t0\t0\t// fecha\r\n"
        " 1.6666666790843010E-001\t// Período de muestreo en horas\r\n" +
        std::to_string(kFilas) + "\tNPuntos\r\n1\tPuntos por ciclo\r\n";
    for (const auto& n : nombres) sas += "\t" + n;
    sas += "\r\n";
    for (int i = 1; i <= kFilas; ++i) {
        sas += "0";
        for (int j = 0; j < 5; ++j) {
            sas += '\t';
            sas += valor(j, i);
        }
        sas += "\r\n";
    }
    prueba::EscribirArchivo(d / "c10_series10min.sas", sas);
    auto serie = TSeriesDeDatos::CreateFromArchivo((d / "c10_series10min.sas").string());
    const std::vector<std::string> formatos = {"ods", "xlsx", "xls"};
    std::vector<std::string> libros;
    for (const auto& f : formatos) {
        libros.push_back((d / ("libro_" + f + "." + f)).string());
        serie->EscribirLibro(libros.back());
    }

    // What a person reads: every cell as shown, from a CSV of each sheet.
    auto r = Soffice(soffice, d,
                     "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                     d / "csv", libros);
    ASSERT_EQ(r.estado, 0) << r.salida << r.error;
    for (const auto& f : formatos) {
        SCOPED_TRACE(f);
        const auto filas = LeerCsv(d / "csv" / ("libro_" + f + "-x.csv"));
        ASSERT_GE(filas.size(), 11u + kFilas);
        EXPECT_EQ(std::vector<std::string>(filas[10].begin() + 1, filas[10].begin() + 6), nombres);
        for (int i = 1; i <= kFilas; ++i) {
            const auto& fila = filas[10 + static_cast<size_t>(i)];
            char fecha[32];
            std::snprintf(fecha, sizeof fecha, "2026-12-09 %02d:%02d", (i - 1) / 6,
                          (i - 1) % 6 * 10);
            ASSERT_EQ(fila[0], fecha) << "fila " << 11 + i;
            for (int j = 0; j < 5; ++j) {
                EXPECT_NEAR(std::strtod(fila[1 + static_cast<size_t>(j)].c_str(), nullptr),
                            std::strtod(valor(j, i).c_str(), nullptr), 1e-9)
                    << "fila " << 11 + i << " serie " << j;
            }
        }
        for (const auto& fila : filas) {
            for (const auto& celda : fila) EXPECT_EQ(celda.find("###"), std::string::npos) << celda;
        }
        // The legend: every mark with its meaning, the names, the step, the
        // first sample, the source file.
        const auto leyenda = LeerCsv(d / "csv" / ("libro_" + f + "-Leyenda.csv"));
        std::string texto;
        for (const auto& fila : leyenda) {
            for (const auto& celda : fila) texto += celda + "|";
            texto += "\n";
        }
        for (const std::string esperado :
             {"-555555|inválido", "-222222|sin datos", "-121111|sin valor", "-111111|sin medida",
              "Series|Potencia_activa|", "|Var(vel): desviación estándar", "|10 minutos|",
              "Primera muestra|2026-12-09 00:00:00|", "Filas|144|", "c10_series10min.sas|"}) {
            EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
        }
    }

    // What a person sees: the books printed to PDF. No cell prints as ###,
    // the dates and the names print whole, the marks' pale fill shows; the
    // first page of each book (and the legend's page of the .ods) is left as
    // a picture. Frozen panes do not print: the workbook tests check them in
    // the files.
    r = Soffice(soffice, d, "pdf", d / "pdf", libros);
    ASSERT_EQ(r.estado, 0) << r.salida << r.error;
    const std::string pdftotext = BuscarEnPath("pdftotext");
    const std::string pdftoppm = BuscarEnPath("pdftoppm");
    if (pdftotext.empty() || pdftoppm.empty()) GTEST_SKIP() << "falta poppler-utils";
    const fs::path capturas = fs::path(VARN_BIN_DIR).parent_path() / "capturas";
    fs::create_directories(capturas);
    for (const auto& f : formatos) {
        SCOPED_TRACE(f);
        const fs::path pdf = d / "pdf" / ("libro_" + f + ".pdf");
        r = prueba::Ejecutar(pdftotext, {"-layout", pdf.string(), (d / (f + ".txt")).string()});
        ASSERT_EQ(r.estado, 0) << r.error;
        const std::string texto = prueba::LeerArchivo(d / (f + ".txt"));
        EXPECT_EQ(texto.find("###"), std::string::npos);
        for (const std::string esperado :
             {"2026-12-09 00:10", "2026-12-09 23:50", "Potencia_activa", "Velocidad_del_viento",
              "Dirección_viento", "Medida_ausente", "-555555"}) {
            EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
        }
        const std::string foto = (capturas / ("libro_" + f)).string();
        r = prueba::Ejecutar(pdftoppm, {"-f", "1", "-l", "1", "-r", "70", "-png", "-singlefile",
                                        pdf.string(), foto});
        ASSERT_EQ(r.estado, 0) << r.error;
        EXPECT_TRUE(fs::exists(foto + ".png"));
        r = prueba::Ejecutar(pdftoppm, {"-f", "1", "-l", "1", "-r", "70", "-singlefile",
                                        pdf.string(), (d / f).string()});
        ASSERT_EQ(r.estado, 0) << r.error;
        // Six mark cells on the first page, about 90 x 12 pixels each.
        EXPECT_GT(PixelesDeColor(d / (f + ".ppm"), kColorFondoMarca), 3000);
    }
    // Printed: the names head every page of the data (print titles), and in
    // .ods and .xlsx the legend prints on one page, its last, with its long
    // texts wrapped within the page (the .xls writer does not wrap). Its
    // page, and the data's second page, are left as pictures.
    for (const std::string& f : formatos) {
        SCOPED_TRACE(f);
        const fs::path pdf = d / "pdf" / ("libro_" + f + ".pdf");
        r = prueba::Ejecutar(BuscarEnPath("pdfinfo"), {pdf.string()});
        const size_t paginas = r.salida.find("Pages:");
        ASSERT_NE(paginas, std::string::npos) << r.salida;
        const int total = std::stoi(r.salida.substr(paginas + 6));
        const auto textoDePagina = [&](int pagina) {
            const std::string p = std::to_string(pagina);
            return prueba::Ejecutar(pdftotext, {"-f", p, "-l", p, pdf.string(), "-"}).salida;
        };
        int leyenda = total;
        for (; leyenda > 0; --leyenda) {
            if (textoDePagina(leyenda).find("Marcas (valores") != std::string::npos) break;
        }
        ASSERT_GT(leyenda, 2) << "sin leyenda, o datos en una sola página";
        if (f != "xls") {
            EXPECT_EQ(leyenda, total);
            const std::string texto = textoDePagina(leyenda);
            for (const std::string esperado :
                 {"Archivo de origen", "desviación estándar", "Las fechas cuentan"}) {
                EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
            }
        }
        // Each page of the data holds the names of the columns it shows (a
        // page may hold the columns that did not fit the first ones' width).
        // A page of a few lines only holds the end of a long text of the
        // first rows, run past the last column: no data there.
        for (int pagina = 2; pagina < leyenda; ++pagina) {
            const std::string datos = textoDePagina(pagina);
            if (std::count(datos.begin(), datos.end(), '\n') < 20) continue;
            EXPECT_TRUE(std::any_of(
                nombres.begin(), nombres.end(),
                [&](const std::string& n) { return datos.find(n) != std::string::npos; }))
                << "página " << pagina << "\n"
                << datos;
        }
        const std::string p = std::to_string(leyenda);
        r = prueba::Ejecutar(pdftoppm,
                             {"-f", p, "-l", p, "-r", "70", "-png", "-singlefile", pdf.string(),
                              (capturas / ("libro_" + f + "_leyenda")).string()});
        ASSERT_EQ(r.estado, 0) << r.error;
        r = prueba::Ejecutar(pdftoppm,
                             {"-f", "2", "-l", "2", "-r", "70", "-png", "-singlefile", pdf.string(),
                              (capturas / ("libro_" + f + "_pagina2")).string()});
        ASSERT_EQ(r.estado, 0) << r.error;
    }
}

// A job's copy under a policy for holes: in each format LibreOffice finds
// the quality summary on its own sheet, "Calidad", and the policy at the end
// of the legend; the summary's page of the .ods is left as a picture.
TEST(LibreOffice, HojaDeCalidadYPoliticaEnLaLeyenda) {
    const std::string soffice = BuscarEnPath("soffice");
    if (soffice.empty()) GTEST_SKIP() << "soffice no está instalado";
    CarpetaTemporal d("libreoffice");
    prueba::EscribirArchivo(d / "s.sas",
                            "2\tNSeries\r\n2024\t3\t5\t0\t0\t0\r\n1\r\n2\r\n1\r\n\tP\tVar(vel)"
                            "\r\n0\t1.5\t0\r\n0\t-121111\t-121111\r\n");
    const auto serie = TSeriesDeDatos::CreateFromArchivo((d / "s.sas").string());
    TSeriesDeDatos::TNotasLibro notas;
    notas.calidad = {"resumen de calidad de los datos:",
                     "  P: 1 pasos con valor, 0 inválidos (-555555), 1 sin datos (-222222 o "
                     "-121111); días bajados: 1, días ya al día: 0",
                     "    días que el índice no lista: 2024-03-06; días sin muestras: ninguno"};
    notas.politica = {
        "hueco_maximo_minutos = 120 (un paso que usa un valor más viejo queda sin "
        "datos, -121111)"};
    std::vector<std::string> libros;
    for (const std::string f : {"ods", "xlsx", "xls"}) {
        libros.push_back((d / ("trabajo_" + f + "." + f)).string());
        TArchivoAtomico salida{fs::path(libros.back())};
        serie->EscribirLibro(salida, notas);
        salida.Instalar();
    }
    auto r = Soffice(soffice, d,
                     "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                     d / "csv", libros);
    ASSERT_EQ(r.estado, 0) << r.salida << r.error;
    for (const std::string f : {"ods", "xlsx", "xls"}) {
        SCOPED_TRACE(f);
        const auto calidad = LeerCsv(d / "csv" / ("trabajo_" + f + "-Calidad.csv"));
        ASSERT_EQ(calidad.size(), 5u);  // the lines, each part after a "; " on its own row
        EXPECT_EQ(calidad[0][0], "resumen de calidad de los datos:");
        EXPECT_EQ(calidad[2][0], "    días bajados: 1, días ya al día: 0");
        EXPECT_EQ(calidad[3][0], "    días que el índice no lista: 2024-03-06");
        EXPECT_EQ(calidad[4][0], "      días sin muestras: ninguno");
        const auto leyenda = LeerCsv(d / "csv" / ("trabajo_" + f + "-Leyenda.csv"));
        ASSERT_GE(leyenda.size(), 2u);
        ASSERT_GE(leyenda.back().size(), 2u);
        EXPECT_EQ(leyenda.back()[0], "Política de huecos");
        EXPECT_EQ(leyenda.back()[1], notas.politica[0]);
    }

    r = Soffice(soffice, d, "pdf", d / "pdf", {libros[0]});
    ASSERT_EQ(r.estado, 0) << r.salida << r.error;
    const std::string pdftotext = BuscarEnPath("pdftotext");
    const std::string pdftoppm = BuscarEnPath("pdftoppm");
    if (pdftotext.empty() || pdftoppm.empty()) GTEST_SKIP() << "falta poppler-utils";
    const fs::path pdf = d / "pdf" / "trabajo_ods.pdf";
    r = prueba::Ejecutar(pdftotext, {"-layout", pdf.string(), "-"});
    const std::string texto = r.salida;
    EXPECT_NE(texto.find("resumen de calidad de los datos:"), std::string::npos) << texto;
    int pagina = 1;
    for (;; ++pagina) {
        const std::string p = std::to_string(pagina);
        r = prueba::Ejecutar(pdftotext, {"-f", p, "-l", p, pdf.string(), "-"});
        if (r.estado != 0 || r.salida.find("resumen de calidad") != std::string::npos) break;
    }
    ASSERT_EQ(r.estado, 0) << "sin la hoja Calidad";
    const fs::path capturas = fs::path(VARN_BIN_DIR).parent_path() / "capturas";
    fs::create_directories(capturas);
    const std::string p = std::to_string(pagina);
    r = prueba::Ejecutar(pdftoppm, {"-f", p, "-l", p, "-r", "70", "-png", "-singlefile",
                                    pdf.string(), (capturas / "libro_ods_calidad").string()});
    ASSERT_EQ(r.estado, 0) << r.error;
}

}  // namespace
}  // namespace varn
