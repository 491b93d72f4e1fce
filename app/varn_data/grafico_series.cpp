#include "grafico_series.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "controles.h"
#include "scada_store/escritor_series.h"
#include "series/series_datos.h"

namespace varn {
namespace {

// Day number of 1970-01-01 (the epoch of the time axis).
constexpr double kDiaEpoca = 25569.0;
constexpr double kMsPorDia = 86400000.0;

// The series' last column, the deviation of the first measure.
const QString kDesvio = QStringLiteral("Var(vel)");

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
        QStringLiteral("Arrastre un rectángulo para acercar; los botones acercan, alejan y "
                       "restablecen la vista"));

    lArchivo = Etiqueta("lArchivo", QStringLiteral("Ninguna serie a la vista."), this);
    lArchivo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lArchivo->setWordWrap(true);
    bAcercar = Boton("bAcercar", QStringLiteral("Acercar"), this);
    bAlejar = Boton("bAlejar", QStringLiteral("Alejar"), this);
    bRestablecer = Boton("bRestablecer", QStringLiteral("Restablecer zoom"), this);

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
    tablaCalidad->setEditTriggers(QAbstractItemView::NoEditTriggers);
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

    auto* botones = new QHBoxLayout;
    botones->addWidget(lArchivo, 1);
    botones->addWidget(bAcercar);
    botones->addWidget(bAlejar);
    botones->addWidget(bRestablecer);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(division, 1);
    todo->addLayout(botones);

    setTabOrder(vista, listaSeries);
    setTabOrder(listaSeries, tablaCalidad);
    setTabOrder(tablaCalidad, bAcercar);
    setTabOrder(bAcercar, bAlejar);
    setTabOrder(bAlejar, bRestablecer);

    connect(bAcercar, &QPushButton::clicked, this, [this] { grafico_->zoomIn(); });
    connect(bAlejar, &QPushButton::clicked, this, [this] { grafico_->zoomOut(); });
    connect(bRestablecer, &QPushButton::clicked, this, &TGraficoSeries::RestablecerZoom);
    connect(listaSeries, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int j = listaSeries->row(item);
        if (j >= 0) FijarVisible(static_cast<size_t>(j), item->checkState() == Qt::Checked);
    });
}

void TGraficoSeries::Limpiar() {
    grafico_->removeAllSeries();
    for (QAbstractAxis* eje : grafico_->axes()) {
        grafico_->removeAxis(eje);
        delete eje;
    }
    ejeGrados_ = nullptr;
    curvas_.clear();
    const QSignalBlocker bloqueo(listaSeries);
    listaSeries->clear();
    tablaCalidad->setRowCount(0);
}

void TGraficoSeries::MostrarError(const QString& texto) {
    Limpiar();
    grafico_->setTitle(QString());
    lArchivo->setText(texto);
}

void TGraficoSeries::RestablecerZoom() { grafico_->zoomReset(); }

void TGraficoSeries::Mostrar(const TSeriesDeDatos& serie, const TDAOfBoolean& esAngulo,
                             const std::vector<TCalidadMedida>& calidad) {
    Limpiar();
    lArchivo->setText(Texto(serie.archivo));
    grafico_->setTitle(Texto(std::filesystem::path(serie.archivo).filename().string()));

    // Times on the axis: the file's civil times, shown as they are written
    // (the axis formats in local time, so the local offset is taken off).
    const double utc0 = (serie.primeraMuestra - kDiaEpoca) * kMsPorDia;
    const double desfase =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(utc0)).offsetFromUtc() * 1000.0;
    const auto x = [&](int32_t i) {
        return utc0 + (i - 1) * serie.dtEntreMuestras * kMsPorDia - desfase;
    };

    auto* ejeTiempo = new QDateTimeAxis;
    ejeTiempo->setFormat(QStringLiteral("dd/MM hh:mm"));
    ejeTiempo->setTitleText(QStringLiteral("Fecha y hora"));
    ejeTiempo->setTickCount(5);
    grafico_->addAxis(ejeTiempo, Qt::AlignBottom);
    auto* ejeValores = new QValueAxis;
    ejeValores->setTitleText(QStringLiteral("Valor"));
    grafico_->addAxis(ejeValores, Qt::AlignLeft);

    double minimo = std::numeric_limits<double>::infinity();
    double maximo = -minimo;
    std::vector<TCalidadMedida> cuentas;
    const size_t nSeries = serie.seriesActuales.size();
    for (size_t j = 0; j < nSeries; ++j) {
        const TVectR& v = *serie.seriesActuales[j];
        Curva curva;
        curva.nombre = j < serie.nombres.size() ? Texto(serie.nombres[j])
                                                : QStringLiteral("Serie %1").arg(j + 1);
        curva.angulo =
            j < esAngulo.size() ? static_cast<bool>(esAngulo[j]) : NombreDeAngulo(curva.nombre);
        if (curva.angulo && !ejeGrados_) {
            ejeGrados_ = new QValueAxis;
            ejeGrados_->setRange(0, 360);
            ejeGrados_->setTickCount(5);
            ejeGrados_->setTitleText(QStringLiteral("Grados"));
            grafico_->addAxis(ejeGrados_, Qt::AlignRight);
        }
        TCalidadMedida cuenta;
        cuenta.nombre = serie.nombres.size() > j ? serie.nombres[j] : std::string();

        // One piece per run of values; a mark ends the piece.
        QList<QPointF> puntos;
        const QColor color = ColorDeSerie(j);
        const auto cerrarTramo = [&] {
            if (puntos.isEmpty()) return;
            auto* tramo = new QLineSeries;
            tramo->replace(puntos);
            tramo->setName(curva.nombre);
            grafico_->addSeries(tramo);
            tramo->attachAxis(ejeTiempo);
            tramo->attachAxis(curva.angulo ? ejeGrados_ : ejeValores);
            tramo->setColor(color);
            curva.tramos.push_back(tramo);
            curva.puntos += static_cast<int>(puntos.size());
            puntos.clear();
        };
        for (int32_t i = 1; i <= v.n(); ++i) {
            const double valor = v[i];
            const TClaseValor clase = ClasificarValor(valor);
            cuenta.pasos.Contar(clase);
            if (clase != TClaseValor::Valor || !std::isfinite(valor)) {
                cerrarTramo();
                continue;
            }
            // A direction that turns across north is not drawn as a sweep
            // through every other direction.
            if (curva.angulo && !puntos.isEmpty() && std::abs(valor - puntos.last().y()) > 180) {
                cerrarTramo();
            }
            puntos.append(QPointF(x(i), valor));
            if (!curva.angulo) {
                minimo = std::min(minimo, valor);
                maximo = std::max(maximo, valor);
            }
        }
        cerrarTramo();
        if (curva.nombre != kDesvio) cuentas.push_back(cuenta);

        auto* item = new QListWidgetItem(Muestra(color), curva.nombre);
        const QString eje = curva.angulo ? QStringLiteral("eje de grados, a la derecha")
                                         : QStringLiteral("eje de valores, a la izquierda");
        item->setToolTip(curva.nombre + QStringLiteral(" (") + eje + QStringLiteral(")"));
        item->setData(Qt::AccessibleDescriptionRole, eje);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        {
            const QSignalBlocker bloqueo(listaSeries);
            listaSeries->addItem(item);
        }
        curvas_.push_back(std::move(curva));
    }

    if (serie.nPuntos > 0) {
        ejeTiempo->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x(1))),
                            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x(serie.nPuntos))));
    }
    if (minimo <= maximo) {
        const double margen = minimo == maximo ? 1.0 : (maximo - minimo) * 0.05;
        ejeValores->setRange(minimo - margen, maximo + margen);
        ejeValores->applyNiceNumbers();
    }
    if (calidad.empty()) {
        LlenarTabla(cuentas, false);
    } else {
        LlenarTabla(calidad, true);
    }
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
