// The chart page ("Gráfico"): the series of a series file plotted against
// time, and beside it the data-quality summary of each measure.
//
//   grafico->Mostrar(*serie, esAngulo, calidad);   // after a job
//
// One line per series (the deviation column "Var(vel)" included); measures
// in degrees on their own 0-360 axis at the right. Steps holding the marks
// -555555 (invalid), -222222 and -121111 (no data) or -111111 (no measure)
// are gaps in the line: a series is drawn as one piece per run of values,
// all pieces sharing one colour. The list of series beside the chart is its
// legend: each name whole, with its colour and axis; ticking or unticking an
// item (mouse, or Space from the keyboard) shows or hides its series; dragging a rectangle zooms
// in, and the buttons zoom in, out and back to the whole file (also from the keyboard). Used on the
// window's thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "series/generador_series.h"
#include "support/xmatdefs.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QListWidget;
class QPushButton;
class QTableWidget;
class QValueAxis;

namespace varn {

class TSeriesDeDatos;

class TGraficoSeries : public QWidget {
    Q_OBJECT

  public:
    explicit TGraficoSeries(QWidget* parent = nullptr);

    // Plots the current chronicle of `serie`. esAngulo[j] marks series j as
    // degrees; without an entry a series is in degrees when its name ends in
    // "(°)". `calidad` fills the summary table; when it is empty the table
    // shows the step counts of the plotted data (without days).
    void Mostrar(const TSeriesDeDatos& serie, const TDAOfBoolean& esAngulo,
                 const std::vector<TCalidadMedida>& calidad);
    // Clears the chart and shows the text in its place.
    void MostrarError(const QString& texto);
    // Back to the whole file.
    void RestablecerZoom();

    // One plotted series: its pieces between gaps, and its axis.
    struct Curva {
        QString nombre;
        bool angulo = false;
        std::vector<QLineSeries*> tramos;
        int puntos = 0;  // points over every piece
    };
    const std::vector<Curva>& curvas() const { return curvas_; }

    QLabel* lArchivo;
    QChartView* vista;
    QListWidget* listaSeries;  // one checkable item per series: shown or hidden
    QPushButton* bAcercar;
    QPushButton* bAlejar;
    QPushButton* bRestablecer;
    QTableWidget* tablaCalidad;

  private:
    void Limpiar();
    void LlenarTabla(const std::vector<TCalidadMedida>& calidad, bool conDias);
    void FijarVisible(size_t indice, bool visible);

    QChart* grafico_;
    QWidget* lado_;  // the list and the table
    QValueAxis* ejeGrados_ = nullptr;
    std::vector<Curva> curvas_;
};

}  // namespace varn
