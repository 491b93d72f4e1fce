// Series of 10 measures over a year at 10 minutes (52,560 rows, about one
// value in twelve a missing-data mark), written and read back as a plain .sas
// text file and as an .ods workbook, in a temporary folder. Prints rows per
// second for each round trip, the time to write the same series as .xlsx and
// .xls, and ends with "ratio=<ods rows per second / sas rows per second>".
//
//   build/bin/varn_bench_workbook
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "series/series_datos.h"
#include "support/fechas.h"
#include "support/formato_real.h"

namespace {

using namespace varn;
using Reloj = std::chrono::steady_clock;

constexpr int kSeries = 10;
constexpr int kFilas = 52560;

// Processor time of this process, so that other work on the machine does not
// count.
double Segundos(std::clock_t desde) {
    return static_cast<double>(std::clock() - desde) / CLOCKS_PER_SEC;
}

// The plain layout as the series generator writes it, full real forms.
void EscribirSas(const std::string& archivo) {
    std::string t;
    t.reserve(static_cast<size_t>(kFilas) * (16 + kSeries * 26));
    t += std::to_string(kSeries) + "\tNSeries\r\n";
    t +=
        "2023\t1\t1\t0\t0\t0\t// año  mes dia hora minuto segundo  fecha de la primera muestra\r\n";
    t += RealCompleto(1.0 / 6.0) + "\t// Período de muestreo en horas\r\n";
    t += std::to_string(kFilas) + "\tNPuntos\r\n1\tPuntos por ciclo\r\n";
    for (int j = 0; j < kSeries; ++j) t += "\tMedida_" + std::to_string(j);
    t += "\r\n";
    std::mt19937_64 azar(42);
    std::uniform_real_distribution<double> valor(-50.0, 400.0);
    std::uniform_int_distribution<int> sorteo(0, 47);
    char buf[64];
    const double inicio = DiaDeFecha(2023, 1, 1);
    for (int i = 0; i < kFilas; ++i) {
        t.append(buf, EscribirInstante(buf, inicio + i / 144.0));
        for (int j = 0; j < kSeries; ++j) {
            t.push_back('\t');
            // Marks as the series writer leaves them: invalid steps, the end
            // of the data, steps without a value.
            const int s = sorteo(azar);
            if (s == 0) {
                t += "-121111";
            } else {
                const double v = s == 1 ? -555555.0 : s == 2 ? -222222.0 : valor(azar);
                t.append(buf, EscribirRealCompleto(buf, v));
            }
        }
        t += "\r\n";
    }
    std::ofstream(archivo, std::ios::binary)
        .write(t.data(), static_cast<std::streamsize>(t.size()));
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path carpeta =
        fs::temp_directory_path() /
        ("varn_bench_workbook_" + std::to_string(Reloj::now().time_since_epoch().count()));
    fs::create_directories(carpeta);
    const std::string sas = (carpeta / "serie.sas").string();
    const std::string ods = (carpeta / "serie.ods").string();
    const std::string xlsx = (carpeta / "serie.xlsx").string();
    const std::string xls = (carpeta / "serie.xls").string();
    int estado = 0;
    try {
        // Best of three rounds: the machine may be busy with other work.
        double sasEscritura = 1e9, sasLectura = 1e9, odsEscritura = 1e9, odsLectura = 1e9;
        double xlsxEscritura = 1e9, xlsEscritura = 1e9;
        for (int ronda = 0; ronda < 3; ++ronda) {
            std::clock_t t0 = std::clock();
            EscribirSas(sas);
            sasEscritura = std::min(sasEscritura, Segundos(t0));
            t0 = std::clock();
            auto serie = TSeriesDeDatos::CreateFromArchivo(sas);
            sasLectura = std::min(sasLectura, Segundos(t0));

            t0 = std::clock();
            serie->EscribirLibro(ods);
            odsEscritura = std::min(odsEscritura, Segundos(t0));
            t0 = std::clock();
            auto leida = TSeriesDeDatos::CreateFromArchivo(ods);
            odsLectura = std::min(odsLectura, Segundos(t0));
            t0 = std::clock();
            serie->EscribirLibro(xlsx);
            xlsxEscritura = std::min(xlsxEscritura, Segundos(t0));
            t0 = std::clock();
            serie->EscribirLibro(xls);
            xlsEscritura = std::min(xlsEscritura, Segundos(t0));
            for (int j = 0; j < kSeries; ++j) {
                for (int i = 1; i <= kFilas; ++i) {
                    if (leida->Serie(j)[i] != serie->Serie(j)[i]) {
                        std::fprintf(stderr, "valor distinto en serie %d, fila %d\n", j, i);
                        return 1;
                    }
                }
            }
        }

        const double sasFilas = kFilas / (sasEscritura + sasLectura);
        const double odsFilas = kFilas / (odsEscritura + odsLectura);
        std::printf("rows=%d series=%d\n", kFilas, kSeries);
        std::printf("sas: write %.3f s, read %.3f s, %.0f rows/s (%.1f MB)\n", sasEscritura,
                    sasLectura, sasFilas, static_cast<double>(fs::file_size(sas)) / 1e6);
        std::printf("ods: write %.3f s, read %.3f s, %.0f rows/s (%.1f MB)\n", odsEscritura,
                    odsLectura, odsFilas, static_cast<double>(fs::file_size(ods)) / 1e6);
        std::printf("xlsx: write %.3f s (%.1f MB)\n", xlsxEscritura,
                    static_cast<double>(fs::file_size(xlsx)) / 1e6);
        std::printf("xls: write %.3f s (%.1f MB)\n", xlsEscritura,
                    static_cast<double>(fs::file_size(xls)) / 1e6);
        std::printf("ratio=%.3f\n", odsFilas / sasFilas);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        estado = 1;
    }
    std::error_code ec;
    fs::remove_all(carpeta, ec);
    return estado;
}
