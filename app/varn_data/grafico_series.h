// The chart page ("Gráfico"): the series of a series file plotted against
// time, and beside it the data-quality summary of each measure.
//
//   grafico->Mostrar(*serie, esAngulo, calidad, "10: Parque Norte");   // after a job
//
// Its title names the plant, the step and the interval. One line per series
// (the deviation column "Var(vel)" included). The time axis has ticks at
// round instants (hours, 6 hours, days, weeks, months...) over a range
// widened to whole steps, with the year in the labels. Value axes are titled
// with the units written in the series names ("(MW)"); a unit whose values
// would be squeezed into a tenth of the shared axis gets a second axis at the
// right, and measures in degrees their own 0-360 axis. Steps holding the
// marks -555555 (invalid), -222222 and -121111 (no data) or -111111 (no
// measure) are gaps in the line: a series is drawn as one piece per run of
// values, all pieces sharing one colour. The list of series beside the chart
// is its legend: each name whole, with its colour and axis; ticking or
// unticking an item (mouse, or Space from the keyboard) shows or hides its
// series. Dragging a rectangle zooms in; the buttons and the keys of
// QKeySequence::ZoomIn and ZoomOut zoom in and out, never beyond the data's
// range. Hovering over a line, or the arrow keys on the chart, read out the
// series, time and value of a sample. "Guardar imagen…" writes the chart as
// PNG. Used on the window's thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "series/generador_series.h"
#include "support/xmatdefs.h"

class QAction;
class QCategoryAxis;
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

// The plant a series file of the window is named after: the digits of
// "c<id>_..." at the start of its file name ("/datos/c10_horaria.sas" gives
// 10); -1 for any other name.
int32_t IdCentralDeArchivo(const std::string& archivo);

class TGraficoSeries : public QWidget {
    Q_OBJECT

  public:
    explicit TGraficoSeries(QWidget* parent = nullptr);
    ~TGraficoSeries() override;

    // Plots the current chronicle of `serie`. esAngulo[j] marks series j as
    // degrees; without an entry a series is in degrees when its name ends in
    // "(°)". `calidad` fills the summary table; when it is empty the table
    // shows the step counts of the plotted data (without days). `central` is
    // the plant's list item ("10: Parque Norte") for the title; when empty
    // the title names the file.
    void Mostrar(const TSeriesDeDatos& serie, const TDAOfBoolean& esAngulo,
                 const std::vector<TCalidadMedida>& calidad, const QString& central = {});
    // Clears the chart and shows the text in its place.
    void MostrarError(const QString& texto);
    // Back to the whole file.
    void RestablecerZoom();
    // Zooms in or out around the centre; out never goes beyond the data.
    void Acercar();
    void Alejar();
    // Asks for a file name and writes the chart there as PNG; an error box
    // when it cannot be written. Returns true when the picture was written.
    bool GuardarImagen();
    // The read-out of the sample nearest to a point of the chart view's
    // viewport (in pixels), also shown under the chart: "<series> · <time> ·
    // <value> <units>"; empty when no visible line passes near the point.
    QString LeerEn(const QPoint& posicion);

    // One plotted series: its pieces between gaps, its axis, and its samples
    // with a value (x as date-times, in order).
    struct Curva {
        QString nombre;
        QString unidad;
        bool angulo = false;
        int eje = 0;  // 0 the main value axis, 1 the second one, 2 degrees
        std::vector<QLineSeries*> tramos;
        std::vector<double> x, y;
        int puntos = 0;  // points over every piece
    };
    const std::vector<Curva>& curvas() const { return curvas_; }
    // The axes in use: time, main values, second values and degrees (the
    // last two may be null).
    QCategoryAxis* ejeTiempo() const { return ejeTiempo_; }
    QValueAxis* ejeValores() const { return ejeValores_; }
    QValueAxis* ejeSegundo() const { return ejeSegundo_; }
    QValueAxis* ejeGrados() const { return ejeGrados_; }
    QChart* grafico() const { return grafico_; }

    QLabel* lArchivo;
    QLabel* lLectura;  // the read-out of the sample under the pointer
    QChartView* vista;
    QListWidget* listaSeries;  // one checkable item per series: shown or hidden
    QPushButton* bAcercar;
    QPushButton* bAlejar;
    QPushButton* bRestablecer;
    QPushButton* bGuardarImagen;
    QTableWidget* tablaCalidad;
    QAction* aAcercar;  // QKeySequence::ZoomIn
    QAction* aAlejar;   // QKeySequence::ZoomOut

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    // A value axis and the range it shows when the whole file is in view.
    struct Tope {
        QValueAxis* eje;
        double minimo, maximo;
    };

    void Limpiar();
    void LlenarTabla(const std::vector<TCalidadMedida>& calidad, bool conDias);
    void FijarVisible(size_t indice, bool visible);
    // Puts ticks at round instants inside the time axis's present range.
    void MarcarTiempo();
    // Keeps an axis within the range of its data.
    void Acotar(const Tope& tope);
    int MaxIntervalos() const;
    QString Lectura(size_t curva, size_t indice) const;
    void MostrarLectura(size_t curva, size_t indice);
    // Moves the keyboard's read-out by `paso` samples, or to another series.
    void MoverLectura(int paso, int serie);

    QChart* grafico_;
    QWidget* lado_;  // the list and the table
    QCategoryAxis* ejeTiempo_ = nullptr;
    QValueAxis* ejeValores_ = nullptr;
    QValueAxis* ejeSegundo_ = nullptr;
    QValueAxis* ejeGrados_ = nullptr;
    std::vector<Tope> topes_;  // every axis, the time axis first
    std::vector<Curva> curvas_;
    std::string archivo_;
    bool ajustando_ = false;  // an axis is being set by this widget
    size_t curvaLectura_ = 0, indiceLectura_ = 0;
};

}  // namespace varn
