// LibreOffice as an outside reader of our series workbooks: each of the three
// formats is converted to CSV by a headless soffice (one process, its own
// profile folder) and the cells must show what we wrote, the date-time
// column in its "yyyy-mm-dd hh" format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "series/libro_opencalc.h"
#include "series/series_datos.h"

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

double Valor(int serie, int i) {
    return serie == 0 ? 100.0 * i + 0.25 : serie == 1 ? -1.0 / (i + 2) : 1e-5 * i;
}

TEST(LibreOffice, ReadsOurWorkbooksInEveryFormat) {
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
TEST(LibreOffice, WorkbooksWrittenByLibreOfficeReadBack) {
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
            EXPECT_EQ(serie->nSeries, 2);
            EXPECT_EQ(serie->nombres, (TDAofString{"P_activa", "año"}));
            EXPECT_NEAR((*serie->seriesActuales[1])[24], Valor(1, 24), 1e-15);
        }
    }
}

}  // namespace
}  // namespace varn
