// The chart page on its own, over small series files: the time axis's round
// ticks, value axes titled with their units, zoom limits, the picture saved
// as PNG, the read-out under the pointer and from the keyboard, the title.
#include "grafico_series.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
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
// `potenciaMaxima` sets the power's scale against the wind's 1..11 m/s.
std::string ArchivoSerie(double potenciaMaxima) {
    std::string t =
        "4\tNSeries\r\n2024\t3\t1\t0\t0\t0\t// año  mes dia hora minuto segundo  fecha de la "
        "primera muestra\r\n 1.0000000000000000E+000\t// Período de muestreo en horas\r\n"
        "24\tNPuntos\r\n1\tPuntos por ciclo\r\n"
        "\tPotencia_activa_(MW)\tVelocidad_del_viento_(m/s)\tDirección_del_viento_(°)\tVar(vel)"
        "\r\n";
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

// Hours from midnight of 2024-03-01 of an axis value.
double Horas(double t) { return (t - DiaDeFecha(2024, 3, 1)) * 24; }

class PruebaGrafico : public QObject {
    Q_OBJECT

  private:
    CarpetaTemporal dir_{"grafico"};

    std::unique_ptr<TGraficoSeries> Grafico(double potenciaMaxima, const QString& central = {}) {
        const fs::path archivo = dir_ / "c10_horaria.sas";
        EscribirArchivo(archivo, ArchivoSerie(potenciaMaxima));
        const auto serie = TSeriesDeDatos::CreateFromArchivo(archivo.string());
        auto g = std::make_unique<TGraficoSeries>();
        g->resize(1000, 560);
        g->show();
        g->activateWindow();  // the zoom keys are shortcuts of an active window
        if (!QTest::qWaitForWindowActive(g.get())) return nullptr;
        g->Mostrar(*serie, {false, false, true, false}, {}, central);
        QCoreApplication::processEvents();
        return g;
    }

    // Every tick of the time axis: at a whole number of hours, evenly spaced
    // by a round step, inside the axis's range.
    static void VerificarMarcasRedondas(TGraficoSeries& g) {
        QCategoryAxis* eje = g.ejeTiempo();
        const QStringList etiquetas = eje->categoriesLabels();
        QVERIFY(etiquetas.size() >= 2);
        QVERIFY2(etiquetas.front().contains("/2024"), qPrintable(etiquetas.front()));
        const double paso = Horas(eje->endValue(etiquetas[1])) - Horas(eje->endValue(etiquetas[0]));
        QVERIFY2(QList<double>({1, 2, 3, 6, 12, 24}).contains(std::round(paso)),
                 qPrintable(QString::number(paso)));
        for (qsizetype i = 0; i < etiquetas.size(); ++i) {
            const double h = Horas(eje->endValue(etiquetas[i]));
            QVERIFY(std::abs(h - std::round(h)) < 1e-6);
            QVERIFY(std::fmod(std::round(h), std::round(paso)) == 0);
            QVERIFY(eje->endValue(etiquetas[i]) >= eje->min() - 1e-9);
            QVERIFY(eje->endValue(etiquetas[i]) <= eje->max() + 1e-9);
        }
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
        const QString titulo = g->grafico()->title();
        QVERIFY2(titulo.contains("Central 10: Parque Norte") && titulo.contains("paso de 1 hora") &&
                     titulo.contains("el día 01/03/2024"),
                 qPrintable(titulo));

        // A whole day from midnight to midnight, ticks on round hours.
        QCOMPARE(Horas(g->ejeTiempo()->min()), 0.0);
        QCOMPARE(Horas(g->ejeTiempo()->max()), 24.0);
        VerificarMarcasRedondas(*g);
        // As many as fit the width: every 6 hours or closer here.
        QVERIFY(g->ejeTiempo()->categoriesLabels().size() >= 5);

        // Units as axis titles; Var(vel) goes with the first measure (MW).
        QCOMPARE(g->ejeValores()->titleText(), tituloPrincipal);
        QCOMPARE(g->ejeSegundo() ? g->ejeSegundo()->titleText() : QString(), tituloSegundo);
        QCOMPARE(g->ejeGrados()->titleText(), QStringLiteral("Grados (°)"));
        const auto& curvas = g->curvas();
        QCOMPARE(curvas.size(), size_t{4});
        QCOMPARE(curvas[0].eje, 0);
        QCOMPARE(curvas[1].eje, ejeViento);
        QCOMPARE(curvas[2].eje, 2);
        QCOMPARE(curvas[3].eje, 0);
        QCOMPARE(curvas[3].unidad, QStringLiteral("MW"));
        QCOMPARE(curvas[0].puntos, 22);  // two invalid steps are a gap
        QCOMPARE(curvas[0].tramos.size(), size_t{2});
        // Every line on the axis of its unit, and that axis shows it whole.
        for (const auto& c : curvas) {
            for (QLineSeries* t : c.tramos) {
                QValueAxis* eje = qobject_cast<QValueAxis*>(t->attachedAxes().value(1));
                QVERIFY(eje);
                for (const QPointF& p : t->points()) {
                    QVERIFY(p.y() >= eje->min() && p.y() <= eje->max());
                }
            }
        }

        // The day columns of the quality table say which days they count.
        const QString ayuda = g->tablaCalidad->horizontalHeaderItem(4)->toolTip();
        QVERIFY2(ayuda.contains("anterior al intervalo"), qPrintable(ayuda));
        QVERIFY(g->tablaCalidad->horizontalHeaderItem(5)->toolTip().contains("anterior"));

        if (!tituloSegundo.isEmpty()) Capturar(*g, "grafico_unidades_y_marcas");
    }

    void zoomHastaLosDatos() {
        auto g = Grafico(150.0);
        QVERIFY(g);
        const auto rango = [](QValueAxis* e) { return std::make_pair(e->min(), e->max()); };
        QValueAxis* ejes[] = {g->ejeTiempo(), g->ejeValores(), g->ejeSegundo(), g->ejeGrados()};
        std::vector<std::pair<double, double>> enteros;
        for (QValueAxis* e : ejes) enteros.push_back(rango(e));

        // Out from the whole file: nothing moves (the degrees stay 0..360).
        QTest::keySequence(g->vista, QKeySequence::ZoomOut);
        g->bAlejar->click();
        for (size_t k = 0; k < 4; ++k) QCOMPARE(rango(ejes[k]), enteros[k]);
        QCOMPARE(rango(g->ejeGrados()), std::make_pair(0.0, 360.0));

        // In by the key, then out twice: back to the whole file, no further.
        QTest::keySequence(g->vista, QKeySequence::ZoomIn);
        const double ancho = g->ejeTiempo()->max() - g->ejeTiempo()->min();
        QVERIFY(ancho < enteros[0].second - enteros[0].first);
        QVERIFY(g->ejeGrados()->max() - g->ejeGrados()->min() < 360);
        VerificarMarcasRedondas(*g);
        QTest::keySequence(g->vista, QKeySequence::ZoomOut);
        QTest::keySequence(g->vista, QKeySequence::ZoomOut);
        for (size_t k = 0; k < 4; ++k) QCOMPARE(rango(ejes[k]), enteros[k]);

        // A view dragged past the data is brought back inside it.
        g->ejeGrados()->setRange(-180, 540);
        QCOMPARE(rango(g->ejeGrados()), std::make_pair(0.0, 360.0));
        g->ejeTiempo()->setRange(enteros[0].first - 0.5, enteros[0].first + 0.25);
        QCOMPARE(g->ejeTiempo()->min(), enteros[0].first);
        QCOMPARE(g->ejeTiempo()->max(), enteros[0].first + 0.75);
    }

    void guardarImagen() {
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
        QImageReader lector(png);
        QCOMPARE(lector.format(), QByteArray("png"));
        const QImage imagen = lector.read();
        QCOMPARE(imagen.size(), QSize(1200, 720));
        QVERIFY(!g->grafico()->legend()->isVisible());  // only in the picture
        QVERIFY(imagen.save(QStringLiteral(VARN_CAPTURAS_DIR "/grafico_guardado.png")));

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

    void lecturaBajoElPuntero() {
        auto g = Grafico(150.0);
        QVERIFY(g);
        const auto& curvas = g->curvas();
        // The power's sample at 12:00 (index 10: two steps before it are a gap).
        const auto& potencia = curvas[0];
        const size_t i = 10;
        QCOMPARE(Horas(potencia.x[i]), 12.0);
        const QPointF enGrafico = g->grafico()->mapToPosition(QPointF(potencia.x[i], potencia.y[i]),
                                                              potencia.tramos.front());
        const QPoint enVista = g->vista->mapFromScene(g->grafico()->mapToScene(enGrafico));
        const QString esperada = QStringLiteral("Potencia_activa_(MW) · 01/03/2024 12:00 · %1 MW")
                                     .arg(QString::number(potencia.y[i], 'g', 6));
        QTest::mouseMove(g->vista->viewport(), enVista + QPoint(2, 1));
        QTRY_COMPARE(g->lLectura->text(), esperada);
        // Far from every line: nothing to read.
        QVERIFY(g->LeerEn(QPoint(2, 2)).isEmpty());

        // From the keyboard: right moves along the series, down to the next
        // one at the same time.
        g->vista->setFocus();
        QTest::keyClick(g->vista, Qt::Key_Right);
        QVERIFY2(g->lLectura->text().startsWith("Potencia_activa_(MW) · 01/03/2024 13:00 · "),
                 qPrintable(g->lLectura->text()));
        QTest::keyClick(g->vista, Qt::Key_Down);
        QVERIFY2(g->lLectura->text().startsWith("Velocidad_del_viento_(m/s) · 01/03/2024 13:00 · "),
                 qPrintable(g->lLectura->text()));
        QVERIFY(g->lLectura->text().endsWith(" m/s"));
    }

    void controlesNuevosAlcanzables() {
        auto g = Grafico(8.0);
        QVERIFY(g);
        const QStringList orden = OrdenDeTabulacion(g->vista, 8);
        QVERIFY2(orden.contains("lLectura") && orden.contains("bGuardarImagen"),
                 qPrintable(orden.join(", ")));
        QCOMPARE(NombreAccesible(g->bGuardarImagen), QStringLiteral("Guardar imagen…"));
        QCOMPARE(NombreAccesible(g->lLectura), QStringLiteral("Lectura del gráfico"));
        QCOMPARE(g->aAcercar->shortcut(), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(g->aAlejar->shortcut(), QKeySequence(QKeySequence::ZoomOut));
    }

    void idDeCentralDelArchivo() {
        const std::pair<const char*, int32_t> casos[] = {
            {"/datos/c10_horaria.sas", 10}, {"c7_series10min.ods", 7}, {"c_horaria.sas", -1},
            {"x10_horaria.sas", -1},        {"c10.sas", -1},           {"c99999999999_a.sas", -1},
        };
        for (const auto& [archivo, id] : casos) QCOMPARE(IdCentralDeArchivo(archivo), id);
    }
};

[[maybe_unused]] const int registrada =
    RegistrarClase("TGraficoSeries", [] { return std::make_unique<PruebaGrafico>(); });

}  // namespace
}  // namespace varn::prueba

#include "grafico_series_test.moc"
