// Benchmark of the chart page's repaint against the length of the series.
//
// Writes three series files of 4 series each to a temporary folder (a week
// at 10 minutes, a year at 10 minutes, a year at one minute; one value in
// fifty a mark, so the lines have gaps), opens each as "Abrir serie…" does
// (read, plotted, first painted) and then times the chart's repaint into a
// QImage of 1200 x 500 offscreen: after a zoom (in and out by the page's own
// Acercar / Alejar, alternately) and after a resize (between 1200 x 500 and
// 1180 x 490, alternately). Prints the median of each, in milliseconds of
// processor time, and last ratio=<year at one minute / week at 10 minutes>
// of the zoom repaint: a chart whose cost follows its width, not its length,
// stays near 1. The temporary folder is removed at the end.
//   QT_QPA_PLATFORM=offscreen build/bin/varn_bench_grafico [repeticiones]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "grafico_series.h"
#include "series/series_datos.h"
#include "support/plataforma.h"

namespace {

namespace fs = std::filesystem;

// Processor time of the process, in milliseconds: a shared machine then
// distorts the figures less than wall time would.
double Milisegundos() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct HomeTemporal {
    fs::path ruta;
    ~HomeTemporal() {
        std::error_code ec;
        if (!ruta.empty()) fs::remove_all(ruta, ec);
    }
};

// A series file of `puntos` samples `minutos` apart from 2024-01-01: power
// (MW), wind (m/s), direction (°) and the deviation column; a mark in one
// step of fifty in each measure.
void EscribirSerie(const fs::path& ruta, int puntos, int minutos) {
    std::ofstream f(ruta, std::ios::binary);
    f << "4\tNSeries\r\n2024\t1\t1\t0\t0\t0\t// año  mes dia hora minuto segundo\r\n"
      << minutos / 60.0 << "\t// Período de muestreo en horas\r\n"
      << puntos << "\tNPuntos\r\n1\tPuntos por ciclo\r\n"
      << "\tPotencia_activa_(MW)\tVelocidad_del_viento_(m/s)\tDirección_del_viento_(°)\tVar(vel)"
         "\r\n";
    char linea[160];
    for (int i = 0; i < puntos; ++i) {
        const double t = 45292.0 + i * (minutos / 1440.0);
        const double h = i * (minutos / 60.0);
        const double potencia = i % 50 == 7 ? -555555 : 40 + 35 * std::sin(h / 9.0) + (i % 13);
        const double viento = i % 50 == 21 ? -121111 : 7 + 5 * std::sin(h / 5.0) + (i % 7) * 0.1;
        const double direccion = std::fmod(180 + 170 * std::sin(h / 30.0) + i % 11, 360.0);
        const double desvio = 0.5 + (i % 5) * 0.1;
        std::snprintf(linea, sizeof linea, "%.8f\t%.4f\t%.4f\t%.2f\t%.4f\r\n", t, potencia, viento,
                      direccion, desvio);
        f << linea;
    }
}

struct Caso {
    const char* nombre;
    int puntos;
    int minutos;
};

struct Figuras {
    double abrir = 0, zoom = 0, redimensionar = 0;
};

void Pintar(QWidget& vista, QImage& imagen) {
    imagen.fill(Qt::white);
    QPainter pintor(&imagen);
    vista.render(&pintor);
}

Figuras Medir(const fs::path& archivo, int repeticiones) {
    Figuras f;
    QImage imagen(1200, 500, QImage::Format_ARGB32_Premultiplied);
    varn::TGraficoSeries grafico;
    // The chart's own widget, found by name: the harness does not depend on
    // its class.
    QWidget& vista = *grafico.findChild<QWidget*>(QStringLiteral("vistaGrafico"));
    vista.resize(1200, 500);

    // Open: read the file, plot it and paint it once.
    const double t0 = Milisegundos();
    const auto serie = varn::TSeriesDeDatos::CreateFromArchivo(varn::TextoDeRuta(archivo));
    grafico.Mostrar(*serie, {}, {});
    Pintar(vista, imagen);
    f.abrir = Milisegundos() - t0;

    std::vector<double> zoom, tamano;
    for (int r = 0; r < repeticiones; ++r) {
        const double a = Milisegundos();
        if (r % 2 == 0) {
            grafico.Acercar();
        } else {
            grafico.Alejar();
        }
        Pintar(vista, imagen);
        zoom.push_back(Milisegundos() - a);
    }
    grafico.RestablecerZoom();
    for (int r = 0; r < repeticiones; ++r) {
        const double a = Milisegundos();
        if (r % 2 == 0) {
            vista.resize(1180, 490);
        } else {
            vista.resize(1200, 500);
        }
        Pintar(vista, imagen);
        tamano.push_back(Milisegundos() - a);
    }
    f.zoom = Mediana(zoom);
    f.redimensionar = Mediana(tamano);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeticiones = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;

    HomeTemporal home{fs::temp_directory_path() /
                      ("varn_bench_grafico_" + std::to_string(std::rand()))};
    fs::create_directories(home.ruta);
    const Caso casos[] = {
        {"semana_10min", 7 * 144, 10}, {"anio_10min", 365 * 144, 10}, {"anio_1min", 365 * 1440, 1}};
    std::vector<Figuras> figuras;
    for (const Caso& c : casos) {
        const fs::path archivo = home.ruta / (std::string(c.nombre) + ".sas");
        EscribirSerie(archivo, c.puntos, c.minutos);
        const Figuras f = Medir(archivo, repeticiones);
        std::printf(
            "%s: 4 series x %d puntos; abrir y mostrar %.1f ms; repintar tras zoom %.2f ms, "
            "tras cambio de tamaño %.2f ms (medianas de %d)\n",
            c.nombre, c.puntos, f.abrir, f.zoom, f.redimensionar, repeticiones);
        std::fflush(stdout);
        figuras.push_back(f);
    }
    std::printf("ratio=%.2f\n", figuras[2].zoom / std::max(figuras[0].zoom, 1e-3));
    return 0;
}
