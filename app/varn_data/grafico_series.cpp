/*
 * Implements a chart page for the series of one data file: a painted plot, a list to show or hide
 * each series and put it on the degrees axis, a per-measure quality table, zoom buttons, a
 * read-out and PNG export. Mostrar starts from Limpiar, turns the file into datos_, sets the full
 * view and fills the list and table; later changes go through FijarVista, FijarVisible or
 * FijarAngulo, which mark the plan stale and ask for a repaint. Planificar lays out margins and
 * axes and builds a TPlanGrafico for a size and pixel scale, and Pintar draws from such a plan, so
 * the screen (plan cached by Replanificar) and the fixed-size saved picture share one drawer.
 * Mouse and keys on the canvas arrive through eventFilter, which drives drag-zoom, panning and the
 * read-out.
 */
#include "grafico_series.h"

#include <QAccessible>
#include <QAction>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "controles.h"
#include "presentador_mensajes.h"
#include "series/escalas_grafico.h"
#include "series/formato_series.h"
#include "series/resumen_calidad.h"
#include "series/series_datos.h"
#include "support/fechas.h"
#include "support/plataforma.h"

namespace varn {

// The chart's own widget: it paints the plan and hands its events to the page.
class TLienzoGrafico : public QWidget {
  public:
    // The canvas keeps a plain pointer to its page, which is also its Qt parent and so outlives
    // it.
    explicit TLienzoGrafico(TGraficoSeries* pagina) : QWidget(pagina), pagina_(pagina) {
        // Opaque: Pintar fills the whole widget white first, so Qt need not clear it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override { pagina_->PintarLienzo(); }
    // A resize only marks the plan stale; Replanificar rebuilds it at the next paint or read-out.
    void resizeEvent(QResizeEvent*) override { pagina_->planVigente_ = false; }

  private:
    TGraficoSeries* pagina_;
};

namespace {

// One colour per series, distinct and readable on a white ground.
QColor ColorDeSerie(size_t j) {
    // Eight colours, reused in turn: series 8 takes series 0's colour.
    static const QColor colores[] = {QColor(0x1F, 0x77, 0xB4), QColor(0xD6, 0x27, 0x28),
                                     QColor(0x2C, 0xA0, 0x2C), QColor(0x55, 0x55, 0x55),
                                     QColor(0x94, 0x67, 0xBD), QColor(0xC8, 0x5A, 0x00),
                                     QColor(0x8C, 0x56, 0x4B), QColor(0x10, 0x8A, 0x96)};
    return colores[j % std::size(colores)];
}

QString Numero(int64_t n) { return QString::number(n); }

// The size of a saved picture, in pixels.
constexpr QSize kImagen(1200, 720);

// The sampling step in words: "10 minutos", "1 hora".
QString TextoPaso(double periodoHoras) {
    // Rounded to whole minutes, then whole days win over whole hours: 24 h is 1440 min, "1 día";
    // 1.5 h is 90 min, "90 minutos"; zero or negative steps also fall through to minutes.
    const long long minutos = std::llround(periodoHoras * 60);
    if (minutos > 0 && minutos % 1440 == 0) {
        const long long dias = minutos / 1440;
        return QStringLiteral("%1 %2").arg(dias).arg(dias == 1 ? "día" : "días");
    }
    if (minutos > 0 && minutos % 60 == 0) {
        const long long horas = minutos / 60;
        return QStringLiteral("%1 %2").arg(horas).arg(horas == 1 ? "hora" : "horas");
    }
    return QStringLiteral("%1 minutos").arg(minutos);
}

bool EsMedianoche(double t) {
    const PartesFechaHora p = DescomponerFechaHora(t);
    return p.hora == 0 && p.minuto == 0 && p.segundo == 0;
}

// The interval of the samples: whole days when the file starts and ends at
// midnight ("del 01/03/2024 al 07/03/2024"), else its first and last samples.
QString TextoIntervalo(const TSeriesDeDatos& s) {
    // No samples gives a fixed phrase instead of dates.
    if (s.NPuntos() <= 0) return QStringLiteral("sin muestras");
    const double primera = s.PrimeraMuestra();
    // ultima is the last sample's instant; fin is one step past it, the end of the time the
    // samples cover, so a day of 144 ten-minute samples from midnight has fin at the next
    // midnight.
    const double ultima = primera + (s.NPuntos() - 1) * s.DtEntreMuestras();
    const double fin = primera + s.NPuntos() * s.DtEntreMuestras();
    if (EsMedianoche(primera) && EsMedianoche(fin)) {
        const QString desde = Texto(TextoFechaHora(primera, true));
        // fin itself is the next day's midnight; rounded first so floating error cannot move it,
        // then one unit back lands on the last day sampled.
        const QString hasta = Texto(TextoFechaHora(std::round(fin) - 1, true));
        // A single whole day is named once.
        if (desde == hasta) return QStringLiteral("el día ") + desde;
        return QStringLiteral("del %1 al %2").arg(desde, hasta);
    }
    return QStringLiteral("del %1 al %2")
        .arg(Texto(TextoFechaHora(primera)), Texto(TextoFechaHora(ultima)));
}

// Bounds of the panel beside the chart, in pixels.
constexpr int kAnchoLadoMinimo = 260;
// Limits for the side panel's width, applied in LlenarTabla.
constexpr int kAnchoLadoMaximo = 520;
// The quality table's column of holes.
constexpr int kColumnaHuecos = 6;

// The list's mark for a series: a short thick line in its colour, as drawn.
QIcon Muestra(const QColor& color) {
    // A 16 x 16 transparent icon with a 14 x 4 bar across its middle.
    QPixmap lienzo(16, 16);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintor.fillRect(QRect(1, 6, 14, 4), color);
    return QIcon(lienzo);
}

// Axis 0 is the left value axis, 1 the second value axis and 2 the degrees axis, both on the
// right; the same numbers index plan.ejes and the view's desdeEje and hastaEje.
QString TextoDeEje(int eje) {
    return eje == 2   ? QStringLiteral("eje de grados, a la derecha")
           : eje == 1 ? QStringLiteral("segundo eje de valores, a la derecha")
                      : QStringLiteral("eje de valores, a la izquierda");
}

// A value as the read-out and the description write it.
QString TextoValor(double v) { return QString::number(v, 'g', 6); }

constexpr double kSeparacion = 6;  // between a label and its axis, in pixels

}  // namespace

TGraficoSeries::TGraficoSeries(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ts_grafico"));

    // The canvas's events reach this page's eventFilter, installed here and removed in the
    // destructor.
    vista = new TLienzoGrafico(this);
    vista->setObjectName(QStringLiteral("vistaGrafico"));
    vista->setFocusPolicy(Qt::StrongFocus);
    // Tracking sends MouseMove with no button held, which drives the hover read-out.
    vista->setMouseTracking(true);
    vista->setMinimumSize(360, 240);
    vista->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    vista->setAccessibleName(QStringLiteral("Gráfico de las series"));
    vista->installEventFilter(this);

    lArchivo = Etiqueta("lArchivo", QStringLiteral("Ninguna serie a la vista."), this);
    lArchivo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lArchivo->setWordWrap(true);
    lLectura = Etiqueta("lLectura", QString(), this);
    lLectura->setAccessibleName(QStringLiteral("Lectura del gráfico"));
    lLectura->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Strong focus lets keyboard users tab to the read-out and read it.
    lLectura->setFocusPolicy(Qt::StrongFocus);
    bAcercar = Boton("bAcercar", QStringLiteral("Acercar"), this);
    bAlejar = Boton("bAlejar", QStringLiteral("Alejar"), this);
    bRestablecer = Boton("bRestablecer", QStringLiteral("Restablecer zoom"), this);
    bGuardarImagen = Boton("bGuardarImagen", QStringLiteral("Guardar imagen…"), this);
    bGuardarImagen->setToolTip(QStringLiteral("Guarda el gráfico a la vista como imagen PNG"));
    // Enabled by Mostrar only when it loads at least one series.
    bGuardarImagen->setEnabled(false);

    // The zoom keys of the platform (Ctrl++ and Ctrl+- here) anywhere in the page.
    aAcercar = new QAction(QStringLiteral("Acercar"), this);
    aAcercar->setObjectName(QStringLiteral("aAcercar"));
    aAcercar->setShortcut(QKeySequence::ZoomIn);
    // The shortcuts fire while focus is anywhere inside this page, not elsewhere in the window.
    aAcercar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    aAlejar = new QAction(QStringLiteral("Alejar"), this);
    aAlejar->setObjectName(QStringLiteral("aAlejar"));
    aAlejar->setShortcut(QKeySequence::ZoomOut);
    aAlejar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(aAcercar);
    addAction(aAlejar);
    bAcercar->setToolTip(QStringLiteral("Acercar (%1)")
                             .arg(aAcercar->shortcut().toString(QKeySequence::NativeText)));
    bAlejar->setToolTip(QStringLiteral("Alejar hasta el archivo entero (%1)")
                            .arg(aAlejar->shortcut().toString(QKeySequence::NativeText)));

    auto* lSeries = Etiqueta("lSeries", QStringLiteral("Series a la vista:"), this);
    listaSeries = new QListWidget(this);
    listaSeries->setObjectName(QStringLiteral("listaSeries"));
    // A custom menu offers the degrees option for the item under the pointer.
    listaSeries->setContextMenuPolicy(Qt::CustomContextMenu);
    lSeries->setBuddy(listaSeries);
    listaSeries->setAccessibleName(lSeries->text());
    listaSeries->setToolTip(
        QStringLiteral("Marque las series a la vista; el menú contextual dice si una serie "
                       "está en grados"));
    auto* lCalidad = Etiqueta("lCalidad", QStringLiteral("Calidad de los datos:"), this);
    // Seven columns: name, three sample counts, two day counts and the holes (kColumnaHuecos).
    tablaCalidad = new QTableWidget(0, 7, this);
    tablaCalidad->setObjectName(QStringLiteral("tablaCalidad"));
    tablaCalidad->setHorizontalHeaderLabels(
        {QStringLiteral("Medida"), QStringLiteral("Con\nvalor"), QStringLiteral("Inválidos"),
         QStringLiteral("Sin\ndatos"), QStringLiteral("Días\nbajados"),
         QStringLiteral("Días\nal día"), QStringLiteral("Huecos")});
    // A job checks the day before its interval too (the value held at its
    // first instant may come from there) and "GENERAR SERIES" also the day
    // after: the day columns count those days with the interval's.
    tablaCalidad->horizontalHeaderItem(4)->setToolTip(
        QStringLiteral("Días del almacén bajados del servicio de archivo para esta medida. "
                       "Cuentan también los días vecinos que el trabajo revisa: el anterior al "
                       "intervalo y, en GENERAR SERIES, el siguiente."));
    // Same reading as the previous column's tooltip, for the days already up to date.
    tablaCalidad->horizontalHeaderItem(5)->setToolTip(
        QStringLiteral("Días del almacén que ya estaban al día y no se bajaron. Cuentan también "
                       "los días vecinos que el trabajo revisa: el anterior al intervalo y, en "
                       "GENERAR SERIES, el siguiente."));
    tablaCalidad->horizontalHeaderItem(kColumnaHuecos)
        ->setToolTip(QStringLiteral(
            "Días con hueco (que el índice del archivo no lista, sin muestras, solo con "
            "muestras inválidas o que no se pudieron bajar), contando el anterior al "
            "intervalo, y debajo el mayor tiempo que la serie llevó un valor sin muestra nueva. "
            "La ayuda de cada celda da los días y la muestra; en negrita, una medida con "
            "avisos."));
    // The table only shows figures; no cell is editable.
    tablaCalidad->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control (arrows move among its cells).
    tablaCalidad->setTabKeyNavigation(false);
    tablaCalidad->setWordWrap(false);
    // Names too wide are shortened in the middle; LlenarTabla puts the whole name in the cell's
    // tooltip.
    tablaCalidad->setTextElideMode(Qt::ElideMiddle);
    tablaCalidad->verticalHeader()->setVisible(false);
    QHeaderView* cabecera = tablaCalidad->horizontalHeader();
    // The numbers as wide as their contents, the names taking the rest (the
    // panel widens to fit them: see LlenarTabla).
    cabecera->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the all-columns mode, so it overrides it for the name column.
    cabecera->setSectionResizeMode(0, QHeaderView::Stretch);
    lCalidad->setBuddy(tablaCalidad);
    tablaCalidad->setAccessibleName(lCalidad->text());

    lado_ = new QWidget(this);
    auto* columna = new QVBoxLayout(lado_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(lSeries);
    columna->addWidget(listaSeries, 1);
    columna->addWidget(lCalidad);
    columna->addWidget(tablaCalidad, 2);
    auto* division = new QSplitter(Qt::Horizontal, this);
    division->setObjectName(QStringLiteral("divisionGrafico"));
    division->addWidget(vista);
    division->addWidget(lado_);
    // Extra width goes to the chart and the side panel keeps its own; neither pane can be dragged
    // to nothing.
    division->setStretchFactor(0, 1);
    division->setStretchFactor(1, 0);
    division->setChildrenCollapsible(false);
    lado_->setMinimumWidth(kAnchoLadoMinimo);
    // Starting widths only; the splitter and LlenarTabla's minimum width adjust them later.
    division->setSizes({620, 400});

    auto* textos = new QVBoxLayout;
    textos->addWidget(lLectura);
    textos->addWidget(lArchivo);
    auto* botones = new QHBoxLayout;
    botones->addLayout(textos, 1);
    botones->addWidget(bAcercar);
    botones->addWidget(bAlejar);
    botones->addWidget(bRestablecer);
    botones->addWidget(bGuardarImagen);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(division, 1);
    todo->addLayout(botones);

    // Tab runs from the chart through the side panel, the read-out and the buttons in screen
    // order.
    setTabOrder(vista, listaSeries);
    setTabOrder(listaSeries, tablaCalidad);
    setTabOrder(tablaCalidad, lLectura);
    setTabOrder(lLectura, bAcercar);
    setTabOrder(bAcercar, bAlejar);
    setTabOrder(bAlejar, bRestablecer);
    setTabOrder(bRestablecer, bGuardarImagen);

    connect(bAcercar, &QPushButton::clicked, this, &TGraficoSeries::Acercar);
    connect(bAlejar, &QPushButton::clicked, this, &TGraficoSeries::Alejar);
    connect(aAcercar, &QAction::triggered, this, &TGraficoSeries::Acercar);
    connect(aAlejar, &QAction::triggered, this, &TGraficoSeries::Alejar);
    connect(bRestablecer, &QPushButton::clicked, this, &TGraficoSeries::RestablecerZoom);
    connect(bGuardarImagen, &QPushButton::clicked, this, &TGraficoSeries::GuardarImagen);
    // Mostrar and ActualizarEjes block the list's signals while they touch items, so only the
    // user's ticks arrive here.
    connect(listaSeries, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int j = listaSeries->row(item);
        if (j >= 0) FijarVisible(static_cast<size_t>(j), item->checkState() == Qt::Checked);
    });
    connect(listaSeries, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QListWidgetItem* item = listaSeries->itemAt(p);
        // A menu opened from the keyboard has no item under the point; the current item is used
        // instead.
        if (!item) item = listaSeries->currentItem();
        const int j = item ? listaSeries->row(item) : -1;
        // Ignores a request with no item or an index past the known curves.
        if (j < 0 || static_cast<size_t>(j) >= curvas_.size()) return;
        QMenu menu(listaSeries);
        QAction* grados = menu.addAction(QStringLiteral("En grados (eje de 0 a 360°)"));
        grados->setCheckable(true);
        // Ticked when the series is on the degrees axis now.
        grados->setChecked(curvas_[static_cast<size_t>(j)].angulo);
        const auto serie = static_cast<size_t>(j);
        // The index is captured by value; the menu is modal, so it is still valid when the action
        // fires.
        connect(grados, &QAction::triggered, this,
                [this, serie](bool marcado) { FijarAngulo(serie, marcado); });
        // Anchored at the item's centre rather than at p, so the menu opens in the same place from
        // the mouse and the keyboard.
        menu.exec(listaSeries->viewport()->mapToGlobal(listaSeries->visualItemRect(item).center()));
    });
}

// Removed here because Qt deletes the children only after this body runs, and events the canvas
// still sends then must not reach a page whose members are already gone.
TGraficoSeries::~TGraficoSeries() { vista->removeEventFilter(this); }

// Resets the data, view, plan, read-out, drag state, curves, list and table; Mostrar and
// MostrarError both start here so nothing of the previous file remains.
void TGraficoSeries::Limpiar() {
    datos_ = TDatosGrafico();
    vista_ = TVistaGrafico();
    plan_ = TPlanGrafico();
    planVigente_ = false;
    conDatos_ = false;
    hayLectura_ = false;
    arrastrando_ = moviendo_ = false;
    curvas_.clear();
    archivo_.clear();
    cabeza_.clear();
    lLectura->clear();
    bGuardarImagen->setEnabled(false);
    // Signals blocked while the list is emptied, so the itemChanged handler sees none of it.
    const QSignalBlocker bloqueo(listaSeries);
    listaSeries->clear();
    tablaCalidad->setRowCount(0);
    vista->update();
}

// Leaves the chart empty with the message in lArchivo; ActualizarAccesible then copies that
// message into the canvas's description.
void TGraficoSeries::MostrarError(const QString& texto) {
    Limpiar();
    lArchivo->setText(texto);
    ActualizarAccesible();
}

void TGraficoSeries::Mostrar(const TSeriesDeDatos& serie, const TDAOfBoolean& esAngulo,
                             const std::vector<TCalidadMedida>& calidad, const QString& central) {
    Limpiar();
    archivo_ = serie.Archivo();
    lArchivo->setText(Texto(serie.Archivo()));
    // The header reads "Central" and the plant's name when one is given, otherwise the file's name
    // alone.
    cabeza_ = central.isEmpty() ? Texto(TextoDeRuta(RutaDeTexto(serie.Archivo()).filename()))
                                : QStringLiteral("Central ") + central;
    paso_ = QStringLiteral("paso de ") + TextoPaso(serie.PeriodoHoras());
    intervaloCompleto_ = TextoIntervalo(serie);

    // Series j's steps, from 0; the plan keeps its own summary of them.
    const auto nSeries = static_cast<size_t>(serie.NSeries());
    std::vector<std::string> nombres;
    std::vector<std::vector<double>> valores(nSeries);
    std::vector<bool> angulos;
    std::vector<TCalidadMedida> cuentas;
    for (size_t j = 0; j < nSeries; ++j) {
        const TVectR& v = serie.Serie(static_cast<int32_t>(j));
        nombres.push_back(serie.Nombres()[j]);
        // A negative count is taken as no values.
        const auto n = static_cast<size_t>(std::max(v.n(), 0));
        valores[j].assign(v.datos() + 1, v.datos() + 1 + n);  // index 0 is unused
        // angulos stops at esAngulo's length, so later series get no entry at all.
        if (j < esAngulo.size()) angulos.push_back(esAngulo[j] != 0);
    }
    // A series without a word from the caller is an angle by its name.
    datos_ =
        PrepararGrafico(nombres, valores, angulos, serie.PrimeraMuestra(), serie.DtEntreMuestras());
    // A second pass, since the counts need the angle flag PrepararGrafico settled on for each
    // series.
    for (size_t j = 0; j < nSeries; ++j) {
        const TSerieGrafico& s = datos_.series[j];
        const TRecorridoSerie recorrido =
            RecorrerSerie(serie.Serie(static_cast<int32_t>(j)), s.angulo);
        TCalidadMedida cuenta;
        cuenta.nombre = nombres[j];
        cuenta.pasos = recorrido.cuenta;
        // The series named sas::kNombreDesvio is drawn but gets no row in the table built from
        // these counts.
        if (s.nombre != sas::kNombreDesvio) cuentas.push_back(cuenta);
        Curva curva;
        curva.nombre = Texto(s.nombre);
        curva.unidad = Texto(s.unidad);
        curva.color = ColorDeSerie(j);
        curva.puntos = static_cast<int>(recorrido.cuenta.conValor);
        curvas_.push_back(curva);

        auto* item = new QListWidgetItem(Muestra(curva.color), curva.nombre);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Every series starts visible and ticked.
        item->setCheckState(Qt::Checked);
        const QSignalBlocker bloqueo(listaSeries);
        listaSeries->addItem(item);
    }
    // True with at least one series, even if none has values; it gates drawing, export and mouse
    // and key input.
    conDatos_ = !curvas_.empty();
    vista_ = VistaCompleta(datos_);
    ActualizarEjes();

    bGuardarImagen->setEnabled(conDatos_);
    // Without quality figures from the caller, the table shows the counts made here, with the day
    // columns dashed and the holes column hidden.
    if (calidad.empty()) {
        LlenarTabla(cuentas, false);
    } else {
        LlenarTabla(calidad, true);
    }
    // The plan is marked stale after the view is set; the repaint rebuilds it.
    planVigente_ = false;
    vista->update();
    ActualizarAccesible();
}

// Copies each series' angle flag and axis from datos_ into curvas_ and names the axis in the list
// item's tooltip and accessible description. A degrees series with no unit gets "°"; FijarAngulo
// resets the unit before calling this, so a series leaving degrees gets its own back.
void TGraficoSeries::ActualizarEjes() {
    for (size_t j = 0; j < curvas_.size() && j < datos_.series.size(); ++j) {
        Curva& c = curvas_[j];
        c.angulo = datos_.series[j].angulo;
        c.eje = datos_.series[j].eje;
        if (c.angulo && c.unidad.isEmpty()) c.unidad = QStringLiteral("°");
        QListWidgetItem* item = listaSeries->item(static_cast<int>(j));
        if (!item) continue;
        const QString eje = TextoDeEje(c.eje);
        // Blocked because setData would send itemChanged, whose handler would set visibility
        // again.
        const QSignalBlocker bloqueo(listaSeries);
        item->setToolTip(c.nombre + QStringLiteral(" (") + eje + QStringLiteral(")"));
        item->setData(Qt::AccessibleDescriptionRole, eje);
    }
}

// Moves series j onto or off the degrees axis, then resets the value ranges of all three axes to
// their full extent while keeping the time window the user zoomed to.
void TGraficoSeries::FijarAngulo(size_t j, bool angulo) {
    if (j >= curvas_.size()) return;
    // Qualified so it calls the free function working on datos_, not this member again.
    varn::FijarAngulo(datos_, j, angulo);
    // The series' own units come back when it leaves the degrees axis.
    curvas_[j].unidad = Texto(datos_.series[j].unidad);
    ActualizarEjes();
    const TVistaGrafico todo = VistaCompleta(datos_);
    for (int e = 0; e < 3; ++e) {
        vista_.desdeEje[e] = todo.desdeEje[e];
        vista_.hastaEje[e] = todo.hastaEje[e];
    }
    planVigente_ = false;
    vista->update();
    ActualizarAccesible();
}

// The single entry for view changes: the view is first bounded by AcotarVista, and when the result
// equals the current view nothing is repainted or rebuilt.
void TGraficoSeries::FijarVista(const TVistaGrafico& v) {
    if (!conDatos_) return;
    const TVistaGrafico nueva = AcotarVista(datos_, v);
    if (nueva == vista_) return;
    vista_ = nueva;
    planVigente_ = false;
    vista->update();
    ActualizarAccesible();
}

// Halves the time span around its centre and leaves the value axes alone: a view of 0 to 100
// becomes 25 to 75.
void TGraficoSeries::Acercar() {
    TVistaGrafico v = vista_;
    const double centro = (v.desde + v.hasta) / 2, medio = (v.hasta - v.desde) / 4;
    // No closer than a few steps across the chart.
    if (medio * 2 < datos_.dt * 4) return;
    v.desde = centro - medio;
    v.hasta = centro + medio;
    FijarVista(v);
}

// Doubles the time span and each value range around their centres: 25 to 75 becomes 0 to 100,
// before FijarVista bounds it.
void TGraficoSeries::Alejar() {
    TVistaGrafico v = vista_;
    const double centro = (v.desde + v.hasta) / 2, medio = v.hasta - v.desde;
    v.desde = centro - medio;
    v.hasta = centro + medio;
    for (int e = 0; e < 3; ++e) {
        const double c = (v.desdeEje[e] + v.hastaEje[e]) / 2, m = v.hastaEje[e] - v.desdeEje[e];
        v.desdeEje[e] = c - m;
        v.hastaEje[e] = c + m;
    }
    FijarVista(v);
}

void TGraficoSeries::RestablecerZoom() { FijarVista(VistaCompleta(datos_)); }

// dx and dy are fractions of the current spans: dx 0.1 on a view of 0 to 100 gives 10 to 110, and
// dy moves each value axis by that fraction of its own range.
void TGraficoSeries::Desplazar(double dx, double dy) {
    TVistaGrafico v = vista_;
    const double t = (v.hasta - v.desde) * dx;
    v.desde += t;
    v.hasta += t;
    for (int e = 0; e < 3; ++e) {
        const double d = (v.hastaEje[e] - v.desdeEje[e]) * dy;
        v.desdeEje[e] += d;
        v.hastaEje[e] += d;
    }
    FijarVista(v);
}

// At the full view, the whole file's interval; otherwise the view's own bounds.
QString TGraficoSeries::TextoDeVista() const {
    if (!conDatos_) return {};
    if (vista_ == VistaCompleta(datos_)) return intervaloCompleto_;
    return QStringLiteral("vista del %1 al %2")
        .arg(Texto(TextoFechaHora(vista_.desde)), Texto(TextoFechaHora(vista_.hasta)));
}

QString TGraficoSeries::titulo() const {
    if (!conDatos_) return {};
    // Two lines: the header, then the step and the interval in view.
    return cabeza_ + u'\n' + paso_ + QStringLiteral(", ") + TextoDeVista();
}

// Rebuilds the canvas's accessible name and description from the title, the view's time bounds,
// each series' axis with the minimum and maximum held in datos_ (which do not follow the view),
// the read-out if any, and the keyboard help.
void TGraficoSeries::ActualizarAccesible() {
    if (!conDatos_) {
        vista->setAccessibleName(QStringLiteral("Gráfico de las series"));
        vista->setAccessibleDescription(lArchivo->text());
        return;
    }
    // A name keeps to one line, so the title's break becomes a comma.
    vista->setAccessibleName(titulo().replace(u'\n', QStringLiteral(", ")));
    QStringList partes;
    partes << QStringLiteral("Tiempo del %1 al %2.")
                  .arg(Texto(TextoFechaHora(vista_.desde)), Texto(TextoFechaHora(vista_.hasta)));
    for (size_t j = 0; j < curvas_.size(); ++j) {
        const Curva& c = curvas_[j];
        const TSerieGrafico& s = datos_.series[j];
        QString texto = c.nombre + QStringLiteral(" (") + TextoDeEje(c.eje) + QStringLiteral(")");
        if (!c.visible) {
            texto += QStringLiteral(": oculta.");
        } else if (!s.conValores) {
            texto += QStringLiteral(": sin valores.");
        } else {
            // The unit carries its own leading space and is placed after both numbers.
            const QString u = c.unidad.isEmpty() ? QString() : u' ' + c.unidad;
            texto += QStringLiteral(": valores de %1%3 a %2%3.")
                         .arg(TextoValor(s.minimo), TextoValor(s.maximo), u);
        }
        partes << texto;
    }
    if (hayLectura_) partes << QStringLiteral("Lectura: ") + lLectura->text();
    partes << QStringLiteral(
        "Arrastre un rectángulo para acercar; Ctrl+más y Ctrl+menos acercan y alejan; las "
        "flechas izquierda y derecha leen las muestras de una serie, arriba y abajo cambian de "
        "serie; Mayúsculas con las flechas desplaza la vista ampliada.");
    vista->setAccessibleDescription(partes.join(u' '));
}

// Sets the flag in curvas_ (list, legend, read-out) and in datos_ (the plan) so the two stay in
// step.
void TGraficoSeries::FijarVisible(size_t indice, bool visible) {
    if (indice >= curvas_.size()) return;
    curvas_[indice].visible = visible;
    datos_.series[indice].visible = visible;
    planVigente_ = false;
    vista->update();
    ActualizarAccesible();
}

// Lays out a picture of the given size, in painter units, at the given pixel scale: margins for
// the two title lines, the time labels and their axis title, the optional legend and the value
// labels, then asks PlanDeGrafico for ticks and traces at device-pixel resolution. d receives the
// plot area, the legend's height and the x of each right-hand axis.
TPlanGrafico TGraficoSeries::Planificar(QSizeF tamano, double escala, bool conLeyenda,
                                        Disposicion& d) const {
    const QFontMetricsF fm(font());
    const double linea = fm.lineSpacing();
    // A time label's width: the wider of a date sample and a month-and-year sample, plus 14; also
    // the half-label margin kept at either side.
    const double anchoMarca = std::max(fm.horizontalAdvance(QStringLiteral("00/00/0000")),
                                       fm.horizontalAdvance(QStringLiteral("sep 0000"))) +
                              14;
    // Room above for the two title lines.
    double arriba = 2 * linea + 14;
    // Room below for two lines of time labels and the axis title, with their gaps.
    double abajo = 3 * linea + 2 * kSeparacion + 4;
    d.altoLeyenda = 0;
    if (conLeyenda) {
        // Rows of entries as wide as the picture allows.
        double x = 0;
        // Rows counted as Pintar lays them out: each entry is 30 + name + 20 wide, and a new row
        // starts when the next would pass width − 40 (Pintar's 20-pixel margins on both sides).
        int filas = curvas_.empty() ? 0 : 1;
        for (const Curva& c : curvas_) {
            if (!c.visible) continue;
            const double ancho = 30 + fm.horizontalAdvance(c.nombre) + 20;
            if (x > 0 && x + ancho > tamano.width() - 40) {
                ++filas;
                x = 0;
            }
            x += ancho;
        }
        // Each row is a line plus 4, and 8 more for the whole legend.
        d.altoLeyenda = filas * (linea + 4) + 8;
        abajo += d.altoLeyenda;
    }
    // Twice: the first plan's labels say how wide the value axes must be.
    double izquierda = 60, derecha = anchoMarca / 2;
    TPlanGrafico plan;
    // Two passes: the first plan's label widths set the margins for the second, whose plan is the
    // one returned.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        // At least 10 x 10, so a tiny widget still gets a plan.
        d.area = QRectF(izquierda, arriba, std::max(10.0, tamano.width() - izquierda - derecha),
                        std::max(10.0, tamano.height() - arriba - abajo));
        TMedidasGrafico medidas;
        // Measured in device pixels: a 600-wide area at scale 2 gives 1200 columns, and never
        // fewer than 1.
        medidas.ancho = std::max(1, static_cast<int>(std::lround(d.area.width() * escala)));
        medidas.alto = std::max(1, static_cast<int>(std::lround(d.area.height() * escala)));
        medidas.anchoEtiqueta = static_cast<int>(std::ceil(anchoMarca * escala));
        medidas.altoEtiqueta = static_cast<int>(std::ceil(linea * escala));
        plan = PlanDeGrafico(datos_, vista_, medidas, vuelta == 0);
        const auto anchoEtiquetas = [&](int e) {
            double a = 0;
            for (const std::string& t : plan.ejes[e].marcas.etiquetas)
                a = std::max(a, fm.horizontalAdvance(Texto(t)));
            return a;
        };
        // Room for the value labels and title, and for half a time label.
        izquierda = std::max(anchoEtiquetas(0) + linea + 3 * kSeparacion, anchoMarca / 2);
        double x = 0;
        // Right axes are stacked: axis 1 at offset 0, axis 2 after axis 1's labels if axis 1
        // exists; the offsets are from the area's right edge until the loop below makes them
        // absolute.
        for (int e = 1; e < 3; ++e) {
            d.xEjeDerecho[e] = x;
            if (plan.ejes[e].existe) x += anchoEtiquetas(e) + linea + 3 * kSeparacion;
        }
        derecha = std::max(x, anchoMarca / 2);
    }
    for (int e = 1; e < 3; ++e) d.xEjeDerecho[e] += d.area.right();
    return plan;
}

// Rebuilds plan_ only when stale, with no legend and the canvas's pixel ratio; area_ keeps the
// plot area for the mouse and read-out code, which converts positions with it.
void TGraficoSeries::Replanificar() {
    if (planVigente_) return;
    const double escala = vista->devicePixelRatioF();
    plan_ = Planificar(QSizeF(vista->size()), escala, false, disposicion_);
    area_ = disposicion_.area;
    planVigente_ = true;
}

// Draws a plan made by Planificar; plan and d must come from the same call with the same size,
// scale and legend flag, since nothing here is planned again.
void TGraficoSeries::Pintar(QPainter& p, QSizeF tamano, const TPlanGrafico& plan,
                            const Disposicion& d, double escala, bool conLeyenda,
                            bool conFoco) const {
    // The whole ground is painted, which the canvas's opaque attribute relies on.
    p.fillRect(QRectF(QPointF(0, 0), tamano), Qt::white);
    const QFontMetricsF fm(font());
    const double linea = fm.lineSpacing();
    const QColor tinta(0x20, 0x20, 0x20);
    const QColor rejilla(0xE0, 0xE0, 0xE0);
    const QRectF area = d.area;
    p.setFont(font());

    // The title: the plant in bold, then the step and the interval in view.
    if (conDatos_) {
        QFont negrita = font();
        negrita.setBold(true);
        p.setFont(negrita);
        p.setPen(tinta);
        p.drawText(QRectF(0, 4, tamano.width(), linea), Qt::AlignCenter, cabeza_);
        p.setFont(font());
        p.drawText(QRectF(0, 4 + linea, tamano.width(), linea), Qt::AlignCenter,
                   paso_ + QStringLiteral(", ") + TextoDeVista());
    } else {
        p.setPen(tinta);
        p.drawText(QRectF(QPointF(0, 0), tamano), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Ninguna serie a la vista."));
        return;
    }

    // Grid lines: the time ticks, and the ticks of the main axis (or of the
    // degrees when there is no other).
    const int ejeRejilla = plan.ejes[0].existe ? 0 : plan.ejes[1].existe ? 1 : 2;
    // Plan coordinates are device pixels from the area's corner; dividing by escala brings them
    // back to painter units.
    const auto x = [&](double px) { return area.left() + px / escala; };
    const auto y = [&](double py) { return area.top() + py / escala; };
    // Width 0 is a cosmetic pen, one pixel wide under any transform.
    p.setPen(QPen(rejilla, 0));
    for (double m : plan.tiempo.marcas) {
        const double xm = x(plan.XDeTiempo(m));
        p.drawLine(QPointF(xm, area.top()), QPointF(xm, area.bottom()));
    }
    if (plan.ejes[ejeRejilla].existe) {
        for (double m : plan.ejes[ejeRejilla].marcas.marcas) {
            const double ym = y(plan.YDeValor(ejeRejilla, m));
            p.drawLine(QPointF(area.left(), ym), QPointF(area.right(), ym));
        }
    }

    // The time axis: labels of two lines centred under their ticks.
    p.setPen(tinta);
    for (size_t i = 0; i < plan.tiempo.marcas.size(); ++i) {
        const double xm = x(plan.XDeTiempo(plan.tiempo.marcas[i]));
        p.drawLine(QPointF(xm, area.bottom()), QPointF(xm, area.bottom() + 4));
        const QString t = Texto(plan.etiquetasTiempo[i]);
        // A box 120 wide centred on the tick, two lines high.
        p.drawText(QRectF(xm - 60, area.bottom() + kSeparacion, 120, 2 * linea),
                   Qt::AlignHCenter | Qt::AlignTop, t);
    }
    p.drawText(
        QRectF(area.left(), area.bottom() + kSeparacion + 2 * linea + 2, area.width(), linea),
        Qt::AlignCenter, QStringLiteral("Fecha y hora"));

    // The value axes: the main one at the left, the others at the right.
    for (int e = 0; e < 3; ++e) {
        const TEjePlan& eje = plan.ejes[e];
        if (!eje.existe) continue;
        // Axis 0 stands at the area's left with its labels to the left; axes 1 and 2 stand at
        // Planificar's offsets with their labels to the right.
        const bool izquierda = e == 0;
        const double xEje = izquierda ? area.left() : d.xEjeDerecho[e];
        double anchoTexto = 0;
        // Measured as Planificar did, so the labels end where the margin was made for them.
        for (const std::string& t : eje.marcas.etiquetas)
            anchoTexto = std::max(anchoTexto, fm.horizontalAdvance(Texto(t)));
        p.drawLine(QPointF(xEje, area.top()), QPointF(xEje, area.bottom()));
        for (size_t i = 0; i < eje.marcas.marcas.size(); ++i) {
            const double ym = y(plan.YDeValor(e, eje.marcas.marcas[i]));
            const QString t = Texto(eje.marcas.etiquetas[i]);
            if (izquierda) {
                p.drawLine(QPointF(xEje - 4, ym), QPointF(xEje, ym));
                p.drawText(
                    QRectF(xEje - kSeparacion - anchoTexto, ym - linea / 2, anchoTexto, linea),
                    Qt::AlignRight | Qt::AlignVCenter, t);
            } else {
                p.drawLine(QPointF(xEje, ym), QPointF(xEje + 4, ym));
                p.drawText(QRectF(xEje + kSeparacion, ym - linea / 2, anchoTexto, linea),
                           Qt::AlignLeft | Qt::AlignVCenter, t);
            }
        }
        // The title along the axis, outside its labels.
        const QString titulo = Texto(eje.titulo);
        p.save();
        if (izquierda) {
            // Rotated so the title runs along its axis, bottom to top on the left and top to
            // bottom on the right, just beyond the labels.
            p.translate(xEje - 2 * kSeparacion - anchoTexto - linea, area.center().y());
            p.rotate(-90);
        } else {
            p.translate(xEje + 2 * kSeparacion + anchoTexto + linea, area.center().y());
            p.rotate(90);
        }
        // Shortened to the area's height, the room along the axis.
        p.drawText(QRectF(-area.height() / 2, 0, area.height(), linea), Qt::AlignCenter,
                   fm.elidedText(titulo, Qt::ElideRight, area.height()));
        p.restore();
    }
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    p.drawRect(area);

    // The lines. Where a column holds a step or more (a long series), each
    // column is one upright bar from its minimum to its maximum, stretched to
    // the previous column's last value when the line comes from there: plain
    // rectangles, as cheap for a year at one minute as for a day. Where steps
    // are wider than columns (zoomed in), a smooth line through the steps.
    p.save();
    // One pixel of slack, so a line on the border keeps its full thickness.
    p.setClipRect(area.adjusted(-1, -1, 1, 1));
    const double grosor = 1.6;
    // Steps per device column: a span of 10080 steps over 1000 columns gives about 10, dense; 12
    // steps over 1000 columns gives 0.012, sparse. Zero when dt is not positive, which draws as
    // sparse.
    const double pasosPorColumna =
        datos_.dt > 0 ? (plan.vista.hasta - plan.vista.desde) / datos_.dt / plan.medidas.ancho : 0;
    // From one step per two columns upwards, bars; below that, lines through the steps.
    const bool denso = pasosPorColumna >= 0.5;
    // Painted one device pixel to each pixel at whole-pixel offsets, the
    // bars go to the painter as whole-pixel rectangles covering the pixels
    // whose centres the bar covers, as an aliased fill of the bar does: the
    // same pixels, filled row by row instead of through the general
    // rasteriser (most of a dense repaint's cost otherwise).
    const auto aPixeles = [](const QTransform& m) {
        // Only a transform that at most translates, and by whole pixels, keeps painter units
        // one-to-one with device pixels.
        return m.type() <= QTransform::TxTranslate && m.dx() == std::floor(m.dx()) &&
               m.dy() == std::floor(m.dy());
    };
    // Both transforms must pass; any scaling or fractional shift falls back to rectangles in
    // floating point.
    const bool barrasEnteras = aPixeles(p.combinedTransform()) && aPixeles(p.deviceTransform());
    std::vector<QPointF> puntos;
    std::vector<QRectF> barras;
    std::vector<QRect> barrasPixel;
    std::vector<QLineF> uniones;
    for (const TTrazoSerie& t : plan.trazos) {
        if (t.columnas.empty()) continue;
        const QColor color = curvas_[t.serie].color;
        const auto yDe = [&](double v) { return y(plan.YDeValor(t.eje, v)); };
        // The last point drawn of the run in progress, if any.
        bool hayAnterior = t.conAntes;
        QPointF anterior(x(0), hayAnterior ? yDe(t.valorAntes) : 0);
        size_t columnaAnterior = 0;
        // True while the previous point is that edge value rather than a drawn column.
        bool anteriorEsBorde = true;
        if (denso) {
            barras.clear();
            uniones.clear();
            for (size_t c = 0; c < t.columnas.size(); ++c) {
                const TColumnaSerie& col = t.columnas[c];
                if (!col.conValor) continue;
                const double xc = x(static_cast<double>(c) + 0.5);
                double arriba = yDe(col.maximo), abajo = yDe(col.minimo);
                // Joining to the previous column: when it is the neighbour, the bar is stretched
                // to its last value and no line is needed; across empty columns or from the edge
                // value, a separate line runs to this column's first value.
                if (col.unidaAnterior && hayAnterior) {
                    if (!anteriorEsBorde && columnaAnterior + 1 == c) {
                        arriba = std::min(arriba, anterior.y());
                        abajo = std::max(abajo, anterior.y());
                    } else {
                        uniones.emplace_back(anterior, QPointF(xc, yDe(col.primero)));
                    }
                }
                // A bar grosor wide centred on the column, from maximum to minimum, padded by half
                // the thickness at each end so a flat column still shows.
                barras.emplace_back(xc - grosor / 2, arriba - grosor / 2, grosor,
                                    abajo - arriba + grosor);
                hayAnterior = true;
                anteriorEsBorde = false;
                anterior = QPointF(xc, yDe(col.ultimo));
                columnaAnterior = c;
            }
            // The line out to the right edge, to the value after the view.
            if (t.conDespues && hayAnterior)
                uniones.emplace_back(anterior, QPointF(x(plan.medidas.ancho), yDe(t.valorDespues)));
            // Axis-aligned bars stay crisp without antialiasing, which the whole-pixel path below
            // also assumes.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            if (barrasEnteras) {
                barrasPixel.clear();
                // Pixel i is covered when its centre i + 0.5 lies inside the bar, so ceil(edge −
                // 0.5) is the first covered pixel: an edge at 3.2 gives 3 (centre 3.5 inside), an
                // edge at 3.6 gives 4; on the right edge the same formula gives the first pixel
                // past the bar.
                const auto primero = [](double borde) {
                    return static_cast<int>(std::ceil(borde - 0.5));
                };
                for (const QRectF& b : barras) {
                    const int x0 = primero(b.left()), x1 = primero(b.right());
                    const int y0 = primero(b.top()), y1 = primero(b.bottom());
                    // A bar containing no pixel centre is dropped.
                    if (x1 > x0 && y1 > y0) barrasPixel.emplace_back(x0, y0, x1 - x0, y1 - y0);
                }
                p.drawRects(barrasPixel.data(), static_cast<int>(barrasPixel.size()));
            } else {
                // Floating-point rectangles under a scaling or fractional transform.
                p.drawRects(barras.data(), static_cast<int>(barras.size()));
            }
            p.setBrush(Qt::NoBrush);
            // Joining lines are diagonal, so they are antialiased.
            if (!uniones.empty()) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(color, grosor));
                p.drawLines(uniones.data(), static_cast<int>(uniones.size()));
            }
            continue;
        }
        QPen pluma(color, grosor);
        pluma.setJoinStyle(Qt::RoundJoin);
        pluma.setCapStyle(Qt::FlatCap);
        p.setPen(pluma);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Flushes the run gathered in puntos: one point becomes a 4-pixel tick, more a polyline.
        const auto dibujar = [&] {
            if (puntos.size() == 1) {
                // A lone value: a short mark, so that it shows.
                const QPointF c = puntos.front();
                p.drawLine(QPointF(c.x() - 2, c.y()), QPointF(c.x() + 2, c.y()));
            } else if (puntos.size() > 1) {
                p.drawPolyline(puntos.data(), static_cast<int>(puntos.size()));
            }
            puntos.clear();
        };
        // A run may begin at the edge value from before the view.
        if (hayAnterior) puntos.push_back(anterior);
        for (size_t c = 0; c < t.columnas.size(); ++c) {
            const TColumnaSerie& col = t.columnas[c];
            if (!col.conValor) continue;
            // A column not joined to the previous one ends the current run first.
            if (!col.unidaAnterior) dibujar();
            // Sparse: a column holds one step, or a few at most.
            const double xc = x(static_cast<double>(c) + 0.5);
            // First value, then minimum and maximum when they differ, then last, so a spike within
            // one column still shows.
            puntos.emplace_back(xc, yDe(col.primero));
            if (col.minimo != col.maximo) {
                puntos.emplace_back(xc, yDe(col.minimo));
                puntos.emplace_back(xc, yDe(col.maximo));
            }
            puntos.emplace_back(xc, yDe(col.ultimo));
        }
        if (t.conDespues && !puntos.empty())
            puntos.emplace_back(x(plan.medidas.ancho), yDe(t.valorDespues));
        dibujar();
    }

    // The read-out's sample, ringed.
    if (hayLectura_ && curvaLectura_ < curvas_.size() && curvas_[curvaLectura_].visible) {
        const TSerieGrafico& s = datos_.series[curvaLectura_];
        const QPointF c(x(plan.XDeTiempo(datos_.Instante(pasoLectura_))),
                        y(plan.YDeValor(s.eje, s.resumen.valor(pasoLectura_))));
        p.setPen(QPen(curvas_[curvaLectura_].color, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 4, 4);
    }
    p.restore();

    // The rectangle being dragged to zoom.
    if (arrastrando_ && !moviendo_) {
        p.setPen(QPen(QColor(0x1F, 0x77, 0xB4), 1, Qt::DashLine));
        p.setBrush(QColor(0x1F, 0x77, 0xB4, 40));
        p.drawRect(QRectF(inicioArrastre_, finArrastre_).normalized().intersected(area));
        p.setBrush(Qt::NoBrush);
    }
    // A dotted focus frame on screen only; Imagen passes false.
    if (conFoco) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(area.adjusted(-3, -3, 3, 3));
    }

    // The legend of a saved picture: the colour and name of each series shown.
    if (conLeyenda) {
        // Rows start 20 pixels in, from the top of the legend band Planificar reserved at the
        // bottom.
        double lx = 20, ly = tamano.height() - d.altoLeyenda + 4;
        for (const Curva& c : curvas_) {
            if (!c.visible) continue;
            const double ancho = 30 + fm.horizontalAdvance(c.nombre) + 20;
            // Same wrapping rule as Planificar, so the rows fit the height reserved there.
            if (lx > 20 && lx + ancho > tamano.width() - 20) {
                lx = 20;
                ly += linea + 4;
            }
            p.fillRect(QRectF(lx, ly + linea / 2 - 2, 22, 4), c.color);
            p.setPen(tinta);
            p.drawText(QRectF(lx + 28, ly, ancho, linea), Qt::AlignLeft | Qt::AlignVCenter,
                       c.nombre);
            lx += ancho;
        }
    }
}

// Uses the cached plan, rebuilt first if stale; the focus frame shows when the canvas holds focus.
void TGraficoSeries::PintarLienzo() {
    Replanificar();
    QPainter p(vista);
    Pintar(p, QSizeF(vista->size()), plan_, disposicion_, vista->devicePixelRatioF(), false,
           vista->hasFocus());
}

// Plans and paints at scale 1 with a legend into a fresh image, apart from the screen's plan; the
// view, title and visibility are the current ones.
QImage TGraficoSeries::Imagen(QSize tamano) const {
    QImage imagen(tamano, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::white);
    Disposicion d;
    const TPlanGrafico plan = Planificar(QSizeF(tamano), 1.0, true, d);
    QPainter p(&imagen);
    Pintar(p, QSizeF(tamano), plan, d, 1.0, true, false);
    return imagen;
}

bool TGraficoSeries::GuardarImagen() {
    if (!conDatos_) return false;
    // The suggested name is the data file's path with a .png extension.
    const QString sugerido = Texto(TextoDeRuta(RutaDeTexto(archivo_).replace_extension(".png")));
    const std::optional<QString> elegido = Presentador().ElegirArchivoParaGuardar(
        this, QStringLiteral("Guardar imagen"), QStringLiteral("Imagen PNG (*.png)"), sugerido);
    if (!elegido) return false;
    QString ruta = *elegido;
    // Adds .png when missing; a name already ending in ".PNG" is kept as is.
    if (!ruta.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) ruta += QStringLiteral(".png");

    // At a fixed size of its own, so that the picture does not depend on the
    // window's; the view and the title are those on screen.
    const QImage imagen = Imagen(kImagen);

    // Written whole or not at all: a failed write leaves no partial picture.
    QSaveFile archivo(ruta);
    QString causa;
    if (!archivo.open(QIODevice::WriteOnly)) {
        causa = archivo.errorString();
    } else {
        QImageWriter escritor(&archivo, "png");
        if (!escritor.write(imagen)) {
            causa = escritor.errorString();
            // Cancelled, so the file never replaces its target.
            archivo.cancelWriting();
        } else if (!archivo.commit()) {
            causa = archivo.errorString();
        }
    }
    // An empty cause means the open, the write and the commit all succeeded.
    if (causa.isEmpty()) return true;
    Presentador().Error(this, QStringLiteral("No se pudo guardar la imagen en \"%1\": %2. Elija "
                                             "otra carpeta o nombre y vuelva a intentarlo.")
                                  .arg(ruta, causa));
    return false;
}

// Name, date and time, then the value with 6 significant digits and the unit if any.
QString TGraficoSeries::Lectura(size_t c, int32_t paso) const {
    const Curva& curva = curvas_[c];
    QString valor = TextoValor(datos_.series[c].resumen.valor(paso));
    if (!curva.unidad.isEmpty()) valor += u' ' + curva.unidad;
    return curva.nombre + QStringLiteral(" · ") + Texto(TextoFechaHora(datos_.Instante(paso))) +
           QStringLiteral(" · ") + valor;
}

// Records the read-out, shows it in the label, brings its step into view if needed, then points a
// tooltip at the sample.
void TGraficoSeries::MostrarLectura(size_t c, int32_t paso) {
    curvaLectura_ = c;
    pasoLectura_ = paso;
    hayLectura_ = true;
    const QString texto = Lectura(c, paso);
    lLectura->setText(texto);
    lLectura->setAccessibleDescription(texto);
    // A step out of view brings the view along (a zoomed chart read from the keyboard).
    const double t = datos_.Instante(paso);
    // Recentres keeping the width: a step at 150 with a view of 0 to 100 gives 100 to 200.
    if (t < vista_.desde || t > vista_.hasta) {
        TVistaGrafico v = vista_;
        const double ancho = v.hasta - v.desde;
        v.desde = t - ancho / 2;
        v.hasta = t + ancho / 2;
        FijarVista(v);
    }
    ActualizarAccesible();
    vista->update();
    // After FijarVista, so plan_ follows a view that may have just moved before the sample's
    // screen position is worked out.
    Replanificar();
    const TSerieGrafico& s = datos_.series[c];
    const QPointF enVista(
        area_.left() + plan_.XDeTiempo(t) / vista->devicePixelRatioF(),
        area_.top() + plan_.YDeValor(s.eje, s.resumen.valor(paso)) / vista->devicePixelRatioF());
    // No tooltip while the canvas is hidden.
    if (vista->isVisible()) QToolTip::showText(vista->mapToGlobal(enVista.toPoint()), texto, vista);
}

// Finds the sample of any visible series nearest the pointer, within 10 pixels, and shows it;
// returns the read-out's text, or empty with no data, no positive step, or the pointer outside the
// area (2 pixels of slack).
QString TGraficoSeries::LeerEn(const QPoint& posicion) {
    if (!conDatos_ || !(datos_.dt > 0)) return {};
    Replanificar();
    if (!area_.adjusted(-2, -2, 2, 2).contains(posicion)) return {};
    const double escala = vista->devicePixelRatioF();
    const auto xDe = [&](int32_t i) {
        return area_.left() + plan_.XDeTiempo(datos_.Instante(i)) / escala;
    };
    // The times 8 pixels either side of the pointer, converted through device pixels.
    const double tDesde = plan_.TiempoDeX((posicion.x() - area_.left() - 8) * escala);
    const double tHasta = plan_.TiempoDeX((posicion.x() - area_.left() + 8) * escala);
    double mejor = std::numeric_limits<double>::infinity();
    size_t mejorCurva = 0;
    int32_t mejorPaso = 0;
    for (size_t c = 0; c < curvas_.size(); ++c) {
        if (!curvas_[c].visible) continue;
        const TSerieGrafico& s = datos_.series[c];
        const TResumenSerie& r = s.resumen;
        // The steps within a few pixels of the pointer, and the nearest
        // either side of them (steps wider than those pixels).
        int32_t a = static_cast<int32_t>(
            std::clamp(std::floor((tDesde - datos_.primeraMuestra) / datos_.dt), -1.0, 1e9));
        // Step indices bracketing that window, widened outwards by floor and ceil, clamped to −1
        // and 1e9 before the integer cast so far-off times cannot overflow, then to the series'
        // valid range.
        int32_t b = static_cast<int32_t>(
            std::clamp(std::ceil((tHasta - datos_.primeraMuestra) / datos_.dt), -1.0, 1e9));
        a = std::max(a, 0);
        b = std::min(b, r.n() - 1);
        // Bounded: a column of a year at one minute holds a few hundred steps.
        if (b - a > 20000) b = a + 20000;
        for (int32_t i = a; i <= b; ++i) {
            // PrimeroDesde jumps to the next step with a value and the loop goes on from there, so
            // runs without values are skipped in one move.
            const int32_t k = r.PrimeroDesde(i);
            if (k > b) break;
            i = k;
            // Distance in painter units, in both directions.
            const double d =
                std::hypot(xDe(k) - posicion.x(),
                           area_.top() + plan_.YDeValor(s.eje, r.valor(k)) / escala - posicion.y());
            if (d < mejor) {
                mejor = d;
                mejorCurva = c;
                mejorPaso = k;
            }
        }
    }
    // Written negated so the infinity left when no step was looked at is refused too.
    if (!(mejor <= 10)) return {};
    MostrarLectura(mejorCurva, mejorPaso);
    return lLectura->text();
}

// paso moves along the series to the previous or next step with a value; serie moves to another
// visible series with values, wrapping round. Without a current read-out, or with its series
// hidden, a press only places the read-out on the first value in view.
void TGraficoSeries::MoverLectura(int paso, int serie) {
    std::vector<size_t> visibles;
    for (size_t c = 0; c < curvas_.size(); ++c) {
        if (curvas_[c].visible && datos_.series[c].conValores) visibles.push_back(c);
    }
    if (visibles.empty() || !(datos_.dt > 0)) return;
    auto donde = std::find(visibles.begin(), visibles.end(), curvaLectura_);
    const bool habia = hayLectura_ && donde != visibles.end();
    size_t c = habia ? curvaLectura_ : visibles.front();
    int32_t i = habia ? pasoLectura_ : -1;
    if (!habia) {
        // The first value in view.
        const double f = std::ceil((vista_.desde - datos_.primeraMuestra) / datos_.dt - 1e-9);
        i = datos_.series[c].resumen.PrimeroDesde(static_cast<int32_t>(std::max(f, 0.0)));
        // No value from there on: the series' first value is used.
        if (i >= datos_.series[c].resumen.n()) i = datos_.series[c].resumen.PrimeroDesde(0);
        MostrarLectura(c, i);
        return;
    }
    if (serie != 0) {
        const auto n = static_cast<std::ptrdiff_t>(visibles.size());
        // Wrapping index: with 3 visible series and the read-out on the first, serie −1 gives (0 +
        // (−1) + 3) % 3 = 2, the last.
        const std::ptrdiff_t k = ((donde - visibles.begin()) + serie % n + n) % n;
        c = visibles[static_cast<size_t>(k)];
        // The same instant, or the nearest one with a value, in the other series.
        const TResumenSerie& r = datos_.series[c].resumen;
        const int32_t despues = r.PrimeroDesde(i), antes = r.UltimoHasta(i);
        // The nearest step with a value around the same index; a tie goes to the later one.
        i = despues < r.n() && (antes < 0 || despues - i <= i - antes) ? despues : antes;
    }
    const TResumenSerie& r = datos_.series[c].resumen;
    // At the first or last value, the read-out stays where it is.
    if (paso > 0) {
        const int32_t k = r.PrimeroDesde(i + 1);
        if (k < r.n()) i = k;
    } else if (paso < 0) {
        const int32_t k = r.UltimoHasta(i - 1);
        if (k >= 0) i = k;
    }
    MostrarLectura(c, i);
}

bool TGraficoSeries::eventFilter(QObject* objeto, QEvent* evento) {
    // Events of other objects go to the usual handling.
    if (objeto != vista) return QWidget::eventFilter(objeto, evento);
    switch (evento->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(evento);
            if (!conDatos_) break;
            // A click gives the canvas focus, so the arrow keys reach it.
            vista->setFocus(Qt::MouseFocusReason);
            // The middle button, or Shift with the left, pans; the left button alone draws a zoom
            // rectangle; other buttons pass through.
            const bool mover =
                e->button() == Qt::MiddleButton ||
                (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier));
            if (e->button() != Qt::LeftButton && !mover) break;
            Replanificar();
            arrastrando_ = true;
            moviendo_ = mover;
            inicioArrastre_ = finArrastre_ = e->position();
            // Panning works from the view at the press plus the whole drag so far, so rounding
            // does not build up over many moves.
            vistaAlArrastrar_ = vista_;
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(evento);
            if (!arrastrando_) {
                // With no button held, the hover read-out.
                LeerEn(e->position().toPoint());
                break;
            }
            finArrastre_ = e->position();
            if (moviendo_) {
                TVistaGrafico v = vistaAlArrastrar_;
                // The drag as a fraction of the area: a quarter of its width to the right moves
                // the time window a quarter span earlier, and dragging down raises each value
                // range, so the content follows the pointer.
                const double dx = (finArrastre_.x() - inicioArrastre_.x()) / area_.width();
                const double dy = (finArrastre_.y() - inicioArrastre_.y()) / area_.height();
                const double ancho = v.hasta - v.desde;
                v.desde -= ancho * dx;
                v.hasta -= ancho * dx;
                for (int k = 0; k < 3; ++k) {
                    const double alto = v.hastaEje[k] - v.desdeEje[k];
                    v.desdeEje[k] += alto * dy;
                    v.hastaEje[k] += alto * dy;
                }
                FijarVista(v);
            }
            // Repainted also for the zoom rectangle, which follows the pointer.
            vista->update();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!arrastrando_) break;
            arrastrando_ = false;
            finArrastre_ = static_cast<QMouseEvent*>(evento)->position();
            Replanificar();
            // The rectangle is limited to the plot area.
            const QRectF r = QRectF(inicioArrastre_, finArrastre_).normalized().intersected(area_);
            // Smaller than 4 x 4 counts as a click, not a zoom.
            if (!moviendo_ && r.width() >= 4 && r.height() >= 4) {
                // The rectangle's time and values on every axis.
                const double escala = vista->devicePixelRatioF();
                TVistaGrafico v = vista_;
                v.desde = plan_.TiempoDeX((r.left() - area_.left()) * escala);
                v.hasta = plan_.TiempoDeX((r.right() - area_.left()) * escala);
                for (int k = 0; k < 3; ++k) {
                    // The rectangle's bottom gives the lower value, since y grows downwards.
                    v.desdeEje[k] = plan_.ValorDeY(k, (r.bottom() - area_.top()) * escala);
                    v.hastaEje[k] = plan_.ValorDeY(k, (r.top() - area_.top()) * escala);
                }
                // Refused when under two sample steps of time.
                if (v.hasta - v.desde >= datos_.dt * 2) FijarVista(v);
            }
            moviendo_ = false;
            vista->update();
            return true;
        }
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(evento);
            // Shift turns the arrows from moving the read-out to panning.
            const bool desplazar = e->modifiers() & Qt::ShiftModifier;
            switch (e->key()) {
                case Qt::Key_Left:
                    desplazar ? Desplazar(-0.1, 0) : MoverLectura(-1, 0);
                    return true;
                case Qt::Key_Right:
                    desplazar ? Desplazar(0.1, 0) : MoverLectura(1, 0);
                    return true;
                case Qt::Key_Up:
                    // Up goes to the previous series in the list, down to the next.
                    desplazar ? Desplazar(0, 0.1) : MoverLectura(0, -1);
                    return true;
                case Qt::Key_Down:
                    desplazar ? Desplazar(0, -0.1) : MoverLectura(0, 1);
                    return true;
                default:
                    break;
            }
            break;
        }
        // Repainted for the focus frame.
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            vista->update();
            break;
        default:
            break;
    }
    // Other events, unhandled keys among them, go on to the usual handling.
    return QWidget::eventFilter(objeto, evento);
}

// One row per measure; with conDias false (counts made from a file in Mostrar) the day columns
// show a dash and the holes column is hidden.
void TGraficoSeries::LlenarTabla(const std::vector<TCalidadMedida>& calidad, bool conDias) {
    tablaCalidad->setRowCount(static_cast<int>(calidad.size()));
    const QString sinDato = QStringLiteral("—");
    for (size_t i = 0; i < calidad.size(); ++i) {
        const TCalidadMedida& c = calidad[i];
        const QString celdas[] = {Texto(c.nombre),
                                  Numero(c.pasos.conValor),
                                  Numero(c.pasos.invalidos),
                                  Numero(c.pasos.sinDatos + c.pasos.sinMedida),
                                  conDias ? Numero(static_cast<int64_t>(c.diasBajados)) : sinDato,
                                  conDias ? Numero(static_cast<int64_t>(c.diasAlDia)) : sinDato};
        for (int k = 0; k < 6; ++k) {
            auto* celda = new QTableWidgetItem(celdas[k]);
            // Figures right-aligned; the name's tooltip holds it whole when the cell shortens it.
            if (k > 0) celda->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (k == 0) celda->setToolTip(celdas[k]);
            tablaCalidad->setItem(static_cast<int>(i), k, celda);
        }
        // The holes: a few words in the cell, every line of the job's log
        // about them in its tooltip and accessible description. Only a
        // measure the job read from the store has them (not a constant, nor
        // a file opened from disk).
        auto* huecos = new QTableWidgetItem();
        if (conDias && c.conHuecos) {
            huecos->setText(Texto(TextoBreveHuecos(c)));
            QString detalle = Texto(c.nombre) + QLatin1Char(':');
            for (const std::string& l : LineasHuecos(c)) detalle += QLatin1Char('\n') + Texto(l);
            huecos->setToolTip(detalle);
            huecos->setData(Qt::AccessibleDescriptionRole, detalle);
            // Bold when AvisosHuecos finds warnings for this measure.
            if (!AvisosHuecos({c}).empty()) {
                QFont negrita = tablaCalidad->font();
                negrita.setBold(true);
                huecos->setFont(negrita);
            }
        } else {
            huecos->setText(sinDato);
        }
        huecos->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tablaCalidad->setItem(static_cast<int>(i), kColumnaHuecos, huecos);
    }
    // A file opened from disk says nothing of holes: no column for them.
    tablaCalidad->setColumnHidden(kColumnaHuecos, !conDias);
    // The panel beside the chart widens, within limits, to show the whole
    // table; the chart keeps the rest. Past the limit a name is shortened in
    // the middle, and its cell's tooltip holds it whole.
    int ancho = 2 * tablaCalidad->frameWidth() +
                tablaCalidad->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Sums each visible column's widest hint, header or cell, plus one for the grid line; clamped
    // to 260 to 520, so a sum of 600 gives 520 and the names shortened in the middle absorb the
    // rest.
    for (int k = 0; k < tablaCalidad->columnCount(); ++k) {
        if (tablaCalidad->isColumnHidden(k)) continue;
        int columna = tablaCalidad->horizontalHeader()->sectionSizeHint(k);
        for (int i = 0; i < tablaCalidad->rowCount(); ++i) {
            columna = std::max(
                columna,
                tablaCalidad->sizeHintForIndex(tablaCalidad->model()->index(i, k)).width());
        }
        ancho += columna + (tablaCalidad->showGrid() ? 1 : 0);
    }
    lado_->setMinimumWidth(std::clamp(ancho, kAnchoLadoMinimo, kAnchoLadoMaximo));
    // The holes take two lines; without them the rows keep their usual height.
    if (conDias) {
        tablaCalidad->resizeRowsToContents();
    } else {
        QHeaderView* filas = tablaCalidad->verticalHeader();
        for (int i = 0; i < tablaCalidad->rowCount(); ++i)
            filas->resizeSection(i, filas->defaultSectionSize());
    }
}

}  // namespace varn
