// What a chart of series draws, worked out without any widget: for a plot
// area of W x H pixels, a visible time range and the visible series, the
// axes (ticks at round instants and round values, their labels and titles)
// and, for each series and each pixel column, the envelope of the steps that
// fall in it. A painter then only draws what the plan says, so a repaint
// costs the width of the chart, not the length of its series.
//
//   TDatosGrafico datos = PrepararGrafico(nombres, valores, esAngulo, t0, dt);  // once per file
//   TVistaGrafico vista = VistaCompleta(datos);  // the whole file
//   TPlanGrafico plan = PlanDeGrafico(datos, vista, {900, 380, 70, 16});
//   for (const TColumnaSerie& c : plan.trazos[0].columnas) { ... }
//
// Each series keeps a summary tree (the minimum and maximum of every block of
// 2, 4, 8... steps) and its runs of values between marks, built once; a plan
// then asks each column's range in O(log n) steps, so zooming or resizing
// never walks the series again. Pure; safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "series/escalas_grafico.h"
#include "series/tramos_serie.h"
#include "support/matreal.h"

namespace varn {

// The minimum and maximum of the values of a series over any range of its
// steps, marks and values that are not finite left out.
class TResumenSerie {
  public:
    TResumenSerie() = default;
    explicit TResumenSerie(const std::vector<double>& valores, bool angulo);

    int32_t n() const { return static_cast<int32_t>(valores_.size()); }
    double valor(int32_t i) const { return valores_[static_cast<size_t>(i)]; }
    // The runs of values, 0-based step indices, both ends included.
    const std::vector<TTramo>& tramos() const { return tramos_; }
    // Minimum and maximum over steps a..b-1 (0-based); false when none of
    // them holds a value.
    bool Extremos(int32_t a, int32_t b, double& minimo, double& maximo) const;
    // The first step at or after i holding a value (n() when none), and the
    // last one at or before i (-1 when none).
    int32_t PrimeroDesde(int32_t i) const;
    int32_t UltimoHasta(int32_t i) const;
    // Whether steps i and j (i < j, both with a value) lie in one run.
    bool MismoTramo(int32_t i, int32_t j) const;

  private:
    // The run holding step i, or the first one after it (tramos_.size()).
    size_t TramoDesde(int32_t i) const;

    std::vector<double> valores_;
    std::vector<TTramo> tramos_;
    // niveles_[k] holds the minimum and maximum of each block of 2^(k+1)
    // steps, interleaved; an empty block is +inf, -inf.
    std::vector<std::vector<double>> niveles_;
};

// One series as the chart knows it.
struct TSerieGrafico {
    std::string nombre;
    std::string unidad;  // from the name; the deviation column takes the first measure's
    bool angulo = false;
    int eje = 0;  // 0 the main value axis, 1 the second one, 2 degrees
    bool visible = true;
    bool conValores = false;        // some step holds a value
    double minimo = 0, maximo = 0;  // over its values, when conValores
    TResumenSerie resumen;
};

// The prepared data of a chart: built once per file.
struct TDatosGrafico {
    double primeraMuestra = 0;  // date-time of step 0 (days since 1899-12-30)
    double dt = 0;              // days between steps
    int32_t nPuntos = 0;
    std::vector<TSerieGrafico> series;
    // The whole range of each value axis (round ends), and whether it is used.
    double desdeEje[3] = {0, 0, 0};
    double hastaEje[3] = {1, 1, 360};
    bool hayEje[3] = {false, false, false};
    std::string tituloEje[3];

    double Instante(int32_t i) const { return primeraMuestra + i * dt; }
};

// Whether a column holds angles by its name alone: its units are "°" (or
// "grados", "deg"), or its name speaks of a direction ("Dir_viento",
// "Dirección del viento", "Rumbo", "Azimut").
bool EsNombreDeAngulo(std::string_view nombre);

// Builds the chart's data: series j from valores[j] (steps from 0), in
// degrees when angulo[j] (a missing entry: by EsNombreDeAngulo). Units go
// to the main axis, a second axis for a unit of another order (EjesDeUnidades)
// and degrees to their own axis of 0..360. Value axes span their data with a
// margin of 5% and round ends, never below zero for data that is never
// negative. Throws nothing.
TDatosGrafico PrepararGrafico(const std::vector<std::string>& nombres,
                              const std::vector<std::vector<double>>& valores,
                              const std::vector<bool>& angulo, double primeraMuestra, double dt);

// Sets series j in degrees or back, and assigns the axes again.
void FijarAngulo(TDatosGrafico& datos, size_t j, bool angulo);

// What is in view: a time range and the range of each value axis.
struct TVistaGrafico {
    double desde = 0, hasta = 1;
    double desdeEje[3] = {0, 0, 0};
    double hastaEje[3] = {1, 1, 360};
    bool operator==(const TVistaGrafico&) const = default;
};

// The whole file: the first to the last step (a lone step, an hour around it),
// each axis its whole range.
TVistaGrafico VistaCompleta(const TDatosGrafico& datos);

// Keeps a view within the whole one: a range wider than the whole becomes
// the whole, one past an end is moved back inside, keeping its width.
TVistaGrafico AcotarVista(const TDatosGrafico& datos, TVistaGrafico vista);

// The ticks of a value axis over desde..hasta: the first step of 1, 2, 2.5,
// 5 x 10^k (for degrees 1, 2, 5, 10, 15, 30, 45, 90, 180) that gives at most
// maxIntervalos intervals, ticks at its whole multiples inside the range.
struct TMarcasValor {
    double paso = 1;
    std::vector<double> marcas;
    std::vector<std::string> etiquetas;  // with as many decimals as the step needs
};
TMarcasValor MarcasDeValor(double desde, double hasta, int maxIntervalos, bool grados);

// Widens desde..hasta to whole steps of its ticks (a range of one value
// gets a unit around it).
void RedondearRango(double& desde, double& hasta, int maxIntervalos);

// The room the plan has: the plot area in pixels, and the width and height
// of a tick label, so that labels never overlap.
struct TMedidasGrafico {
    int ancho = 0;
    int alto = 0;
    int anchoEtiqueta = 70;  // a time label, with its gap
    int altoEtiqueta = 16;   // a value label's line
};

// One pixel column of a series: the steps whose instants fall in it.
struct TColumnaSerie {
    bool conValor = false;  // some step of the column holds a value
    // The line comes into this column from the previous column with a value:
    // no mark lies between that one's last value and this one's first.
    bool unidaAnterior = false;
    double minimo = 0, maximo = 0, primero = 0, ultimo = 0;
};

struct TTrazoSerie {
    size_t serie = 0;
    int eje = 0;
    std::vector<TColumnaSerie> columnas;  // empty for a hidden series
    // A run of values that crosses the left (right) edge of the view: the
    // line enters (leaves) at the edge with this value, read on the line
    // between the steps either side of it.
    bool conAntes = false, conDespues = false;
    double valorAntes = 0, valorDespues = 0;
};

struct TEjePlan {
    bool existe = false;
    std::string titulo;
    double desde = 0, hasta = 1;
    TMarcasValor marcas;
};

struct TPlanGrafico {
    TMedidasGrafico medidas;
    TVistaGrafico vista;
    TMarcasTiempo tiempo;  // ticks inside the view
    std::vector<std::string> etiquetasTiempo;
    TEjePlan ejes[3];
    std::vector<TTrazoSerie> trazos;  // one per series, in order

    // Pixel positions inside the plot area (x from its left, y from its top).
    double XDeTiempo(double t) const;
    double TiempoDeX(double x) const;
    double YDeValor(int eje, double v) const;
    double ValorDeY(int eje, double y) const;
};

// The plan of the view over a plot area; soloEjes leaves out the series'
// columns (a first plan that only sizes the axes' labels).
TPlanGrafico PlanDeGrafico(const TDatosGrafico& datos, const TVistaGrafico& vista,
                           const TMedidasGrafico& medidas, bool soloEjes = false);

}  // namespace varn
