/*
 * Prepares and reuses one Wine prefix for the whole test program, runs Windows programs through
 * Wine in that prefix, and checks a series file written under Wine against the Linux one.
 * PrefijoWine() builds the prefix once, and EntornoWine() and EjecutarBajoWine() depend on it.
 * CompararSeriesConLinux() splits both texts with Celdas() and measures each differing pair of
 * cells with DistanciaUlp(), reporting through gtest expectations rather than stopping at the
 * first mismatch.
 */
#include "wine_comun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "comun/carpeta_temporal.h"

namespace varn::prueba {

void InstalarFuentesDeWine(const std::string& prefijo) {
    const std::filesystem::path fuentes = "/usr/share/wine/fonts";
    const std::filesystem::path destino = std::filesystem::path(prefijo) / "drive_c/windows/Fonts";
    // overwrite_existing lets this run on a prefix that already has the fonts; a missing source
    // file makes copy_file throw.
    for (const char* f : {"tahoma.ttf", "tahomabd.ttf"}) {
        std::filesystem::copy_file(fuentes / f, destino / f,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

const std::string& PrefijoWine() {
    // Both statics are built on first call, the folder first; the lambda runs only once per
    // program, however many callers there are.
    static CarpetaTemporal prefijo("wine");
    static const std::string ruta = [] {
        const std::string r = prefijo.ruta().string();
        Ejecutar("/usr/bin/wineboot", {"-i"}, {{"WINEPREFIX", r}, {"WINEDEBUG", "-all"}}, {}, 300);
        // wineserver -w waits until the server started by wineboot ends, so the prefix files are
        // on disk before the fonts are copied. The results of both runs are not checked.
        Ejecutar("/usr/bin/wineserver", {"-w"}, {{"WINEPREFIX", r}}, {}, 300);
        InstalarFuentesDeWine(r);
        return r;
    }();
    return ruta;
}

std::map<std::string, std::string> EntornoWine(std::map<std::string, std::string> entorno) {
    // These three keys override any value the caller passed for them.
    entorno["WINEPREFIX"] = PrefijoWine();
    entorno["WINEDEBUG"] = "-all";
    entorno["LC_ALL"] = "C.UTF-8";
    return entorno;
}

ResultadoProceso EjecutarBajoWine(const std::string& exe, std::vector<std::string> argumentos,
                                  const std::map<std::string, std::string>& entorno,
                                  const std::string& carpeta, int limiteSegundos) {
    // wine takes the Windows program as its first argument, ahead of the program's own arguments.
    argumentos.insert(argumentos.begin(), exe);
    return Ejecutar("/usr/bin/wine", argumentos, EntornoWine(entorno), carpeta, limiteSegundos);
}

std::vector<std::vector<std::string>> Celdas(const std::string& texto) {
    std::vector<std::vector<std::string>> filas;
    std::istringstream in(texto);
    std::string linea;
    while (std::getline(in, linea)) {
        std::vector<std::string> fila;
        std::string celda;
        for (char c : linea) {
            // Runs of separators collapse, and a trailing "\r" is dropped, so "1\t 2\r" gives
            // {"1", "2"}. An empty line still gives an empty row, which keeps row numbers aligned
            // with file lines.
            if (c == '\t' || c == ' ' || c == '\r') {
                if (!celda.empty()) fila.push_back(celda);
                celda.clear();
            } else {
                celda += c;
            }
        }
        if (!celda.empty()) fila.push_back(celda);
        filas.push_back(fila);
    }
    return filas;
}

long long DistanciaUlp(const std::string& a, const std::string& b) {
    double x = 0, y = 0;
    auto ra = std::from_chars(a.data(), a.data() + a.size(), x);
    auto rb = std::from_chars(b.data(), b.data() + b.size(), y);
    // The whole text must parse; "1.5x" or "" gives -1.
    if (ra.ec != std::errc() || rb.ec != std::errc() || ra.ptr != a.data() + a.size() ||
        rb.ptr != b.data() + b.size()) {
        return -1;
    }
    if ((x < 0) != (y < 0)) return -1;
    // For doubles of the same sign, the bit patterns read as integers are ordered like the values,
    // so their difference counts the doubles between them. For example, 1.0 and the next double
    // above it give 1.
    const auto ix = std::bit_cast<long long>(x), iy = std::bit_cast<long long>(y);
    return ix > iy ? ix - iy : iy - ix;
}

size_t CompararSeriesConLinux(const std::string& windows, const std::string& linux,
                              long long maxUlp) {
    const auto fl = Celdas(linux);
    const auto fw = Celdas(windows);
    EXPECT_EQ(fw.size(), fl.size());
    size_t distintas = 0;
    long long mayor = 0;
    std::map<size_t, size_t> porColumna;
    for (size_t i = 0; i < std::min(fl.size(), fw.size()); ++i) {
        EXPECT_EQ(fw[i].size(), fl[i].size()) << "line " << i + 1;
        // A row with a different number of cells has already been reported, so its cells are not
        // compared.
        if (fw[i].size() != fl[i].size()) continue;
        for (size_t j = 0; j < fl[i].size(); ++j) {
            if (fw[i][j] == fl[i][j]) continue;
            const long long d = DistanciaUlp(fw[i][j], fl[i][j]);
            EXPECT_GE(d, 0) << "line " << i + 1 << ": " << fw[i][j] << " vs " << fl[i][j];
            EXPECT_LE(d, maxUlp) << "line " << i + 1 << ": " << fw[i][j] << " vs " << fl[i][j];
            ++distintas;
            ++porColumna[j];
            mayor = std::max(mayor, d);
        }
    }
    // Only the angle column may differ.
    for (const auto& [columna, n] : porColumna) {
        // porColumna is ordered, so begin() is the lowest differing column, and any other column
        // with differences fails here.
        EXPECT_EQ(columna, porColumna.begin()->first) << n << " cells in column " << columna;
    }
    std::cout << "[ cells ] " << distintas << " of " << fl.size() << " rows differ (max " << mayor
              << " ulp, columns:";
    for (const auto& [columna, n] : porColumna) std::cout << " " << columna << "=" << n;
    std::cout << ")\n";
    return distintas;
}

}  // namespace varn::prueba
