// The chart page on its own, over small series files: the axes fitted to
// the data with round ticks, value axes titled with their units, zoom and pan
// within the data, gaps that show, angles recognised in an opened file, the
// picture saved as PNG of the view, the read-out under the pointer and from
// the keyboard, the accessible name and description, and pictures of a
// week, a year, a zoom, the gaps, a second axis, degrees and the read-out.
#include "grafico_series.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>

#include "comun/carpeta_temporal.h"
#include "pruebas_widgets.h"
#include "series/series_datos.h"
#include "support/fechas.h"

namespace varn::prueba {
namespace {

namespace fs = std::filesystem;

// A day of hourly samples from 2024-03-01 in the plain layout: power with
// two invalid steps, wind with a step without data, direction, deviation.
// `potenciaMaxima` sets the power's scale against the wind's 1..11 m/s;
// `nombreDireccion` names the direction column.
std::string ArchivoSerie(double potenciaMaxima,
                         const std::string& nombreDireccion = "Dirección_del_viento_(°)") {
    std::string t =
        "4\tNSeries\r\n2024\t3\t1\t0\t0\t0\t// año  mes dia hora minuto segundo  fecha de la "
        "primera muestra\r\n 1.0000000000000000E+000\t// Período de muestreo en horas\r\n"
        "24\tNPuntos\r\n1\tPuntos por ciclo\r\n"
        "\tPotencia_activa_(MW)\tVelocidad_del_viento_(m/s)\t" +
        nombreDireccion + "\tVar(vel)\r\n";
    for (int i = 0; i < 24; ++i) {
        const double potencia = potenciaMaxima * (0.6 + 0.4 * std::sin(i / 4.0));
        const double viento = 6 + 5 * std::sin(i / 3.0);
        t += std::to_string(45352 + i / 24.0) + "\t" +
             (i == 5 || i == 6 ? std::string("-555555") : std::to_string(potencia)) + "\t" +
             (i == 10 ? std::string("-121111") : std::to_string(viento)) + "\t" +
             std::to_string((i * 40) % 360) + "\t" + std::to_string(0.5 + (i % 3) * 0.25) + "\r\n";
    }
    return t;
}

// `dias` days of 10-minute samples from 2024-01-01 for 4 series, with a day
// of invalid power in the middle.
std::string ArchivoLargo(int dias) {
    const int n = dias * 144;
    std::string t =
        "4\tNSeries\r\n2024\t1\t1\t0\t0\t0\t// fecha\r\n0.16666666666666666\t// "
        "Período de muestreo en horas\r\n" +
        std::to_string(n) +
        "\tNPuntos\r\n1\tPuntos por ciclo\r\n\tPotencia_activa_(MW)\tVelocidad_del_"
        "viento_(m/s)\tDirección_del_viento_(°)\tVar(vel)\r\n";
    char linea[160];
    for (int i = 0; i < n; ++i) {
        const double d = i / 144.0, h = (i % 144) / 6.0;
        const bool hueco = i / 144 == dias / 2;
        // Slow swings over weeks and a daily cycle.
        const double potencia =
            hueco ? -555555 : 60 + 40 * std::sin(d / 7.0) * (0.7 + 0.3 * std::sin(h / 3.8));
        const double viento = 7 + 3 * std::sin(d / 5.0) + 1.5 * std::sin(h / 3.8);
        const double dir = 200 + 120 * std::sin(d / 6.5);
        std::snprintf(linea, sizeof linea, "%.8f\t%.3f\t%.3f\t%.1f\t%.3f\r\n", 45292 + i / 144.0,
                      potencia, viento, dir, 0.5 + (i % 5) * 0.1);
        t += linea;
    }
    return t;
}

// Hours from midnight of 2024-03-01 of a date-time.
double Horas(double t) { return (t - DiaDeFecha(2024, 3, 1)) * 24; }

// A picture of the chart; on a high-DPI screen under its own name
// ("grafico_zoom_dpi2").
void CapturarGrafico(QWidget& w, const QString& nombre) {
    const double dpr = w.devicePixelRatioF();
    Capturar(w, dpr == 1 ? nombre : nombre + QStringLiteral("_dpi") + QString::number(dpr));
}

QString Accesible(QWidget* w, QAccessible::Text campo) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(campo) : QString();
}

class PruebaGrafico : public QObject {
    Q_OBJECT

  private:
    CarpetaTemporal dir_{"grafico"};

    std::unique_ptr<TGraficoSeries> Grafico(const std::string& contenido,
                                            const QString& central = {},
                                            const TDAOfBoolean& angulos = {false, false, true,
                                                                           false}) {
        const fs::path archivo = dir_ / "c10_horaria.sas";
        EscribirArchivo(archivo, contenido);
        const auto serie = TSeriesDeDatos::CreateFromArchivo(archivo.string());
        auto g = std::make_unique<TGraficoSeries>();
        g->resize(1000, 560);
        g->show();
        g->activateWindow();  // the zoom keys are shortcuts of an active window
        if (!QTest::qWaitForWindowActive(g.get())) return nullptr;
        g->Mostrar(*serie, angulos, {}, central);
        QCoreApplication::processEvents();
        g->vista->repaint();  // lays the plan out for the chart's size
        return g;
    }
    std::unique_ptr<TGraficoSeries> Grafico(double potenciaMaxima, const QString& central = {}) {
        return Grafico(ArchivoSerie(potenciaMaxima), central);
    }

    // Every tick of the plan on screen: time ticks at round instants of one
    // round step, inside the view, no closer than a label's width; value
    // ticks at whole multiples of a round step, labels without long decimals.
    static void VerificarMarcasRedondas(const TGraficoSeries& g) {
        const TPlanGrafico& p = g.plan();
        const auto& m = p.tiempo.marcas;
        QVERIFY(m.size() >= 2);
        // The year on the first label ("00:00\n01/03/2024", "ene 2024").
        QVERIFY2(QRegularExpression(QStringLiteral("(/| )20\\d\\d$"))
                     .match(QString::fromStdString(p.etiquetasTiempo.front()))
                     .hasMatch(),
                 p.etiquetasTiempo.front().c_str());
        const double pasoMin = (m[1] - m[0]) * 1440;
        for (size_t i = 0; i < m.size(); ++i) {
            const double minutos = m[i] * 1440;
            QVERIFY(std::abs(minutos - std::round(minutos)) < 1e-6);
            QVERIFY(m[i] >= p.vista.desde - 1e-9 && m[i] <= p.vista.hasta + 1e-9);
            if (i > 0 && pasoMin < 1440 * 28) {
                QVERIFY(std::abs((m[i] - m[i - 1]) * 1440 - pasoMin) < 1e-6);
                QVERIFY(std::fmod(std::round(minutos), std::round(pasoMin)) == 0);
            }
            if (i > 0)
                QVERIFY(p.XDeTiempo(m[i]) - p.XDeTiempo(m[i - 1]) >= p.medidas.anchoEtiqueta * 0.9);
        }
        const QRegularExpression redondo(QStringLiteral("^-?\\d+(\\.\\d{1,2})?$"));
        for (const TEjePlan& eje : p.ejes) {
            if (!eje.existe) continue;
            QVERIFY(!eje.marcas.marcas.empty());
            for (size_t i = 0; i < eje.marcas.marcas.size(); ++i) {
                const QString e = QString::fromStdString(eje.marcas.etiquetas[i]);
                QVERIFY2(redondo.match(e).hasMatch(), qPrintable(e));
                const double k = eje.marcas.marcas[i] / eje.marcas.paso;
                QVERIFY(std::abs(k - std::round(k)) < 1e-9);
            }
        }
    }

    // Pixels of a colour in pixel column x of an image of the chart, within
    // the plot area (in the chart's logical pixels; the image has dpr device
    // pixels to each of them).
    static int PixelesDeColor(const QImage& img, const QRectF& area, double dpr, int x,
                              const QColor& color) {
        int n = 0;
        for (int y = static_cast<int>(area.top() * dpr) + 1;
             y < static_cast<int>(area.bottom() * dpr); ++y) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
                std::abs(c.blue() - color.blue()) < 40)
                ++n;
        }
        return n;
    }

  private slots:
    void initTestCase() { PresentadorLimpio(); }

    void ejesConUnidades_data() {
        QTest::addColumn<double>("potenciaMaxima");
        QTest::addColumn<QString>("tituloPrincipal");
        QTest::addColumn<QString>("tituloSegundo");  // "" = no second axis
        QTest::addColumn<int>("ejeViento");
        QTest::newRow("del mismo orden") << 8.0 << "MW, m/s"
                                         << "" << 0;
        QTest::newRow("potencia diez veces mayor") << 150.0 << "MW"
                                                   << "m/s" << 1;
    }

    void ejesConUnidades() {
        QFETCH(double, potenciaMaxima);
        QFETCH(QString, tituloPrincipal);
        QFETCH(QString, tituloSegundo);
        QFETCH(int, ejeViento);
        auto g = Grafico(potenciaMaxima, "10: Parque Norte");
        QVERIFY(g);

        // The title names the plant, the step and the day.
        const QString titulo = g->titulo();
        QVERIFY2(titulo.contains("Central 10: Parque Norte") && titulo.contains("paso de 1 hora") &&
                     titulo.contains("el día 01/03/2024"),
                 qPrintable(titulo));

        // The time axis spans the data, first to last sample; round ticks.
        const TPlanGrafico& p = g->plan();
        QCOMPARE(Horas(p.vista.desde), 0.0);
        QVERIFY(std::abs(Horas(p.vista.hasta) - 23.0) < 1e-6);
        VerificarMarcasRedondas(*g);
        QVERIFY(p.tiempo.marcas.size() >= 4);  // every 6 hours or closer here

        // Units as axis titles; Var(vel) goes with the first measure (MW).
        QCOMPARE(QString::fromStdString(p.ejes[0].titulo), tituloPrincipal);
        QCOMPARE(p.ejes[1].existe ? QString::fromStdString(p.ejes[1].titulo) : QString(),
                 tituloSegundo);
        QCOMPARE(QString::fromStdString(p.ejes[2].titulo), QStringLiteral("Grados (°)"));
        QCOMPARE(p.ejes[2].desde, 0.0);
        QCOMPARE(p.ejes[2].hasta, 360.0);
        const auto& curvas = g->curvas();
        QCOMPARE(curvas.size(), size_t{4});
        QCOMPARE(curvas[0].eje, 0);
        QCOMPARE(curvas[1].eje, ejeViento);
        QCOMPARE(curvas[2].eje, 2);
        QCOMPARE(curvas[3].eje, 0);
        QCOMPARE(curvas[3].unidad, QStringLiteral("MW"));
        QCOMPARE(curvas[0].puntos, 22);  // two invalid steps are a gap
        // Every series within its axis's whole range.
        for (const TSerieGrafico& s : g->datos().series) {
            QVERIFY(s.minimo >= p.ejes[s.eje].desde && s.maximo <= p.ejes[s.eje].hasta);
        }
        QCOMPARE(g->listaSeries->item(1)->toolTip(),
                 curvas[1].nombre + (ejeViento ? " (segundo eje de valores, a la derecha)"
                                               : " (eje de valores, a la izquierda)"));

        // The day columns of the quality table say which days they count.
        const QString ayuda = g->tablaCalidad->horizontalHeaderItem(4)->toolTip();
        QVERIFY2(ayuda.contains("anterior al intervalo"), qPrintable(ayuda));

        if (!tituloSegundo.isEmpty()) CapturarGrafico(*g, "grafico_segundo_eje");
    }

    void huecosQueSeVen() {
        auto g = Grafico(150.0);
        QVERIFY(g);
        const QRectF area = g->areaDatos();
        const TPlanGrafico& p = g->plan();
        // One column of the plan to each device pixel: crisp on a high-DPI
        // screen (this test also runs with QT_SCALE_FACTOR=2).
        const double dpr = g->vista->devicePixelRatioF();
        QCOMPARE(p.medidas.ancho, static_cast<int>(std::lround(area.width() * dpr)));
        const double t0 = DiaDeFecha(2024, 3, 1);
        const QColor potencia = g->curvas()[0].color;
        // The pixel column of the grabbed chart at a time of day.
        const auto xDe = [&](double horas) {
            return static_cast<int>(area.left() * dpr + p.XDeTiempo(t0 + horas / 24));
        };
        // Power alone (no other line crosses those columns): invalid at
        // 05:00 and 06:00, so no line between 04:00 and 07:00.
        for (int j = 1; j < 4; ++j) g->listaSeries->item(j)->setCheckState(Qt::Unchecked);
        g->vista->repaint();
        const QImage sola = g->vista->grab().toImage();
        QCOMPARE(sola.width(), static_cast<int>(std::lround(g->vista->width() * dpr)));
        QCOMPARE(PixelesDeColor(sola, area, dpr, xDe(5.5), potencia), 0);
        QVERIFY(PixelesDeColor(sola, area, dpr, xDe(2.5), potencia) > 0);
        QVERIFY(PixelesDeColor(sola, area, dpr, xDe(12.5), potencia) > 0);
        // The same in the plan: the columns of the gap hold no value.
        for (auto c = static_cast<size_t>(p.XDeTiempo(t0 + 4.2 / 24));
             c < static_cast<size_t>(p.XDeTiempo(t0 + 6.8 / 24)); ++c)
            QVERIFY(!p.trazos[0].columnas[c].conValor);
        for (int j = 1; j < 4; ++j) g->listaSeries->item(j)->setCheckState(Qt::Checked);
        CapturarGrafico(*g->vista, "grafico_huecos");
    }

    void zoomHastaLosDatos() {
        auto g = Grafico(150.0);
        QVERIFY(g);
        const TVistaGrafico todo = g->vistaActual();
        QCOMPARE(todo, g->vistaCompleta());

        // Out from the whole file, or a pan: nothing moves.
        QTest::keySequence(g->vista, QKeySequence::ZoomOut);
        g->bAlejar->click();
        g->vista->setFocus();
        QTest::keyClick(g->vista, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(g->vistaActual(), todo);

        // In by the key: half the time, round ticks, the view in the title.
        QTest::keySequence(g->vista, QKeySequence::ZoomIn);
        g->vista->repaint();
        const TVistaGrafico cerca = g->vistaActual();
        QVERIFY(std::abs((cerca.hasta - cerca.desde) - (todo.hasta - todo.desde) / 2) < 1e-9);
        VerificarMarcasRedondas(*g);
        QVERIFY2(g->titulo().contains("vista del 01/03/2024 05:45 al 01/03/2024 17:15"),
                 qPrintable(g->titulo()));
        // Zoomed, Shift+Right pans later in time, never past the data.
        QTest::keyClick(g->vista, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(g->vistaActual().desde > cerca.desde);
        for (int i = 0; i < 20; ++i) QTest::keyClick(g->vista, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(g->vistaActual().hasta, todo.hasta);
        QCOMPARE(g->vistaActual().hasta - g->vistaActual().desde, cerca.hasta - cerca.desde);

        // Out twice: the whole file, no further.
        QTest::keySequence(g->vista, QKeySequence::ZoomOut);
        QTest::keySequence(g->vista, QKeySequence::ZoomOut);
        QCOMPARE(g->vistaActual(), todo);

        // A rectangle dragged with the mouse: time and values of the
        // rectangle, ticks at round values and round instants.
        const QRectF area = g->areaDatos();
        const QPoint a =
            (area.topLeft() + QPointF(area.width() * 0.23, area.height() * 0.17)).toPoint();
        const QPoint b =
            (area.topLeft() + QPointF(area.width() * 0.61, area.height() * 0.71)).toPoint();
        QTest::mousePress(g->vista, Qt::LeftButton, {}, a);
        QTest::mouseMove(g->vista, (a + b) / 2);
        QTest::mouseMove(g->vista, b);
        QTest::mouseRelease(g->vista, Qt::LeftButton, {}, b);
        g->vista->repaint();
        const TVistaGrafico z = g->vistaActual();
        QVERIFY2(std::abs(Horas(z.desde) - 23 * 0.23) < 0.1,
                 qPrintable(QString::number(Horas(z.desde))));
        QVERIFY(std::abs(Horas(z.hasta) - 23 * 0.61) < 0.1);
        QVERIFY(z.hastaEje[2] - z.desdeEje[2] < 360 * 0.6);
        VerificarMarcasRedondas(*g);
        CapturarGrafico(*g->vista, "grafico_zoom");

        // A view set past the data is brought back inside it.
        TVistaGrafico fuera = todo;
        fuera.desde = todo.desde - 0.5;
        fuera.hasta = todo.desde + 0.25;
        fuera.desdeEje[2] = -180;
        fuera.hastaEje[2] = 540;
        g->FijarVista(fuera);
        QCOMPARE(g->vistaActual().desde, todo.desde);
        QCOMPARE(g->vistaActual().hasta, todo.desde + 0.75);
        QCOMPARE(g->vistaActual().desdeEje[2], 0.0);
        QCOMPARE(g->vistaActual().hastaEje[2], 360.0);
        g->bRestablecer->click();
        QCOMPARE(g->vistaActual(), todo);
    }

    void guardarImagenDeLaVista() {
        auto g = Grafico(150.0, "10: Parque Norte");
        QVERIFY(g);
        PresentadorDePrueba& presentador = PresentadorLimpio();
        const fs::path destino = dir_ / "informe" / "grafico";
        fs::create_directories(destino.parent_path());
        presentador.archivoParaGuardar = QString::fromStdString(destino.string());
        g->bGuardarImagen->click();
        QVERIFY(presentador.cajas.isEmpty());
        QVERIFY(presentador.sugeridoParaGuardar.endsWith("c10_horaria.png"));
        const QString png = QString::fromStdString(destino.string()) + ".png";
        QImage entera;
        {
            // The reader lets go of the file before it is saved again: Windows
            // does not replace a file that is open.
            QImageReader lector(png);
            QCOMPARE(lector.format(), QByteArray("png"));
            entera = lector.read();
        }
        // Its own size, whatever the window's.
        QCOMPARE(entera.size(), QSize(1200, 720));
        QVERIFY(entera.save(QStringLiteral(VARN_CAPTURAS_DIR "/grafico_guardado.png")));

        // Zoomed: the picture is of the view, its title the interval in view.
        g->Acercar();
        g->resize(700, 400);
        QVERIFY(g->GuardarImagen());
        const QImage cerca = QImage(png);
        QCOMPARE(cerca.size(), QSize(1200, 720));
        QCOMPARE(cerca.convertToFormat(QImage::Format_RGB32),
                 g->Imagen(QSize(1200, 720)).convertToFormat(QImage::Format_RGB32));
        const QImage tituloEntera = entera.copy(0, 0, 1200, 40);
        QVERIFY(tituloEntera != cerca.copy(0, 0, 1200, 40));
        QVERIFY(cerca.save(QStringLiteral(VARN_CAPTURAS_DIR "/grafico_guardado_zoom.png")));

        // A folder that does not exist: an error box naming the file, no file.
        const QString malo = QString::fromStdString((dir_ / "no" / "hay.png").string());
        presentador.archivoParaGuardar = malo;
        QVERIFY(!g->GuardarImagen());
        QCOMPARE(presentador.cajas.size(), 1);
        QCOMPARE(presentador.cajas[0].tipo, QStringLiteral("error"));
        QVERIFY2(presentador.cajas[0].texto.startsWith("No se pudo guardar la imagen en \"" + malo),
                 qPrintable(presentador.cajas[0].texto));
        QVERIFY(!fs::exists(dir_ / "no"));
    }

    void lecturaBajoElPunteroYTeclado() {
        auto g = Grafico(150.0);
        QVERIFY(g);
        // The power's sample at 12:00 (step 12).
        const TPlanGrafico& p = g->plan();
        const TSerieGrafico& potencia = g->datos().series[0];
        const QRectF area = g->areaDatos();
        const double dpr = g->vista->devicePixelRatioF();
        const QPoint punto(
            static_cast<int>(area.left() + p.XDeTiempo(g->datos().Instante(12)) / dpr),
            static_cast<int>(area.top() + p.YDeValor(0, potencia.resumen.valor(12)) / dpr));
        const QString esperada = QStringLiteral("Potencia_activa_(MW) · 01/03/2024 12:00 · %1 MW")
                                     .arg(QString::number(potencia.resumen.valor(12), 'g', 6));
        if (BajoWine()) {
            // Under Wine on a display without a window manager, the pointer
            // that QTest moves (SetCursorPos) reaches no window: the
            // read-out under the pointer is proven on Linux, and here what
            // the same point reads.
            QCOMPARE(g->LeerEn(punto + QPoint(2, 1)), esperada);
        } else {
            QTest::mouseMove(g->vista, punto + QPoint(2, 1));
            QTRY_COMPARE(g->lLectura->text(), esperada);
        }
        // Far from every line: nothing to read.
        QVERIFY(g->LeerEn(QPoint(2, 2)).isEmpty());

        // From the keyboard: right moves along the series (over the gap at
        // 05:00 and 06:00), down to the next one at the same time; the
        // chart's accessible description follows.
        g->vista->setFocus();
        QTest::keyClick(g->vista, Qt::Key_Right);
        QVERIFY2(g->lLectura->text().startsWith("Potencia_activa_(MW) · 01/03/2024 13:00 · "),
                 qPrintable(g->lLectura->text()));
        QVERIFY(Accesible(g->vista, QAccessible::Description).contains(g->lLectura->text()));
        QTest::keyClick(g->vista, Qt::Key_Down);
        QVERIFY2(g->lLectura->text().startsWith("Velocidad_del_viento_(m/s) · 01/03/2024 13:00 · "),
                 qPrintable(g->lLectura->text()));
        QVERIFY(g->lLectura->text().endsWith(" m/s"));
        QVERIFY(Accesible(g->vista, QAccessible::Description).contains(g->lLectura->text()));
        QTest::keyClick(g->vista, Qt::Key_Up);
        for (int i = 0; i < 6; ++i) QTest::keyClick(g->vista, Qt::Key_Left);
        QVERIFY2(g->lLectura->text().contains("01/03/2024 07:00"), qPrintable(g->lLectura->text()));
        QTest::keyClick(g->vista, Qt::Key_Left);  // over the invalid 05:00 and 06:00
        QVERIFY2(g->lLectura->text().contains("01/03/2024 04:00"), qPrintable(g->lLectura->text()));
        g->vista->repaint();
        CapturarGrafico(*g, "grafico_lectura");

        // Zoomed in, the read-out walking out of view brings the view along.
        g->Acercar();
        g->Acercar();
        for (int i = 0; i < 15; ++i) QTest::keyClick(g->vista, Qt::Key_Right);
        // 04:00, then over the gap to 07:00 and on to 21:00.
        const double t = DiaDeFecha(2024, 3, 1) + 21.0 / 24;
        QVERIFY2(g->lLectura->text().contains("01/03/2024 21:00"), qPrintable(g->lLectura->text()));
        QVERIFY(g->vistaActual().desde <= t && t <= g->vistaActual().hasta);
    }

    void accesible() {
        auto g = Grafico(150.0, "10: Parque Norte");
        QVERIFY(g);
        // Its name is its title; its description the time range and each
        // series with its values.
        QCOMPARE(Accesible(g->vista, QAccessible::Name),
                 g->titulo().replace(u'\n', QStringLiteral(", ")));
        const QString d = Accesible(g->vista, QAccessible::Description);
        QVERIFY2(d.contains("Tiempo del 01/03/2024 00:00 al 01/03/2024 23:00."), qPrintable(d));
        for (const auto& c : g->curvas()) QVERIFY2(d.contains(c.nombre), qPrintable(d));
        const TSerieGrafico& viento = g->datos().series[1];
        QVERIFY2(d.contains(QStringLiteral("valores de %1 m/s a %2 m/s")
                                .arg(QString::number(viento.minimo, 'g', 6),
                                     QString::number(viento.maximo, 'g', 6))),
                 qPrintable(d));
        g->listaSeries->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(
            Accesible(g->vista, QAccessible::Description)
                .contains(
                    "Velocidad_del_viento_(m/s) (segundo eje de valores, a la derecha): oculta."));
    }

    void angulosDeUnArchivoAbierto() {
        // An opened file says nothing of angles: "Dir_viento" is one by its
        // name, and goes to the degrees axis, not the power's.
        auto g = Grafico(ArchivoSerie(150.0, "Dir_viento"), {}, {});
        QVERIFY(g);
        QVERIFY(g->curvas()[2].angulo);
        QCOMPARE(g->curvas()[2].eje, 2);
        QVERIFY(!g->curvas()[0].angulo);
        // The power's axis is its own: 0..160 MW, not 0..360.
        QVERIFY(g->plan().ejes[0].hasta < 360);
        CapturarGrafico(*g->vista, "grafico_grados");
        // The user can say otherwise, from the list's context menu.
        g->FijarAngulo(2, false);
        QVERIFY(!g->curvas()[2].angulo);
        QVERIFY(!g->plan().ejes[2].existe || !g->datos().hayEje[2]);
        QVERIFY(g->listaSeries->item(2)->toolTip().contains("eje de valores"));
        // Back through the list's context menu from the keyboard (the Menu key).
        g->listaSeries->setFocus();
        g->listaSeries->setCurrentRow(2);
        bool elegido = false;
        QTimer::singleShot(0, g.get(), [&elegido] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || menu->actions().size() != 1) return;
            QAction* grados = menu->actions().front();
            elegido = grados->isCheckable() && !grados->isChecked();
            grados->trigger();
            menu->close();
        });
        // The key opens it at the current item, as the window system does.
        QWidget* hoja = g->listaSeries->viewport();
        const QPoint donde = g->listaSeries->visualItemRect(g->listaSeries->item(2)).center();
        QContextMenuEvent tecla(QContextMenuEvent::Keyboard, donde, hoja->mapToGlobal(donde));
        QApplication::sendEvent(hoja, &tecla);
        QVERIFY(elegido);
        QVERIFY(g->curvas()[2].angulo);
        QCOMPARE(g->curvas()[2].eje, 2);
    }

    void semanaYAnio_data() {
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("captura");
        QTest::newRow("semana") << 7 << "grafico_semana";
        QTest::newRow("año") << 366 << "grafico_anio";
    }

    void semanaYAnio() {
        QFETCH(int, dias);
        QFETCH(QString, captura);
        auto g = Grafico(ArchivoLargo(dias), "10: Parque Norte", {});
        QVERIFY(g);
        if (dias > 300) {
            // Wide enough for a day to be more than a column of the data
            // area, whatever the width the text beside the chart takes.
            g->resize(1800, 560);
            QCoreApplication::processEvents();
            g->vista->repaint();
        }
        // Fitted to the data: from the first sample to the last.
        QCOMPARE(g->vistaActual().desde, double(DiaDeFecha(2024, 1, 1)));
        QVERIFY(std::abs(g->vistaActual().hasta - (DiaDeFecha(2024, 1, 1) + dias - 1.0 / 144)) <
                1e-6);
        VerificarMarcasRedondas(*g);
        if (dias > 300) {
            QCOMPARE(g->plan().tiempo.paso.unidad, TUnidadPaso::Mes);
            QCOMPARE(g->plan().etiquetasTiempo.front(), std::string("ene 2024"));
        }
        // The day of invalid power is a gap wider than a column: it shows.
        const TPlanGrafico& p = g->plan();
        const double medio = DiaDeFecha(2024, 1, 1) + dias / 2 + 0.5;
        const auto c = static_cast<size_t>(p.XDeTiempo(medio));
        QVERIFY(!p.trazos[0].columnas[c].conValor);
        QVERIFY(p.trazos[1].columnas[c].conValor);
        CapturarGrafico(*g->vista, captura);
    }

    void controlesNuevosAlcanzables() {
        auto g = Grafico(8.0);
        QVERIFY(g);
        const QStringList orden = OrdenDeTabulacion(g->vista, 8);
        QVERIFY2(orden.contains("lLectura") && orden.contains("bGuardarImagen") &&
                     orden.contains("listaSeries"),
                 qPrintable(orden.join(", ")));
        QCOMPARE(NombreAccesible(g->bGuardarImagen), QStringLiteral("Guardar imagen…"));
        QCOMPARE(NombreAccesible(g->lLectura), QStringLiteral("Lectura del gráfico"));
        QCOMPARE(g->aAcercar->shortcut(), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(g->aAlejar->shortcut(), QKeySequence(QKeySequence::ZoomOut));
    }
};

[[maybe_unused]] const int registrada =
    RegistrarClase("TGraficoSeries", [] { return std::make_unique<PruebaGrafico>(); });

}  // namespace
}  // namespace varn::prueba

#include "grafico_series_test.moc"
