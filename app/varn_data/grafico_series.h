// The chart page ("Gráfico"): the series of a series file plotted against
// time, and beside it the data-quality summary of each measure.
//
//   grafico->Mostrar(*serie, esAngulo, calidad, "10: Parque Norte");   // after a job
//
// The chart is painted with QPainter from a plan worked out without widgets
// (series/plan_grafico.h): for each pixel column of the plot area, the
// minimum, maximum, first and last value of the steps in it, so a repaint
// costs the chart's width, not the series' length. Its title names the
// plant, the step and the interval in view. The time axis spans the data and
// has ticks at round instants (hours, 6 hours, days, weeks, months...), with
// the year in the labels. Value axes are titled with the units written in
// the series names ("(MW)"); a unit whose values would be squeezed into a
// tenth of the shared axis gets a second axis at the right, and measures in
// degrees their own 0-360 axis. Any view has ticks at round values and round
// instants. Steps holding the marks -555555 (invalid), -222222 and -121111
// (no data) or -111111 (no measure) are gaps in the line. The list of series
// beside the chart is its legend: each name whole, with its colour and axis;
// ticking or unticking an item (mouse, or Space from the keyboard) shows or
// hides its series, and its context menu (right button, or the Menu key)
// says whether the series is in degrees. Dragging a rectangle zooms in; the
// buttons and the keys of QKeySequence::ZoomIn and ZoomOut zoom in and out,
// never beyond the data's range; when zoomed, dragging with Shift or the
// middle button, or Shift with the arrow keys, pans. Hovering over a line,
// or the arrow keys on the chart, read out the series, time and value of a
// sample. "Guardar imagen…" writes the chart in view as PNG at a size of its
// own. Used on the window's thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "series/generador_series.h"
#include "series/plan_grafico.h"
#include "support/xmatdefs.h"

class QAction;
class QLabel;
class QListWidget;
class QPainter;
class QPushButton;
class QTableWidget;

namespace varn {

class TSeriesDeDatos;

class TGraficoSeries : public QWidget {
    Q_OBJECT

  public:
    explicit TGraficoSeries(QWidget* parent = nullptr);
    ~TGraficoSeries() override;

    // Plots the current chronicle of `serie`. esAngulo[j] marks series j as
    // degrees; without an entry a series is in degrees when its name says so
    // (units "(°)", or a direction: "Dir_viento"). `calidad` fills the
    // summary table, the holes of each measure read from the store included;
    // when it is empty the table shows the step counts of the plotted data
    // (without days or holes). `central` is the plant's list item ("10:
    // Parque Norte") for the title; when empty the title names the file.
    void Mostrar(const TSeriesDeDatos& serie, const TDAOfBoolean& esAngulo,
                 const std::vector<TCalidadMedida>& calidad, const QString& central = {});
    // Clears the chart and shows the text in its place.
    void MostrarError(const QString& texto);
    // Back to the whole file.
    void RestablecerZoom();
    // Zooms the time axis in or out by 2 around the centre; out never goes
    // beyond the data.
    void Acercar();
    void Alejar();
    // Shows the view given, kept within the data.
    void FijarVista(const TVistaGrafico& vista);
    // Moves the view by a fraction of its width (dx) and height (dy).
    void Desplazar(double dx, double dy);
    // Puts series j on the degrees axis or takes it off.
    void FijarAngulo(size_t j, bool angulo);
    // Asks for a file name and writes the chart as PNG; an error box when it
    // cannot be written. Returns true when the picture was written.
    bool GuardarImagen();
    // The chart in view painted at `tamano` with its legend below, as saved.
    QImage Imagen(QSize tamano) const;
    // The read-out of the sample nearest to a point of the chart (in its
    // pixels), also shown under the chart: "<series> · <time> · <value>
    // <units>"; empty when no visible line passes near the point.
    QString LeerEn(const QPoint& posicion);

    // One plotted series.
    struct Curva {
        QString nombre;
        QString unidad;
        QColor color;
        bool angulo = false;
        int eje = 0;  // 0 the main value axis, 1 the second one, 2 degrees
        bool visible = true;
        int puntos = 0;  // steps with a value
    };
    const std::vector<Curva>& curvas() const { return curvas_; }
    const TDatosGrafico& datos() const { return datos_; }
    const TVistaGrafico& vistaActual() const { return vista_; }
    TVistaGrafico vistaCompleta() const { return VistaCompleta(datos_); }
    // The plan of the chart on screen, and its plot area in the chart's pixels.
    const TPlanGrafico& plan() const { return plan_; }
    QRectF areaDatos() const { return area_; }
    // The title, its two lines joined by a line break.
    QString titulo() const;

    QLabel* lArchivo;
    QLabel* lLectura;          // the read-out of the sample under the pointer
    QWidget* vista;            // the chart itself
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
    // Where a chart of some size puts its parts.
    struct Disposicion {
        QRectF area;                        // the plot area
        double xEjeDerecho[3] = {0, 0, 0};  // left edge of each right-hand axis
        double altoLeyenda = 0;
    };

    void Limpiar();
    void LlenarTabla(const std::vector<TCalidadMedida>& calidad, bool conDias);
    void FijarVisible(size_t indice, bool visible);
    void ActualizarEjes();  // the list's texts and the curves' axes after a change
    void Replanificar();    // the plan for the chart's present size and view
    // Lays out and plans a chart of `tamano` logical pixels (columns in
    // device pixels: `escala` of them per logical pixel).
    TPlanGrafico Planificar(QSizeF tamano, double escala, bool conLeyenda, Disposicion& d) const;
    void Pintar(QPainter& pintor, QSizeF tamano, const TPlanGrafico& plan, const Disposicion& d,
                double escala, bool conLeyenda, bool conFoco) const;
    void PintarLienzo();
    QString Lectura(size_t curva, int32_t paso) const;
    void MostrarLectura(size_t curva, int32_t paso);
    // Moves the keyboard's read-out by `paso` steps, or to another series.
    void MoverLectura(int paso, int serie);
    void ActualizarAccesible();
    QString TextoDeVista() const;

    friend class TLienzoGrafico;

    QWidget* lado_;  // the list and the table
    TDatosGrafico datos_;
    TVistaGrafico vista_;
    TPlanGrafico plan_;
    Disposicion disposicion_;
    QRectF area_;
    bool planVigente_ = false;
    std::vector<Curva> curvas_;
    std::string archivo_;
    QString cabeza_;  // the title's first line
    QString paso_;    // "paso de 10 minutos"
    QString intervaloCompleto_;
    bool conDatos_ = false;
    bool hayLectura_ = false;
    size_t curvaLectura_ = 0;
    int32_t pasoLectura_ = 0;
    // A drag on the chart: a rectangle to zoom into, or a pan.
    bool arrastrando_ = false, moviendo_ = false;
    QPointF inicioArrastre_, finArrastre_;
    TVistaGrafico vistaAlArrastrar_;
};

}  // namespace varn
