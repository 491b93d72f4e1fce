#include "grafico_series.h"

#include <QAction>
#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "controles.h"
#include "presentador_mensajes.h"
#include "scada_store/formato_series.h"
#include "series/escalas_grafico.h"
#include "series/series_datos.h"
#include "series/tramos_serie.h"
#include "support/fechas.h"
#include "support/plataforma.h"

namespace varn {
namespace {

// The series' last column, the deviation of the first measure.
const QString kDesvio = QString::fromUtf8(sas::kNombreDesvio);

// One colour per series, distinct on a white ground; all pieces of a series
// share it.
QColor ColorDeSerie(size_t j) {
    static const QColor colores[] = {QColor(0x1F, 0x77, 0xB4), QColor(0xD6, 0x27, 0x28),
                                     QColor(0x2C, 0xA0, 0x2C), QColor(0x7F, 0x7F, 0x7F),
                                     QColor(0x94, 0x67, 0xBD), QColor(0xFF, 0x7F, 0x0E),
                                     QColor(0x8C, 0x56, 0x4B), QColor(0x17, 0xBE, 0xCF)};
    return colores[j % std::size(colores)];
}

bool NombreDeAngulo(const QString& nombre) { return nombre.trimmed().endsWith(u"(°)"); }

QString Numero(int64_t n) { return QString::number(n); }

// Horizontal room for one tick's label ("00:00" over "01/03/2024"), in pixels.
constexpr int kAnchoMarca = 70;

// The size of a saved picture, in pixels.
constexpr QSize kImagen(1200, 720);

// The sampling step in words: "10 minutos", "1 hora".
QString TextoPaso(double periodoHoras) {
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
    if (s.nPuntos <= 0) return QStringLiteral("sin muestras");
    const double primera = s.primeraMuestra;
    const double ultima = primera + (s.nPuntos - 1) * s.dtEntreMuestras;
    const double fin = primera + s.nPuntos * s.dtEntreMuestras;
    if (EsMedianoche(primera) && EsMedianoche(fin)) {
        const QString desde = Texto(TextoFechaHora(primera, true));
        const QString hasta = Texto(TextoFechaHora(std::round(fin) - 1, true));
        if (desde == hasta) return QStringLiteral("el día ") + desde;
        return QStringLiteral("del %1 al %2").arg(desde, hasta);
    }
    return QStringLiteral("del %1 al %2")
        .arg(Texto(TextoFechaHora(primera)), Texto(TextoFechaHora(ultima)));
}

// The title of a value axis: its units, or "Valor" when the names give none.
QString TituloDeUnidades(const QStringList& unidades) {
    QStringList conTexto;
    for (const QString& u : unidades) {
        if (!u.isEmpty() && !conTexto.contains(u)) conTexto << u;
    }
    return conTexto.isEmpty() ? QStringLiteral("Valor") : conTexto.join(QStringLiteral(", "));
}

// A tick label with its two lines (time, date) as the axis draws them.
QString EtiquetaDeEje(const TMarcasTiempo& m, size_t i) {
    return Texto(EtiquetaMarca(m, i)).replace(u'\n', QStringLiteral("<br>"));
}

// Bounds of the panel beside the chart, in pixels.
constexpr int kAnchoLadoMinimo = 260;
constexpr int kAnchoLadoMaximo = 520;

// The list's mark for a series: a short thick line in its colour, as drawn.
QIcon Muestra(const QColor& color) {
    QPixmap lienzo(16, 16);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintor.fillRect(QRect(1, 6, 14, 4), color);
    return QIcon(lienzo);
}

}  // namespace

int32_t IdCentralDeArchivo(const std::string& archivo) {
    const std::string nombre = TextoDeRuta(RutaDeTexto(archivo).filename());
    if (nombre.size() < 3 || nombre[0] != 'c') return -1;
    int64_t id = 0;
    size_t i = 1;
    for (; i < nombre.size() && nombre[i] >= '0' && nombre[i] <= '9' && id < 1000000000; ++i) {
        id = id * 10 + (nombre[i] - '0');
    }
    if (i == 1 || i >= nombre.size() || nombre[i] != '_' ||
        id > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(id);
}

TGraficoSeries::TGraficoSeries(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ts_grafico"));

    grafico_ = new QChart;
    // The list beside the chart is its legend: there every name fits whole,
    // which the chart's own legend cannot do with long names.
    grafico_->legend()->hide();
    grafico_->setAnimationOptions(QChart::NoAnimation);
    vista = new QChartView(grafico_, this);
    vista->setObjectName(QStringLiteral("vistaGrafico"));
    vista->setRenderHint(QPainter::Antialiasing);
    vista->setRubberBand(QChartView::RectangleRubberBand);
    vista->setFocusPolicy(Qt::StrongFocus);
    vista->setAccessibleName(QStringLiteral("Gráfico de las series"));
    vista->setAccessibleDescription(
        QStringLiteral("Arrastre un rectángulo para acercar; Ctrl+más y Ctrl+menos acercan y "
                       "alejan; las flechas izquierda y derecha leen las muestras de una serie, "
                       "arriba y abajo cambian de serie"));
    vista->setMouseTracking(true);
    vista->viewport()->setMouseTracking(true);
    vista->viewport()->installEventFilter(this);
    vista->installEventFilter(this);

    lArchivo = Etiqueta("lArchivo", QStringLiteral("Ninguna serie a la vista."), this);
    lArchivo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lArchivo->setWordWrap(true);
    lLectura = Etiqueta("lLectura", QString(), this);
    lLectura->setAccessibleName(QStringLiteral("Lectura del gráfico"));
    lLectura->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lLectura->setFocusPolicy(Qt::StrongFocus);
    bAcercar = Boton("bAcercar", QStringLiteral("Acercar"), this);
    bAlejar = Boton("bAlejar", QStringLiteral("Alejar"), this);
    bRestablecer = Boton("bRestablecer", QStringLiteral("Restablecer zoom"), this);
    bGuardarImagen = Boton("bGuardarImagen", QStringLiteral("Guardar imagen…"), this);
    bGuardarImagen->setToolTip(QStringLiteral("Guarda el gráfico como imagen PNG"));
    bGuardarImagen->setEnabled(false);

    // The zoom keys of the platform (Ctrl++ and Ctrl+- here) anywhere in the page.
    aAcercar = new QAction(QStringLiteral("Acercar"), this);
    aAcercar->setObjectName(QStringLiteral("aAcercar"));
    aAcercar->setShortcut(QKeySequence::ZoomIn);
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
    lSeries->setBuddy(listaSeries);
    listaSeries->setAccessibleName(lSeries->text());
    auto* lCalidad = Etiqueta("lCalidad", QStringLiteral("Calidad de los datos:"), this);
    tablaCalidad = new QTableWidget(0, 6, this);
    tablaCalidad->setObjectName(QStringLiteral("tablaCalidad"));
    tablaCalidad->setHorizontalHeaderLabels(
        {QStringLiteral("Medida"), QStringLiteral("Con\nvalor"), QStringLiteral("Inválidos"),
         QStringLiteral("Sin\ndatos"), QStringLiteral("Días\nbajados"),
         QStringLiteral("Días\nal día")});
    // A job checks the day before its interval too (the value held at its
    // first instant may come from there) and "GENERAR SERIES" also the day
    // after: the day columns count those days with the interval's.
    tablaCalidad->horizontalHeaderItem(4)->setToolTip(
        QStringLiteral("Días del almacén bajados del servicio de archivo para esta medida. "
                       "Cuentan también los días vecinos que el trabajo revisa: el anterior al "
                       "intervalo y, en GENERAR SERIES, el siguiente."));
    tablaCalidad->horizontalHeaderItem(5)->setToolTip(
        QStringLiteral("Días del almacén que ya estaban al día y no se bajaron. Cuentan también "
                       "los días vecinos que el trabajo revisa: el anterior al intervalo y, en "
                       "GENERAR SERIES, el siguiente."));
    tablaCalidad->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control (arrows move among its cells).
    tablaCalidad->setTabKeyNavigation(false);
    tablaCalidad->setWordWrap(false);
    tablaCalidad->setTextElideMode(Qt::ElideMiddle);
    tablaCalidad->verticalHeader()->setVisible(false);
    QHeaderView* cabecera = tablaCalidad->horizontalHeader();
    // The numbers as wide as their contents, the names taking the rest (the
    // panel widens to fit them: see LlenarTabla).
    cabecera->setSectionResizeMode(QHeaderView::ResizeToContents);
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
    division->setStretchFactor(0, 1);
    division->setStretchFactor(1, 0);
    division->setChildrenCollapsible(false);
    vista->setMinimumWidth(360);
    lado_->setMinimumWidth(kAnchoLadoMinimo);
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

    setTabOrder(vista, listaSeries);
    setTabOrder(listaSeries, tablaCalidad);
    setTabOrder(tablaCalidad, lLectura);
    setTabOrder(lLectura, bAcercar);
    setTabOrder(bAcercar, bAlejar);
    setTabOrder(bAlejar, bRestablecer);
    setTabOrder(bRestablecer, bGuardarImagen);

    // A wider or narrower chart holds more or fewer ticks.
    connect(grafico_, &QChart::plotAreaChanged, this, &TGraficoSeries::MarcarTiempo);
    connect(bAcercar, &QPushButton::clicked, this, &TGraficoSeries::Acercar);
    connect(bAlejar, &QPushButton::clicked, this, &TGraficoSeries::Alejar);
    connect(aAcercar, &QAction::triggered, this, &TGraficoSeries::Acercar);
    connect(aAlejar, &QAction::triggered, this, &TGraficoSeries::Alejar);
    connect(bRestablecer, &QPushButton::clicked, this, &TGraficoSeries::RestablecerZoom);
    connect(bGuardarImagen, &QPushButton::clicked, this, &TGraficoSeries::GuardarImagen);
    connect(listaSeries, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int j = listaSeries->row(item);
        if (j >= 0) FijarVisible(static_cast<size_t>(j), item->checkState() == Qt::Checked);
    });
}

TGraficoSeries::~TGraficoSeries() {
    // The chart and its axes go with the child widgets, after this object's
    // members: nothing they signal on the way may reach this object.
    vista->viewport()->removeEventFilter(this);
    vista->removeEventFilter(this);
    grafico_->disconnect(this);
    for (QAbstractAxis* eje : grafico_->axes()) eje->disconnect(this);
}

void TGraficoSeries::Limpiar() {
    // Forgotten before they go: removing them changes the plot area, whose
    // handler must not reach an axis being deleted.
    ejeTiempo_ = nullptr;
    ejeValores_ = ejeSegundo_ = ejeGrados_ = nullptr;
    topes_.clear();
    grafico_->removeAllSeries();
    for (QAbstractAxis* eje : grafico_->axes()) {
        grafico_->removeAxis(eje);
        delete eje;
    }
    curvas_.clear();
    archivo_.clear();
    lLectura->clear();
    bGuardarImagen->setEnabled(false);
    const QSignalBlocker bloqueo(listaSeries);
    listaSeries->clear();
    tablaCalidad->setRowCount(0);
}

void TGraficoSeries::MostrarError(const QString& texto) {
    Limpiar();
    grafico_->setTitle(QString());
    lArchivo->setText(texto);
}

void TGraficoSeries::Mostrar(const TSeriesDeDatos& serie, const TDAOfBoolean& esAngulo,
                             const std::vector<TCalidadMedida>& calidad, const QString& central) {
    Limpiar();
    archivo_ = serie.archivo;
    lArchivo->setText(Texto(serie.archivo));
    const QString cabeza = central.isEmpty()
                               ? Texto(TextoDeRuta(RutaDeTexto(serie.archivo).filename()))
                               : QStringLiteral("Central ") + central;
    grafico_->setTitle(
        QStringLiteral("<b>%1</b><br>paso de %2, %3")
            .arg(cabeza.toHtmlEscaped(), TextoPaso(serie.periodoHoras), TextoIntervalo(serie)));

    // Times on the axis are the file's date-times (days since 1899-12-30).
    const auto x = [&](int32_t i) {
        return serie.primeraMuestra + (i - 1) * serie.dtEntreMuestras;
    };

    // The series, their units, and the samples with a value, in runs.
    std::vector<TCalidadMedida> cuentas;
    const size_t nSeries = serie.seriesActuales.size();
    std::vector<std::vector<TTramo>> tramosDe(nSeries);
    for (size_t j = 0; j < nSeries; ++j) {
        const TVectR& v = *serie.seriesActuales[j];
        Curva curva;
        const std::string nombre = j < serie.nombres.size() ? serie.nombres[j] : std::string();
        curva.nombre = nombre.empty() ? QStringLiteral("Serie %1").arg(j + 1) : Texto(nombre);
        curva.angulo =
            j < esAngulo.size() ? static_cast<bool>(esAngulo[j]) : NombreDeAngulo(curva.nombre);
        // The deviation column is in the units of the first measure.
        curva.unidad = curva.nombre == kDesvio && !curvas_.empty() ? curvas_.front().unidad
                                                                   : Texto(UnidadDeNombre(nombre));
        TRecorridoSerie recorrido = RecorrerSerie(v, curva.angulo);
        TCalidadMedida cuenta;
        cuenta.nombre = nombre;
        cuenta.pasos = recorrido.cuenta;
        curva.x.reserve(static_cast<size_t>(std::max(v.n(), 0)));
        curva.y.reserve(static_cast<size_t>(std::max(v.n(), 0)));
        for (const TTramo& t : recorrido.tramos) {
            for (int32_t i = t.desde; i <= t.hasta; ++i) {
                curva.x.push_back(x(i));
                curva.y.push_back(v[i]);
            }
        }
        tramosDe[j] = std::move(recorrido.tramos);
        if (curva.nombre != kDesvio) cuentas.push_back(cuenta);
        curvas_.push_back(std::move(curva));
    }

    // Units onto axes: the main one at the left, a second one at the right
    // for a unit of another order of magnitude, degrees on their own.
    std::vector<TRangoUnidad> rangos;
    QStringList unidades;
    for (const Curva& c : curvas_) {
        if (c.angulo || c.y.empty()) continue;
        const auto [menor, mayor] = std::minmax_element(c.y.begin(), c.y.end());
        const qsizetype k = unidades.indexOf(c.unidad);
        if (k < 0) {
            unidades << c.unidad;
            rangos.push_back({Bytes(c.unidad), *menor, *mayor});
        } else {
            TRangoUnidad& r = rangos[static_cast<size_t>(k)];
            r.minimo = std::min(r.minimo, *menor);
            r.maximo = std::max(r.maximo, *mayor);
        }
    }
    const std::vector<int> ejeDeUnidad = EjesDeUnidades(rangos);
    QStringList unidadesDeEje[2];
    double minimo[2] = {std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity()};
    double maximo[2] = {-minimo[0], -minimo[0]};
    for (Curva& c : curvas_) {
        if (c.angulo) {
            c.eje = 2;
            continue;
        }
        const qsizetype k = unidades.indexOf(c.unidad);
        c.eje = k < 0 ? 0 : ejeDeUnidad[static_cast<size_t>(k)];
        unidadesDeEje[c.eje] << c.unidad;
        if (k >= 0) {
            minimo[c.eje] = std::min(minimo[c.eje], rangos[static_cast<size_t>(k)].minimo);
            maximo[c.eje] = std::max(maximo[c.eje], rangos[static_cast<size_t>(k)].maximo);
        }
    }

    ejeTiempo_ = new QCategoryAxis;
    ejeTiempo_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    ejeTiempo_->setTitleText(QStringLiteral("Fecha y hora"));
    grafico_->addAxis(ejeTiempo_, Qt::AlignBottom);
    const auto nuevoEje = [&](const QString& titulo, Qt::Alignment lado) {
        auto* eje = new QValueAxis;
        eje->setTitleText(titulo);
        eje->setLabelFormat(QStringLiteral("%g"));  // "50", "2.5": no needless decimals
        grafico_->addAxis(eje, lado);
        return eje;
    };
    ejeValores_ = nuevoEje(TituloDeUnidades(unidadesDeEje[0]), Qt::AlignLeft);
    // Only the main axis draws grid lines: two sets of lines that do not
    // meet would only confuse.
    if (!unidadesDeEje[1].isEmpty()) {
        ejeSegundo_ = nuevoEje(TituloDeUnidades(unidadesDeEje[1]), Qt::AlignRight);
        ejeSegundo_->setGridLineVisible(false);
    }
    if (std::any_of(curvas_.begin(), curvas_.end(), [](const Curva& c) { return c.angulo; })) {
        ejeGrados_ = nuevoEje(QStringLiteral("Grados (°)"), Qt::AlignRight);
        ejeGrados_->setRange(0, 360);
        ejeGrados_->setTickCount(5);
        ejeGrados_->setGridLineVisible(false);
    }
    QValueAxis* ejes[] = {ejeValores_, ejeSegundo_, ejeGrados_};

    // One line piece per run of values (RecorrerSerie cut them at the marks
    // and at the turns across north).
    for (size_t j = 0; j < curvas_.size(); ++j) {
        Curva& curva = curvas_[j];
        const QColor color = ColorDeSerie(j);
        const TVectR& v = *serie.seriesActuales[j];
        for (const TTramo& t : tramosDe[j]) {
            QList<QPointF> puntos;
            puntos.reserve(t.hasta - t.desde + 1);
            for (int32_t i = t.desde; i <= t.hasta; ++i) puntos.append(QPointF(x(i), v[i]));
            auto* tramo = new QLineSeries;
            tramo->replace(puntos);
            tramo->setName(curva.nombre);
            grafico_->addSeries(tramo);
            tramo->attachAxis(ejeTiempo_);
            tramo->attachAxis(ejes[curva.eje]);
            tramo->setColor(color);
            curva.tramos.push_back(tramo);
            curva.puntos += static_cast<int>(puntos.size());
        }

        auto* item = new QListWidgetItem(Muestra(color), curva.nombre);
        const QString eje = curva.eje == 2 ? QStringLiteral("eje de grados, a la derecha")
                            : curva.eje == 1
                                ? QStringLiteral("segundo eje de valores, a la derecha")
                                : QStringLiteral("eje de valores, a la izquierda");
        item->setToolTip(curva.nombre + QStringLiteral(" (") + eje + QStringLiteral(")"));
        item->setData(Qt::AccessibleDescriptionRole, eje);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        const QSignalBlocker bloqueo(listaSeries);
        listaSeries->addItem(item);
    }

    // Ranges: the time axis widened to whole steps of its ticks, the values
    // with a margin and round ends. They are the limits of any zoom.
    const TMarcasTiempo marcas =
        MarcasDeTiempo(x(1), x(std::max(serie.nPuntos, 1)), MaxIntervalos(), true);
    if (!marcas.marcas.empty()) ejeTiempo_->setRange(marcas.desde, marcas.hasta);
    topes_.push_back({ejeTiempo_, ejeTiempo_->min(), ejeTiempo_->max()});
    for (int k = 0; k < 2; ++k) {
        if (!ejes[k]) continue;
        if (minimo[k] <= maximo[k]) {
            const double margen = minimo[k] == maximo[k] ? 1.0 : (maximo[k] - minimo[k]) * 0.05;
            // Values that are never negative keep the axis from going below zero.
            const double desde =
                minimo[k] >= 0 ? std::max(0.0, minimo[k] - margen) : minimo[k] - margen;
            ejes[k]->setRange(desde, maximo[k] + margen);
            ejes[k]->applyNiceNumbers();
        }
        topes_.push_back({ejes[k], ejes[k]->min(), ejes[k]->max()});
    }
    if (ejeGrados_) topes_.push_back({ejeGrados_, 0, 360});
    for (size_t k = 0; k < topes_.size(); ++k) {
        connect(topes_[k].eje, &QValueAxis::rangeChanged, this, [this, k] {
            if (k >= topes_.size()) return;
            Acotar(topes_[k]);
            if (k == 0) MarcarTiempo();
        });
    }
    MarcarTiempo();

    bGuardarImagen->setEnabled(!curvas_.empty());
    if (calidad.empty()) {
        LlenarTabla(cuentas, false);
    } else {
        LlenarTabla(calidad, true);
    }
}

int TGraficoSeries::MaxIntervalos() const {
    const double ancho = grafico_->plotArea().width();
    if (ancho < 100) return 8;  // not laid out yet (a hidden page)
    return std::clamp(static_cast<int>(ancho / kAnchoMarca), 2, 12);
}

void TGraficoSeries::MarcarTiempo() {
    if (!ejeTiempo_) return;
    const TMarcasTiempo m =
        MarcasDeTiempo(ejeTiempo_->min(), ejeTiempo_->max(), MaxIntervalos(), false);
    for (const QString& etiqueta : ejeTiempo_->categoriesLabels()) ejeTiempo_->remove(etiqueta);
    ejeTiempo_->setStartValue(ejeTiempo_->min());
    for (size_t i = 0; i < m.marcas.size(); ++i)
        ejeTiempo_->append(EtiquetaDeEje(m, i), m.marcas[i]);
}

void TGraficoSeries::Acotar(const Tope& tope) {
    if (ajustando_) return;
    QValueAxis* eje = tope.eje;
    const double ancho = std::min(eje->max() - eje->min(), tope.maximo - tope.minimo);
    double a = eje->min(), b = eje->max();
    if (a < tope.minimo) {
        a = tope.minimo;
        b = a + ancho;
    }
    if (b > tope.maximo) {
        b = tope.maximo;
        a = b - ancho;
    }
    if (a == eje->min() && b == eje->max()) return;
    ajustando_ = true;
    eje->setRange(a, b);
    ajustando_ = false;
}

void TGraficoSeries::Acercar() {
    if (!topes_.empty()) grafico_->zoomIn();
}

void TGraficoSeries::Alejar() {
    if (!topes_.empty()) grafico_->zoomOut();
}

void TGraficoSeries::RestablecerZoom() {
    grafico_->zoomReset();
    for (const Tope& t : topes_) t.eje->setRange(t.minimo, t.maximo);
}

bool TGraficoSeries::GuardarImagen() {
    if (curvas_.empty()) return false;
    const QString sugerido = Texto(TextoDeRuta(RutaDeTexto(archivo_).replace_extension(".png")));
    const std::optional<QString> elegido = Presentador().ElegirArchivoParaGuardar(
        this, QStringLiteral("Guardar imagen"), QStringLiteral("Imagen PNG (*.png)"), sugerido);
    if (!elegido) return false;
    QString ruta = *elegido;
    if (!ruta.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) ruta += QStringLiteral(".png");

    // A picture for a report names its lines: the chart's own legend, one
    // entry per series (not per piece), is shown below it while it is taken.
    QLegend* leyenda = grafico_->legend();
    leyenda->setAlignment(Qt::AlignBottom);
    leyenda->show();
    for (const Curva& c : curvas_) {
        for (size_t k = 0; k < c.tramos.size(); ++k) {
            for (QLegendMarker* m : leyenda->markers(c.tramos[k])) m->setVisible(k == 0);
        }
    }
    // At a fixed size of its own, so that the picture does not depend on the
    // window's: the ticks are chosen again for that width.
    const QSizeF enPantalla = grafico_->size();
    grafico_->resize(QSizeF(kImagen));
    grafico_->layout()->activate();
    MarcarTiempo();
    QImage imagen(kImagen, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::white);
    {
        QPainter pintor(&imagen);
        pintor.setRenderHint(QPainter::Antialiasing);
        grafico_->scene()->render(&pintor, QRectF(QPointF(0, 0), QSizeF(kImagen)),
                                  grafico_->sceneBoundingRect());
    }
    leyenda->hide();
    grafico_->resize(enPantalla);
    grafico_->layout()->activate();
    MarcarTiempo();

    // Written whole or not at all: a failed write leaves no partial picture.
    QSaveFile archivo(ruta);
    QString causa;
    if (!archivo.open(QIODevice::WriteOnly)) {
        causa = archivo.errorString();
    } else {
        QImageWriter escritor(&archivo, "png");
        if (!escritor.write(imagen)) {
            causa = escritor.errorString();
            archivo.cancelWriting();
        } else if (!archivo.commit()) {
            causa = archivo.errorString();
        }
    }
    if (causa.isEmpty()) return true;
    Presentador().Error(this, QStringLiteral("No se pudo guardar la imagen en \"%1\": %2. Elija "
                                             "otra carpeta o nombre y vuelva a intentarlo.")
                                  .arg(ruta, causa));
    return false;
}

QString TGraficoSeries::Lectura(size_t c, size_t i) const {
    const Curva& curva = curvas_[c];
    QString valor = QString::number(curva.y[i], 'g', 6);
    if (!curva.unidad.isEmpty()) valor += u' ' + curva.unidad;
    return curva.nombre + QStringLiteral(" · ") + Texto(TextoFechaHora(curva.x[i])) +
           QStringLiteral(" · ") + valor;
}

void TGraficoSeries::MostrarLectura(size_t c, size_t i) {
    curvaLectura_ = c;
    indiceLectura_ = i;
    const QString texto = Lectura(c, i);
    lLectura->setText(texto);
    const Curva& curva = curvas_[c];
    const QPointF enGrafico =
        grafico_->mapToPosition(QPointF(curva.x[i], curva.y[i]), curva.tramos.front());
    const QPoint enVista = vista->mapFromScene(grafico_->mapToScene(enGrafico));
    QToolTip::showText(vista->viewport()->mapToGlobal(enVista), texto, vista);
}

QString TGraficoSeries::LeerEn(const QPoint& posicion) {
    const QPointF enGrafico = grafico_->mapFromScene(vista->mapToScene(posicion));
    if (!grafico_->plotArea().contains(enGrafico)) return {};
    double mejor = std::numeric_limits<double>::infinity();
    size_t mejorCurva = 0, mejorIndice = 0;
    for (size_t c = 0; c < curvas_.size(); ++c) {
        const Curva& curva = curvas_[c];
        if (curva.x.empty() || curva.tramos.empty() || !curva.tramos.front()->isVisible()) continue;
        QLineSeries* s = curva.tramos.front();
        const double xv = grafico_->mapToValue(enGrafico, s).x();
        const size_t k = static_cast<size_t>(std::lower_bound(curva.x.begin(), curva.x.end(), xv) -
                                             curva.x.begin());
        for (size_t i : {k == 0 ? k : k - 1, std::min(k, curva.x.size() - 1)}) {
            const QPointF p = grafico_->mapToPosition(QPointF(curva.x[i], curva.y[i]), s);
            const double d = std::hypot(p.x() - enGrafico.x(), p.y() - enGrafico.y());
            if (d < mejor) {
                mejor = d;
                mejorCurva = c;
                mejorIndice = i;
            }
        }
    }
    // Near enough: within a few pixels of a sample, or of the line halfway
    // to the next one.
    double separacion = 0;
    if (mejor < std::numeric_limits<double>::infinity()) {
        const Curva& curva = curvas_[mejorCurva];
        if (curva.x.size() > 1) {
            const QPointF a =
                grafico_->mapToPosition(QPointF(curva.x[0], curva.y[0]), curva.tramos.front());
            const QPointF b =
                grafico_->mapToPosition(QPointF(curva.x[1], curva.y[0]), curva.tramos.front());
            separacion = std::abs(b.x() - a.x());
        }
    }
    if (!(mejor <= 10 + separacion / 2)) return {};
    MostrarLectura(mejorCurva, mejorIndice);
    return lLectura->text();
}

void TGraficoSeries::MoverLectura(int paso, int serie) {
    std::vector<size_t> visibles;
    for (size_t c = 0; c < curvas_.size(); ++c) {
        const Curva& curva = curvas_[c];
        if (!curva.x.empty() && !curva.tramos.empty() && curva.tramos.front()->isVisible()) {
            visibles.push_back(c);
        }
    }
    if (visibles.empty()) return;
    auto donde = std::find(visibles.begin(), visibles.end(), curvaLectura_);
    size_t c = donde == visibles.end() ? visibles.front() : *donde;
    size_t i = donde == visibles.end() ? 0 : indiceLectura_;
    if (serie != 0 && donde != visibles.end()) {
        const auto n = static_cast<std::ptrdiff_t>(visibles.size());
        const std::ptrdiff_t k = ((donde - visibles.begin()) + serie % n + n) % n;
        // The same instant, or the nearest one, in the other series.
        const double t = curvas_[c].x[std::min(i, curvas_[c].x.size() - 1)];
        c = visibles[static_cast<size_t>(k)];
        const auto& xs = curvas_[c].x;
        i = static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), t) - xs.begin());
    }
    const auto n = static_cast<std::ptrdiff_t>(curvas_[c].x.size());
    const std::ptrdiff_t nuevo =
        std::clamp(static_cast<std::ptrdiff_t>(i) + paso, std::ptrdiff_t{0}, n - 1);
    MostrarLectura(c, static_cast<size_t>(nuevo));
}

bool TGraficoSeries::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == vista->viewport()) {
        if (evento->type() == QEvent::MouseMove) {
            LeerEn(static_cast<QMouseEvent*>(evento)->position().toPoint());
        }
    } else if (objeto == vista && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        switch (tecla) {
            case Qt::Key_Left:
                MoverLectura(-1, 0);
                return true;
            case Qt::Key_Right:
                MoverLectura(1, 0);
                return true;
            case Qt::Key_Up:
                MoverLectura(0, -1);
                return true;
            case Qt::Key_Down:
                MoverLectura(0, 1);
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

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
            if (k > 0) celda->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (k == 0) celda->setToolTip(celdas[k]);
            tablaCalidad->setItem(static_cast<int>(i), k, celda);
        }
    }
    // The panel beside the chart widens, within limits, to show the whole
    // table; the chart keeps the rest. Past the limit a name is shortened in
    // the middle, and its cell's tooltip holds it whole.
    int ancho = 2 * tablaCalidad->frameWidth() +
                tablaCalidad->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int k = 0; k < tablaCalidad->columnCount(); ++k) {
        int columna = tablaCalidad->horizontalHeader()->sectionSizeHint(k);
        for (int i = 0; i < tablaCalidad->rowCount(); ++i) {
            columna = std::max(
                columna,
                tablaCalidad->sizeHintForIndex(tablaCalidad->model()->index(i, k)).width());
        }
        ancho += columna + (tablaCalidad->showGrid() ? 1 : 0);
    }
    lado_->setMinimumWidth(std::clamp(ancho, kAnchoLadoMinimo, kAnchoLadoMaximo));
}

void TGraficoSeries::FijarVisible(size_t indice, bool visible) {
    if (indice >= curvas_.size()) return;
    for (QLineSeries* tramo : curvas_[indice].tramos) tramo->setVisible(visible);
}

}  // namespace varn
