// The main window against varn_sim (and, for replies the simulator never
// gives, a loopback catalogue service): start-up, the lists, the whole job
// flow compared with varn_batch, refusals, cancel, a failing day, every
// plant's power, the menu's dialogs and the chart page.
// Not built for Windows: the simulator, varn_batch and the catalogue service
// are started as POSIX child processes or built on cpp-httplib and OpenSSL.
// Under Wine, tests/windows/varn_data_windows_test.cpp drives the packed
// window through a whole job from the keyboard instead.
#include "ventana_principal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "catalogue/controlador_catalogo.h"
#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/proceso.h"
#include "comun/proxy_prueba.h"
#include "comun/servicio_catalogo.h"
#include "controles.h"
#include "dialogo_configuracion.h"
#include "dialogo_login.h"
#include "grafico_series.h"
#include "programa.h"
#include "pruebas_widgets.h"
#include "scada_store/carpetas.h"
#include "series/escritor_series.h"
#include "series/parametros.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"
#include "workbook/libro_opencalc.h"

namespace varn::prueba {
namespace {

namespace fs = std::filesystem;

const int32_t kPrimero = DiaDeFecha(2024, 3, 1);
const int32_t kDiaQueFalla = DiaDeFecha(2024, 3, 3);

// The window's own simulator: a week of data whose last day fails to
// download, answers a little delayed so that a cancel lands while the
// measures are being gathered.
SimuladorEnMarcha& SimVentana() {
    static SimuladorEnMarcha sim({"--seed", "5", "--desde", "2024-02-26", "--hasta", "2024-03-03",
                                  "--fallar-dias", "2024-03-03", "--latencia-ms", "40", "--usuario",
                                  kUsuarioSim, "--clave", kClaveSim, "--token", kTokenSim});
    return sim;
}

// A day as yyyy-mm-dd.
QString FechaISO(int32_t dia) { return QDate(1899, 12, 30).addDays(dia).toString(Qt::ISODate); }

// Noon of a day, as the date edits hold it.
QDateTime Mediodia(int32_t dia) {
    return QDateTime(QDate(1899, 12, 30).addDays(dia), QTime(12, 0));
}

QStringList Items(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

QStringList Items(const QListWidget* l, bool soloMarcados = false) {
    QStringList r;
    for (int i = 0; i < l->count(); ++i) {
        if (!soloMarcados || l->item(i)->checkState() == Qt::Checked) r << l->item(i)->text();
    }
    return r;
}

// The control of `raiz` whose objectName is `nombre`, as a W (the window
// keeps its controls private: a test reaches them as a user's tools do, by
// name). A control that is missing, or of another type, ends the run at once
// naming it, since every check after it would be about nothing.
template <class W>
W* Control(const QObject& raiz, const char* nombre) {
    W* w = raiz.findChild<W*>(QString::fromLatin1(nombre));
    if (w == nullptr) {
        qFatal("falta el control %s (%s) en %s", nombre, W::staticMetaObject.className(),
               qPrintable(raiz.objectName()));
    }
    return w;
}

// The steps of each measure column of a series file, by class, counted from
// its text.
std::vector<TCuentaPasos> ContarPasos(const std::string& contenido, int& filas) {
    std::vector<TCuentaPasos> cuentas;
    filas = 0;
    size_t inicio = 0;
    int linea = 0;
    while (inicio < contenido.size()) {
        size_t fin = contenido.find("\r\n", inicio);
        if (fin == std::string::npos) fin = contenido.size();
        const std::string texto = contenido.substr(inicio, fin - inicio);
        inicio = fin + 2;
        if (++linea <= 6) continue;
        ++filas;
        QStringList celdas = QString::fromStdString(texto).split('\t');
        const int medidas = static_cast<int>(celdas.size()) - 2;  // without instant and Var(vel)
        cuentas.resize(static_cast<size_t>(std::max(medidas, 0)));
        for (int j = 0; j < medidas; ++j) {
            const double v = std::strtod(celdas[j + 1].toStdString().c_str(), nullptr);
            TCuentaPasos& c = cuentas[static_cast<size_t>(j)];
            if (v == -555555.0) {
                ++c.invalidos;
            } else if (v == -222222.0 || v == -121111.0) {
                ++c.sinDatos;
            } else if (v == -111111.0) {
                ++c.sinMedida;
            } else {
                ++c.conValor;
            }
        }
    }
    return cuentas;
}

// Records the addresses QDesktopServices is asked to open.
class ReceptorUrls : public QObject {
    Q_OBJECT

  public slots:
    void abrir(const QUrl& url) { urls << url; }

  public:
    QList<QUrl> urls;
};

// The window's picture with a popup (the completer's list) drawn below the
// control it belongs to: offscreen, a popup is a window of its own, and the
// offscreen screen (800 px wide) is narrower than the window, so Qt slides
// the popup to the screen's left edge.
void CapturarConEmergente(QWidget& ventana, QWidget& control, QWidget& emergente,
                          const QString& nombre) {
    QPixmap imagen = ventana.grab();
    QPainter pintor(&imagen);
    pintor.drawPixmap(control.mapTo(&ventana, control.rect().bottomLeft()), emergente.grab());
    pintor.end();
    const QString carpeta = QStringLiteral(VARN_CAPTURAS_DIR);
    QVERIFY(QDir().mkpath(carpeta));
    QVERIFY(imagen.save(carpeta + "/" + nombre + ".png"));
}

class PruebaVentana : public QObject {
    Q_OBJECT

  private:
    CarpetaTemporal dir_{"ventana"};
    std::optional<std::string> configAntes_;
    // The boxes shown since the test began.
    QList<PresentadorDePrueba::Caja>* cajas_ = nullptr;

    // Output folders of the tests, under the test's own folder.
    std::string Salida(const char* nombre) const { return (dir_ / nombre).string(); }

    // A window whose settings file says `carpeta` ("" = no settings file).
    // `ajustar` sets more of the saved settings.
    std::unique_ptr<TForm1> Ventana(const std::string& carpeta = {},
                                    const std::function<void(TConfiguracion&)>& ajustar = {}) {
        const fs::path archivo = dir_ / "VARN_DATA.cfg";
        fs::remove(archivo);
        if (!carpeta.empty()) {
            TConfiguracion escrita(std::make_shared<AlmacenClavesEnMemoria>());
            escrita.archivo = archivo;
            escrita.datos_scada_archivo = carpeta;
            if (ajustar) ajustar(escrita);
            escrita.guardar();
        }
        auto cfg = std::make_unique<TConfiguracion>(std::make_shared<AlmacenClavesEnMemoria>());
        cfg->archivo = archivo;
        return std::make_unique<TForm1>(std::move(cfg));
    }

    // A window with the plant list loaded and the demo plant's types shown.
    std::unique_ptr<TForm1> VentanaConCentral(const std::string& carpeta) {
        auto v = Ventana(carpeta);
        QSignalSpy centrales(v.get(), &TForm1::centralesCargadas);
        if (!centrales.wait(20000)) return nullptr;
        QSignalSpy tipos(v.get(), &TForm1::tiposCargados);
        Control<QComboBox>(*v, "cb_centrales")
            ->setCurrentIndex(Control<QComboBox>(*v, "cb_centrales")
                                  ->findText(QStringLiteral("10: Parque Eólico Cerro Alto")));
        if (!tipos.wait(20000)) return nullptr;
        return v;
    }

    static void Marcar(TForm1& v, std::initializer_list<int> filas) {
        for (int f : filas)
            Control<QListWidget>(v, "clb_TiposMedidaScada")->item(f)->setCheckState(Qt::Checked);
    }

    static void Fechas(TForm1& v, int32_t desde, int32_t hasta) {
        Control<QDateTimeEdit>(v, "de_Desde")->setDateTime(Mediodia(desde));
        Control<QDateTimeEdit>(v, "de_Hasta")->setDateTime(Mediodia(hasta));
    }

    // Presses a generate button and waits for the command's end.
    static bool Generar(TForm1& v, QPushButton* boton, int limiteMs = 60000) {
        QSignalSpy fin(&v, &TForm1::trabajoTerminado);
        boton->click();
        return fin.wait(limiteMs);
    }

    // Idle: before any job the log panel is hidden; after one it stays with
    // that job's lines until the next starts.
    static void VerificarOciosa(TForm1& v, bool trasUnTrabajo = false) {
        QCOMPARE(Control<QGroupBox>(v, "pLog")->isHidden(), !trasUnTrabajo);
        if (trasUnTrabajo)
            QCOMPARE(Control<QGroupBox>(v, "pLog")->title(), QStringLiteral("Último trabajo"));
        QVERIFY(!Control<QPushButton>(v, "blog__cancelar")->isEnabled());
        QVERIFY(Control<QMenu>(v, "miArchivo")->menuAction()->isEnabled());
        QVERIFY(Control<QPushButton>(v, "btGenerarSeries")->isEnabled());
        QVERIFY(Control<QPushButton>(v, "GENERAR_TODAS")->isEnabled());
        QVERIFY(!v.Ocupada());
    }

  private slots:
    void initTestCase() {
        if (const char* c = getenv("VARN_CONFIG")) configAntes_ = c;
        SimVentana().ApuntarAjustes();
        cajas_ = &PresentadorLimpio().cajas;
        IniciarPrograma();
        QVERIFY(cajas_->isEmpty());
    }

    void cleanupTestCase() {
        if (configAntes_) {
            prueba::FijarEntorno("VARN_CONFIG", configAntes_->c_str());
        } else {
            prueba::FijarEntorno("VARN_CONFIG", nullptr);
        }
        RecargarAjustes();
    }

    void init() {
        cajas_ = &PresentadorLimpio().cajas;
        QSettings().remove(QStringLiteral("ultimo_trabajo"));  // each test starts with defaults
    }

    // The window's own routines (the list items' and the commands' are
    // tested beside them, in src/desktop).
    void rutinas() {
        QDateTimeEdit e;
        const int32_t dia = DiaDeFecha(2024, 3, 1);
        const QDate fecha = QDate(1899, 12, 30).addDays(dia);
        e.setDateTime(QDateTime(fecha, QTime(23, 58, 59)));
        QCOMPARE(TForm1::DiaDe(&e, true), dia);
        e.setDateTime(QDateTime(fecha, QTime(23, 59, 30)));  // the added minute crosses midnight
        QCOMPARE(TForm1::DiaDe(&e, false), dia);
        QCOMPARE(TForm1::DiaDe(&e, true), dia + 1);
        // Before day 0 the whole part counts backwards: noon of 1899-12-29 is
        // day -1.
        e.setDateTime(QDateTime(QDate(1899, 12, 29), QTime(12, 0)));
        QCOMPARE(TForm1::DiaDe(&e, false), -1);

        // What the plant search compares: no accents, lower case.
        for (const auto& [texto, plegado] : {std::pair{"10: Parque Eólico", "10: parque eolico"},
                                             std::pair{"HIDRÁULICA Ñandú", "hidraulica nandu"}}) {
            QCOMPARE(Plegado(QString::fromUtf8(texto)), QString::fromUtf8(plegado));
        }
    }

    void arranque() {
        auto v = Ventana();
        QCOMPARE(v->windowTitle(), QStringLiteral("VARN 2.2.1.21"));
        QSignalSpy centrales(v.get(), &TForm1::centralesCargadas);
        QVERIFY(centrales.wait(20000));
        QCOMPARE(Items(Control<QComboBox>(*v, "cb_centrales")),
                 QStringList({"71: Autoproductor Ingenio San Roque",
                              "70: Autoproductor Papelera del Litoral",
                              "50: Central Biomasa Fray Pedro",
                              "32: Central Hidráulica Los Ceibos",
                              "30: Central Hidráulica Paso del Sauce",
                              "31: Central Hidráulica Rincón Hondo",
                              "41: Central Térmica La Tablada",
                              "40: Central Térmica Puerto Norte",
                              "94: Demanda Cementera del Sur",
                              "90: Demanda Ciudad Capital",
                              "91: Demanda Zona Este",
                              "92: Demanda Zona Litoral",
                              "93: Demanda Zona Norte",
                              "60: Interconexión Frontera Norte",
                              "12: Parque Eólico Arroyo Seco",
                              "10: Parque Eólico Cerro Alto",
                              "11: Parque Eólico Las Lomas",
                              "14: Parque Eólico Punta Brava",
                              "13: Parque Eólico Sierra Azul",
                              "20: Planta Solar El Arenal",
                              "22: Planta Solar La Pradera",
                              "21: Planta Solar Tres Cruces"}));
        QCOMPARE(Control<QComboBox>(*v, "cb_centrales")->currentIndex(),
                 -1);  // no plant chosen yet
        QVERIFY(!Control<QPushButton>(*v, "bcargar__cb_centrales")->isEnabled());
        QVERIFY(Control<QListWidget>(*v, "clb_TiposMedidaScada")->count() == 0);

        const QDate hoy = QDate::currentDate();
        QCOMPARE(Control<QDateTimeEdit>(*v, "de_Desde")->date(), hoy.addDays(-31));
        QCOMPARE(Control<QDateTimeEdit>(*v, "de_Hasta")->date(), hoy.addDays(-1));
        const int32_t diaHoy = static_cast<int32_t>(QDate(1899, 12, 30).daysTo(hoy));
        QCOMPARE(TForm1::DiaDe(Control<QDateTimeEdit>(*v, "de_Desde"), false), diaHoy - 31);
        QVERIFY(Control<QRadioButton>(*v, "rbDiezminutal")->isChecked());
        QVERIFY(!Control<QCheckBox>(*v, "cbSASToODS")->isChecked());
        VerificarOciosa(*v);

        // No settings file: the output folder is home/modelado_ro, created.
        const fs::path esperada = fs::path(SimVentana().Home()) / "modelado_ro";
        QCOMPARE(v->configuracion().datos_scada_archivo, esperada.string());
        QVERIFY(fs::is_directory(esperada));
        QVERIFY(cajas_->isEmpty());
    }

    void controles_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("texto");  // the control's own text ("" when it has none)
        QTest::addColumn<QString>("nombreAccesible");
        QTest::newRow("cb_centrales") << "cb_centrales"
                                      << ""
                                      << "Central:";
        QTest::newRow("Label15") << "Label15"
                                 << "Central:"
                                 << "Central:";
        QTest::newRow("cargar") << "bcargar__cb_centrales"
                                << "cargar..."
                                << "cargar...";
        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "Seleccione las medidas a bajar"
                                   << "Seleccione las medidas a bajar";
        QTest::newRow("clb") << "clb_TiposMedidaScada"
                             << ""
                             << "Seleccione las medidas a bajar";
        QTest::newRow("Todas") << "btSeleccionarTodas"
                               << "Todas"
                               << "Todas";
        QTest::newRow("Ninguna") << "btNinguna"
                                 << "Ninguna"
                                 << "Ninguna";
        QTest::newRow("Subir") << "btSubirMedida"
                               << "Subir"
                               << "Subir";
        QTest::newRow("Bajar") << "btBajarMedida"
                               << "Bajar"
                               << "Bajar";
        QTest::newRow("lVarVel") << "lVarVel"
                                 << "Var(vel) será la desviación de la primera medida marcada."
                                 << "Var(vel) será la desviación de la primera medida marcada.";
        QTest::newRow("GroupBox2") << "GroupBox2"
                                   << "Intervalo temporal"
                                   << "Intervalo temporal";
        QTest::newRow("móvil") << "cbIntervaloMovil"
                               << "móvil: últimos"
                               << "Intervalo móvil: los últimos días";
        QTest::newRow("días") << "sbDiasMovil"
                              << ""
                              << "Cantidad de días del intervalo móvil";
        QTest::newRow("de_Desde") << "de_Desde"
                                  << ""
                                  << "desde (>=)";
        QTest::newRow("de_Hasta") << "de_Hasta"
                                  << ""
                                  << "hasta (<=)";
        QTest::newRow("rg") << "rgFrecuenciaDeMuestreo"
                            << "Frecuencia de muestreo."
                            << "Frecuencia de muestreo.";
        QTest::newRow("diez") << "rbDiezminutal"
                              << "diezminutal"
                              << "diezminutal";
        QTest::newRow("horaria") << "rbHoraria"
                                 << "horaria"
                                 << "horaria";
        QTest::newRow("ods") << "cbSASToODS"
                             << "sas->ods"
                             << "sas->ods";
        QTest::newRow("fechar") << "cbFecharSalidas"
                                << "nombres con fechas"
                                << "nombres con fechas";
        QTest::newRow("generar") << "btGenerarSeries"
                                 << "GENERAR SERIES"
                                 << "GENERAR SERIES";
        QTest::newRow("todas") << "GENERAR_TODAS"
                               << "Generar potencia de todas las centrales"
                               << "Generar potencia de todas las centrales";
        QTest::newRow("pLog") << "pLog"
                              << "Procesando..."
                              << "Procesando...";
        QTest::newRow("cancelar") << "blog__cancelar"
                                  << "CANCELAR"
                                  << "CANCELAR";
        QTest::newRow("mlog") << "mlog__pasos"
                              << ""
                              << "Pasos del proceso";
    }

    void controles() {
        QFETCH(QString, nombre);
        QFETCH(QString, texto);
        QFETCH(QString, nombreAccesible);
        auto v = Ventana(Salida("controles"));
        QWidget* w = v->findChild<QWidget*>(nombre);
        QVERIFY2(w, qPrintable(nombre));
        QCOMPARE(TextoVisible(w), texto);
        QCOMPARE(NombreAccesible(w), nombreAccesible);
    }

    void menuYPaginas() {
        auto v = Ventana(Salida("menu"));
        QCOMPARE(Control<QMenu>(*v, "miArchivo")->title().remove('&'), QStringLiteral("Archivo"));
        QStringList acciones;
        for (QAction* a : Control<QMenu>(*v, "miArchivo")->actions()) {
            if (!a->isSeparator()) acciones << a->text().remove('&');
        }
        QCOMPARE(acciones, QStringList({"Configuración", "Iniciar sesión", "Abrir serie…",
                                        "Abrir trabajo…", "Salir"}));
        QCOMPARE(Control<QAction>(*v, "miAbrirTrabajo")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        QCOMPARE(Control<QTabWidget>(*v, "Paginas")->count(), 2);
        QCOMPARE(Control<QTabWidget>(*v, "Paginas")->tabText(0), QStringLiteral("SCADA"));
        QCOMPARE(Control<QTabWidget>(*v, "Paginas")->tabText(1), QStringLiteral("Gráfico"));
        QVERIFY(Control<QDateTimeEdit>(*v, "de_Desde")->calendarPopup());
        QCOMPARE(Control<QDateTimeEdit>(*v, "de_Desde")->displayFormat(),
                 QStringLiteral("dd/MM/yyyy"));

        QVERIFY(QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000));
        v->show();
        QVERIFY(QTest::qWaitForWindowActive(v.get()));
        // "cargar..." is disabled once the list is loaded: Tab passes it by,
        // and so it does "Subir" and "Bajar" with no measure to move and the
        // days of a rolling interval that is not chosen. In a date edit Tab
        // first walks its day, month and year.
        QCOMPARE(
            OrdenDeTabulacion(Control<QComboBox>(*v, "cb_centrales"), 17),
            QStringList({"cb_centrales", "clb_TiposMedidaScada", "btSeleccionarTodas", "btNinguna",
                         "de_Desde", "de_Desde", "de_Desde", "de_Hasta", "de_Hasta", "de_Hasta",
                         "cbIntervaloMovil", "rbDiezminutal", "cbSASToODS", "cbFecharSalidas",
                         "btGenerarSeries", "GENERAR_TODAS", "qt_tabwidget_tabbar"}));
        // Alt+E ticks "nombres con fechas" (Qt animates the press first).
        QTest::keyClick(v.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(Control<QCheckBox>(*v, "cbFecharSalidas")->isChecked());
        // Ctrl+Q ("Salir") closes the idle window.
        QTest::keyClick(v.get(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!v->isVisible());
    }

    void servicioCaidoYCentralSinTipos() {
        ServicioCatalogo servicio;
        servicio.Responder("<html><body>503 Service Unavailable</body></html>");
        Entorno host("VARN_QUERY_HOST", "127.0.0.1");
        Entorno puerto("VARN_QUERY_PORT", std::to_string(servicio.puerto()).c_str());
        auto v = Ventana(Salida("caido"));
        QSignalSpy centrales(v.get(), &TForm1::centralesCargadas);
        QVERIFY(centrales.wait(20000));
        auto& cajas = *cajas_;
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("error"));
        QCOMPARE(cajas[0].texto,
                 QStringLiteral("No se pudo obtener el listado de centrales. Revise su conexión a "
                                "Internet. Es posible que deba establecer los datos de proxy en "
                                "ARCHIVO > CONFIGURACIÓN."));
        // The real cause is in the box's details: the transport's answer,
        // the address and where that address was configured.
        const QString detalle = cajas[0].detalle;
        QVERIFY2(detalle.contains("ListaCentrales: no se pudo consultar el catálogo"),
                 qPrintable(detalle));
        QVERIFY2(detalle.contains(
                     QString("Servicio de consultas: 127.0.0.1, puerto %1").arg(servicio.puerto())),
                 qPrintable(detalle));
        QVERIFY2(detalle.contains("query_host tomado de: variable de entorno VARN_QUERY_HOST"),
                 qPrintable(detalle));
        QVERIFY(Control<QComboBox>(*v, "cb_centrales")->count() == 0);
        QVERIFY(Control<QPushButton>(*v, "bcargar__cb_centrales")->isEnabled());

        // Every plant's power over an empty list: nothing written, the box
        // with an empty path.
        cajas.clear();
        Control<QPushButton>(*v, "GENERAR_TODAS")->click();
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].texto,
                 QStringLiteral("Series generadas con éxito. \r\nArchivo guardado en \"\"."));
        QVERIFY(fs::is_empty(Salida("caido")));

        // The service is back: a later press loads the list.
        cajas.clear();
        servicio.Responder(Respuesta(2, {{"5", "Central sin medidas"}, {"6", "Otra"}}));
        Control<QPushButton>(*v, "bcargar__cb_centrales")->click();
        QVERIFY(centrales.wait(20000));
        QCOMPARE(Items(Control<QComboBox>(*v, "cb_centrales")),
                 QStringList({"5: Central sin medidas", "6: Otra"}));
        QVERIFY(!Control<QPushButton>(*v, "bcargar__cb_centrales")->isEnabled());
        QVERIFY(cajas.isEmpty());

        // A plant without measure types.
        servicio.Responder(Respuesta(4, {}));
        QSignalSpy tipos(v.get(), &TForm1::tiposCargados);
        Control<QComboBox>(*v, "cb_centrales")->setCurrentIndex(0);
        QVERIFY(tipos.wait(20000));
        QCOMPARE(servicio.Sql(), TukestroController::SqlTiposMedida(5));
        QCOMPARE(Control<QListWidget>(*v, "clb_TiposMedidaScada")->count(), 0);
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("informacion"));
        QCOMPARE(cajas[0].texto,
                 QStringLiteral("No existen tipos de medidas para la central seleccionada."));

        // Every plant's power with no active-power measure (no row: id -1):
        // each plant still gets its file, a column without a measure; the
        // job ends with a warning naming them instead of the success box.
        cajas.clear();
        servicio.Responder(Respuesta(1, {}));
        Fechas(*v, kPrimero, kPrimero);
        QSignalSpy fin(v.get(), &TForm1::trabajoTerminado);
        Control<QPushButton>(*v, "GENERAR_TODAS")->click();
        QVERIFY(!Control<QPushButton>(*v, "blog__cancelar")
                     ->isEnabled());  // this command is not cancelled
        QVERIFY(fin.wait(60000));
        for (const char* c : {"c5_series10min.sas", "c6_series10min.sas"}) {
            int filas = 0;
            const auto cuentas = ContarPasos(LeerArchivo(fs::path(Salida("caido")) / c), filas);
            QCOMPARE(filas, 24);
            QCOMPARE(cuentas.size(), size_t{1});
            QCOMPARE(cuentas[0].sinMedida, int64_t{24});
        }
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("advertencia"));
        QCOMPARE(cajas[0].texto,
                 "Ningún paso tiene un valor entre 2024-03-01 y 2024-03-01 en: "
                 "Gen_Potencia_Activa (c5), Gen_Potencia_Activa (c6). Revise el identificador de "
                 "la medida y el intervalo; el archivo lleva solo marcas (-555555, -222222, "
                 "-121111 o -111111) en esas columnas.\r\nArchivo guardado en \"" +
                     QString::fromStdString(Salida("caido")) +
                     "/c6_series10min.sas\".\r\nSe escribieron 2 archivos en la carpeta \"" +
                     QString::fromStdString(Salida("caido")) + "\".");
        QCOMPARE(cajas[0].detalle, QString::fromStdString(Salida("caido")));
    }

    void elegirCentral() {
        auto v = VentanaConCentral(Salida("elegir"));
        QVERIFY(v);
        const QStringList tipos{"1: Potencia activa (MW)", "2: Potencia reactiva (MVAr)",
                                "3: Velocidad del viento (m/s)", "4: Dirección del viento (°)"};
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada")), tipos);
        QVERIFY(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true).isEmpty());
        Control<QPushButton>(*v, "btSeleccionarTodas")->click();
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true), tipos);
        Control<QPushButton>(*v, "btNinguna")->click();
        QVERIFY(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true).isEmpty());

        // Another plant: the list is emptied at once and filled unticked.
        Control<QPushButton>(*v, "btSeleccionarTodas")->click();
        QSignalSpy otra(v.get(), &TForm1::tiposCargados);
        Control<QComboBox>(*v, "cb_centrales")
            ->setCurrentIndex(Control<QComboBox>(*v, "cb_centrales")
                                  ->findText(QStringLiteral("14: Parque Eólico Punta Brava")));
        QCOMPARE(Control<QListWidget>(*v, "clb_TiposMedidaScada")->count(), 0);
        QVERIFY(otra.wait(20000));
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada")),
                 tipos.mid(0, 3));  // its direction is out of use
        QVERIFY(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true).isEmpty());
        QVERIFY(cajas_->isEmpty());
    }

    void flujoCompleto() {
        const std::string salida = Salida("flujo");
        auto v = VentanaConCentral(salida);
        QVERIFY(v);
        Marcar(*v, {0, 2, 3});
        Control<QRadioButton>(*v, "rbHoraria")->setChecked(true);
        Control<QCheckBox>(*v, "cbSASToODS")->setChecked(true);
        Fechas(*v, kPrimero, kPrimero);
        v->show();

        QSignalSpy fin(v.get(), &TForm1::trabajoTerminado);
        Control<QPushButton>(*v, "btGenerarSeries")->click();
        QVERIFY(!Control<QPushButton>(*v, "btGenerarSeries")->isEnabled());
        QVERIFY(!Control<QPushButton>(*v, "GENERAR_TODAS")->isEnabled());
        QVERIFY(!Control<QMenu>(*v, "miArchivo")->menuAction()->isEnabled());
        QVERIFY(Control<QGroupBox>(*v, "pLog")->isVisible());
        // The bar's total is fixed at the start: 3 measures, each checking
        // the day before, the day and the day after. It never goes back.
        QCOMPARE(Control<QProgressBar>(*v, "pbDias")->maximum(), 9);
        QList<int> valores;
        connect(Control<QProgressBar>(*v, "pbDias"), &QProgressBar::valueChanged, v.get(),
                [&valores, &v](int x) {
                    valores << x;
                    QCOMPARE(Control<QProgressBar>(*v, "pbDias")->maximum(), 9);
                });
        QTRY_VERIFY_WITH_TIMEOUT(Control<QProgressBar>(*v, "pbDias")->value() > 0,
                                 20000);  // days known
        QVERIFY(Control<QLabel>(*v, "lProgreso")->text().startsWith("medida "));
        Capturar(*v, "ventana_trabajando");
        QVERIFY(fin.wait(60000));
        VerificarOciosa(*v, true);
        QVERIFY(!valores.isEmpty());
        for (qsizetype i = 1; i < valores.size(); ++i) QVERIFY(valores[i - 1] <= valores[i]);
        QCOMPARE(Control<QProgressBar>(*v, "pbDias")->value(), 9);

        const fs::path serie = fs::path(salida) / "c10_horaria.sas";
        const fs::path params = fs::path(salida) / "c10_params.txt";
        const auto& cajas = *cajas_;
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("informacion"));
        QCOMPARE(cajas[0].texto, "Series generadas con éxito. \r\nArchivo guardado en \"" +
                                     QString::fromStdString(serie.string()) +
                                     "\".\r\nArchivos escritos en la carpeta \"" +
                                     QString::fromStdString(salida) +
                                     "\":\r\n    c10_horaria.sas\r\n    c10_horaria.ods\r\n"
                                     "    c10_params.txt");
        QCOMPARE(cajas[0].detalle, QString::fromStdString(salida));  // "Abrir carpeta" opens it

        SimuladorEnMarcha& sim = SimVentana();
        const std::string potencia = std::to_string(sim.Demo("potencia"));
        const std::string velocidad = std::to_string(sim.Demo("velocidad"));
        const std::string direccion = std::to_string(sim.Demo("direccion"));
        QCOMPARE(LeerArchivo(params),
                 "2024-03-01\tDía_Desde.\r\n"
                 "2024-03-01\tDías Hasta (inclusive).\r\n"
                 "60\tminutos entre muestras.\r\n"
                 "1\tGenerar ODS.\r\n"
                 "3\tCantidad de medidas.\r\n"
                 "Para cada medida un renglón con:\r\n"
                 "EsAngulo{0|1}\tnid_Medida\tNombre_Serie\r\n"
                 "0\t" +
                     potencia +
                     "\tPotencia activa (MW)\r\n"
                     "0\t" +
                     velocidad +
                     "\tVelocidad del viento (m/s)\r\n"
                     "1\t" +
                     direccion + "\tDirección del viento (°)\r\n");
        QVERIFY(fs::is_regular_file(fs::path(salida) / "c10_horaria.ods"));

        // varn_batch on the same parameters file writes the same bytes.
        const std::string contenido = LeerArchivo(serie);
        const fs::path otra = dir_ / "lote_c10_horaria.sas";
        const ResultadoProceso lote = Ejecutar("varn_batch", {params.string(), otra.string()},
                                               {{"VARN_CONFIG", sim.RutaIni()}}, {}, 120);
        QVERIFY2(lote.estado == 0, lote.error.c_str());
        QVERIFY(!contenido.empty());
        QVERIFY(LeerArchivo(otra) == contenido);

        // The chart shows the file: one line per column, the direction on
        // the degrees axis, as many points as steps with a value.
        int filas = 0;
        const std::vector<TCuentaPasos> cuentas = ContarPasos(contenido, filas);
        QCOMPARE(filas, 24);
        QCOMPARE(cuentas.size(), size_t{3});
        const auto& curvas = Control<TGraficoSeries>(*v, "ts_grafico")->curvas();
        QCOMPARE(curvas.size(), size_t{4});
        const QStringList nombres{"Potencia_activa_(MW)", "Velocidad_del_viento_(m/s)",
                                  "Dirección_del_viento_(°)", "Var(vel)"};
        for (size_t j = 0; j < curvas.size(); ++j) {
            QCOMPARE(curvas[j].nombre, nombres[static_cast<qsizetype>(j)]);
            QCOMPARE(curvas[j].angulo, j == 2);
            if (j < 3) QCOMPARE(curvas[j].puntos, static_cast<int>(cuentas[j].conValor));
        }

        // The quality summary, beside the chart and in the log, as counted
        // from the file; every day was downloaded (the store was cold).
        QTableWidget* tabla = Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad;
        QCOMPARE(tabla->rowCount(), 3);
        for (int j = 0; j < 3; ++j) {
            const TCuentaPasos& c = cuentas[static_cast<size_t>(j)];
            QCOMPARE(tabla->item(j, 0)->text(), nombres[j]);
            QCOMPARE(tabla->item(j, 1)->text().toLongLong(), c.conValor);
            QCOMPARE(tabla->item(j, 2)->text().toLongLong(), c.invalidos);
            QCOMPARE(tabla->item(j, 3)->text().toLongLong(), c.sinDatos + c.sinMedida);
            QCOMPARE(tabla->item(j, 4)->text(), QStringLiteral("3"));
            QCOMPARE(tabla->item(j, 5)->text(), QStringLiteral("0"));
        }
        // The log stays after the box: its lines, the summary and every file.
        const QString log = Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText();
        // Each measure's holes: in a few words in the cell, and in its
        // tooltip and accessible description the log's lines about them,
        // right after the measure's own line.
        const QStringList lineasLog = log.split('\n');
        for (int j = 0; j < 3; ++j) {
            const QTableWidgetItem* huecos = tabla->item(j, 6);
            QVERIFY2(QRegularExpression(QStringLiteral("^(ninguno|1 día|\\d+ días)(\\n\\d.*)?$"))
                         .match(huecos->text())
                         .hasMatch(),
                     qPrintable(huecos->text()));
            const QStringList detalle = huecos->toolTip().split('\n');
            QCOMPARE(detalle.value(0), nombres[j] + ":");
            QVERIFY(detalle.size() >= 3);
            const auto medida = std::find_if(
                lineasLog.begin(), lineasLog.end(),
                [&](const QString& l) { return l.startsWith("  " + nombres[j] + ": "); });
            QVERIFY(medida != lineasLog.end());
            for (qsizetype k = 1; k < detalle.size(); ++k) {
                QCOMPARE(*(medida + k), "    " + detalle[k]);
            }
            QCOMPARE(huecos->data(Qt::AccessibleDescriptionRole).toString(), huecos->toolTip());
        }
        QVERIFY(log.startsWith("descargando medidas...\n"));
        QVERIFY(log.contains("resumen de calidad de los datos:"));
        QVERIFY2(log.endsWith("archivos escritos:\n  " + QString::fromStdString(serie.string()) +
                              "\n  " + QString::fromStdString(salida) + "/c10_horaria.ods\n  " +
                              QString::fromStdString(params.string())),
                 qPrintable(log));
        QVERIFY2(
            log.contains(QString("  Dirección_del_viento_(°): %1 pasos con valor, %2 inválidos")
                             .arg(cuentas[2].conValor)
                             .arg(cuentas[2].invalidos)),
            qPrintable(log));

        QCoreApplication::processEvents();
        Control<QTabWidget>(*v, "Paginas")->setCurrentWidget(Control<QWidget>(*v, "ts_scada"));
        Capturar(*v, "ventana_tras_trabajo");  // the page with the last job's log kept
        Control<QTabWidget>(*v, "Paginas")
            ->setCurrentWidget(Control<TGraficoSeries>(*v, "ts_grafico"));
        Capturar(*v, "ventana_grafico");

        // The list beside the chart is its legend: every name whole, in its
        // series' colour; in the table beside it no name is cut either.
        for (size_t j = 0; j < curvas.size(); ++j) {
            const QListWidgetItem* item =
                Control<TGraficoSeries>(*v, "ts_grafico")->listaSeries->item(static_cast<int>(j));
            QCOMPARE(item->text(), nombres[static_cast<qsizetype>(j)]);
            QCOMPARE(item->icon().pixmap(16, 16).toImage().pixelColor(8, 8), curvas[j].color);
        }
        for (int j = 0; j < 3; ++j) {
            QVERIFY(tabla->columnWidth(0) >= tabla->fontMetrics().horizontalAdvance(nombres[j]));
        }

        // Space on an item of the list hides its series, and shows it again.
        QListWidget* lista = Control<TGraficoSeries>(*v, "ts_grafico")->listaSeries;
        QListWidgetItem* direccionItem = lista->item(2);
        lista->setCurrentItem(direccionItem);
        QTest::keyClick(lista, Qt::Key_Space);
        QCOMPARE(direccionItem->checkState(), Qt::Unchecked);
        QVERIFY(!curvas[2].visible);
        QVERIFY(curvas[1].visible);
        QTest::keyClick(lista, Qt::Key_Space);
        QVERIFY(curvas[2].visible);
    }

    void abrirSerie_data() {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<bool>("valido");
        QTest::newRow("sas") << "flujo/c10_horaria.sas" << true;
        QTest::newRow("ods") << "flujo/c10_horaria.ods" << true;
        QTest::newRow("xlsx") << "flujo/c10_horaria.xlsx" << true;
        QTest::newRow("xls") << "flujo/c10_horaria.xls" << true;
        QTest::newRow("parámetros") << "flujo/c10_params.txt" << false;
    }

    void abrirSerie() {
        QFETCH(QString, archivo);
        QFETCH(bool, valido);
        const fs::path ruta = dir_ / archivo.toStdString();
        const fs::path sas = dir_ / "flujo" / "c10_horaria.sas";
        QVERIFY2(fs::exists(sas), "run after flujoCompleto");
        if (!fs::exists(ruta)) {
            // The other workbook formats the window writes ("formato:").
            TSeriesDeDatos::CreateFromArchivo(sas.string())->EscribirLibro(ruta.string());
        }
        auto v = Ventana(Salida("abrir"));
        PresentadorLimpio().archivo = QString::fromStdString(ruta.string());
        QSignalSpy abierta(v.get(), &TForm1::serieAbierta);
        Control<QAction>(*v, "miAbrirSerie")->trigger();
        QVERIFY(abierta.wait(20000));
        // The chooser opens in the output folder.
        const auto& presentador = static_cast<PresentadorDePrueba&>(Presentador());
        QCOMPARE(presentador.carpetaInicialArchivo, QString::fromStdString(Salida("abrir")));
        // The filter offers every format the window can read.
        QVERIFY2(presentador.filtroArchivo.startsWith("Series (*.sas *.ods *.xlsx *.xls)"),
                 qPrintable(presentador.filtroArchivo));
        const auto& curvas = Control<TGraficoSeries>(*v, "ts_grafico")->curvas();
        if (valido) {
            QCOMPARE(Control<QTabWidget>(*v, "Paginas")->currentWidget(),
                     static_cast<QWidget*>(Control<TGraficoSeries>(*v, "ts_grafico")));
            QCOMPARE(curvas.size(), size_t{4});
            QVERIFY(curvas[2].angulo);  // "(°)" at the end of its name
            QVERIFY(!curvas[0].angulo);
            QCOMPARE(Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->rowCount(),
                     3);  // Var(vel) is no measure
            QCOMPARE(Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->item(0, 4)->text(),
                     QStringLiteral("—"));
            QVERIFY(Control<TGraficoSeries>(*v, "ts_grafico")
                        ->tablaCalidad->isColumnHidden(6));  // no holes known
        } else {
            QVERIFY(curvas.empty());
            QCOMPARE(cajas_->size(), 1);
            QVERIFY((*cajas_)[0].texto.contains("Error leyendo línea: "));
        }
    }

    void divisionDelLogRecordada() {
        QSettings().remove(QStringLiteral("ventana/division_log"));
        const auto abrir = [this] {
            auto v = Ventana(Salida("division"));
            Control<QGroupBox>(*v, "pLog")->show();  // as after a job
            Control<QTabWidget>(*v, "Paginas")
                ->setCurrentWidget(Control<TGraficoSeries>(*v, "ts_grafico"));
            v->show();
            QCoreApplication::processEvents();
            return v;
        };
        int altoPaginas = 0;
        {
            auto v = abrir();
            auto* division = v->findChild<QSplitter*>(QStringLiteral("divisionLog"));
            QVERIFY(division);
            // With the log kept below, the chart has room to read.
            QVERIFY2(Control<TGraficoSeries>(*v, "ts_grafico")->vista->height() >= 300,
                     qPrintable(QString::number(
                         Control<TGraficoSeries>(*v, "ts_grafico")->vista->height())));
            // Dragging the division down gives the pages more room.
            QSplitterHandle* asa = division->handle(1);
            const QPoint centro = asa->rect().center();
            const int antes = division->sizes()[0];
            QTest::mousePress(asa, Qt::LeftButton, {}, centro);
            QTest::mouseMove(asa, centro + QPoint(0, 40));
            QTest::mouseRelease(asa, Qt::LeftButton, {}, centro + QPoint(0, 40));
            altoPaginas = division->sizes()[0];
            QVERIFY2(altoPaginas > antes, qPrintable(QString("%1 %2").arg(antes).arg(altoPaginas)));
        }
        // The next window opens with the division where it was left.
        auto v = abrir();
        QCOMPARE(v->findChild<QSplitter*>(QStringLiteral("divisionLog"))->sizes()[0], altoPaginas);
        QSettings().remove(QStringLiteral("ventana/division_log"));
    }

    void rechazos_data() {
        QTest::addColumn<bool>("conCentral");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sin central") << false << "Debe seleccionar primero la central generadora.";
        QTest::newRow("sin medida") << true << "Debe seleccionar al menos una medida.";
    }

    void rechazos() {
        QFETCH(bool, conCentral);
        QFETCH(QString, mensaje);
        const std::string carpeta = Salida(conCentral ? "rechazo1" : "rechazo2");
        auto v = conCentral ? VentanaConCentral(carpeta) : Ventana(carpeta);
        QVERIFY(v);
        if (!conCentral) QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000);
        // The folder is missing, with its parent: the press creates both.
        const std::string falta = (fs::path(carpeta) / "nueva" / "sub").string();
        v->configuracion().datos_scada_archivo = falta;
        Control<QPushButton>(*v, "btGenerarSeries")->click();
        const auto& cajas = *cajas_;
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("mensaje"));
        QCOMPARE(cajas[0].texto, mensaje);
        QVERIFY(fs::is_directory(falta));
        QVERIFY(fs::is_empty(falta));
        VerificarOciosa(*v);
    }

    void cancelarMientrasReune() {
        const std::string salida = Salida("cancelar");
        auto v = VentanaConCentral(salida);
        QVERIFY(v);
        Control<QPushButton>(*v, "btSeleccionarTodas")->click();
        QSignalSpy fin(v.get(), &TForm1::trabajoTerminado);
        Control<QPushButton>(*v, "btGenerarSeries")->click();
        QCOMPARE(Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText(),
                 QStringLiteral("descargando medidas..."));
        Control<QPushButton>(*v, "blog__cancelar")->click();
        QVERIFY(fin.wait(20000));
        VerificarOciosa(*v, true);
        QVERIFY(cajas_->isEmpty());
        QVERIFY(fs::is_empty(salida));  // no parameters or series file
        QCOMPARE(Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText(),
                 QStringLiteral("descargando medidas...\ncancelando: el trabajo se detiene al "
                                "terminar el día en curso\nTrabajo cancelado: no se escribió ni "
                                "se reemplazó ningún archivo; los días ya bajados quedan en el "
                                "almacén"));
    }

    // "CANCELAR" while the days download (one at a time, on an emptied
    // store): the button is enabled, the job stops at the next day, nothing
    // is written or replaced (the earlier series file stays, no parameters
    // file, no transient), the window says "Trabajo cancelado" and is idle
    // again, and the days already downloaded stay in the store.
    void cancelarDuranteLaDescarga() {
        const std::string salida = Salida("cancelar_descarga");
        const fs::path almacen = CarpetaDatosScada();
        fs::remove_all(almacen);  // later jobs fetch again what they need
        prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", "1");
        RecargarAjustes();
        const auto restaurar = [] {
            prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", nullptr);
            RecargarAjustes();
        };
        auto v = VentanaConCentral(salida);
        if (!v) restaurar();
        QVERIFY(v);
        Control<QPushButton>(*v, "btSeleccionarTodas")->click();
        Fechas(*v, kPrimero - 3, kPrimero);
        const fs::path serie = fs::path(salida) / "c10_series10min.sas";
        prueba::EscribirArchivo(serie, "serie anterior");
        PresentadorLimpio().respuesta = true;  // replace it: asked, and answered Sí
        QSignalSpy fin(v.get(), &TForm1::trabajoTerminado);
        Control<QPushButton>(*v, "btGenerarSeries")->click();
        const bool enDescarga = QTest::qWaitFor(
            [&] {
                return Control<QPlainTextEdit>(*v, "mlog__pasos")
                    ->toPlainText()
                    .contains("descargando medidas para:");
            },
            20000);
        const bool habilitado = Control<QPushButton>(*v, "blog__cancelar")->isEnabled();
        Control<QPushButton>(*v, "blog__cancelar")->click();
        const bool terminado = fin.wait(20000);
        restaurar();
        QVERIFY(enDescarga);
        QVERIFY(habilitado);
        QVERIFY(terminado);
        VerificarOciosa(*v, true);
        const QString log = Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText();
        QVERIFY2(log.endsWith("Trabajo cancelado: no se escribió ni se reemplazó ningún archivo; "
                              "los días ya bajados quedan en el almacén"),
                 qPrintable(log));
        QVERIFY2(!log.contains("generando archivo"), qPrintable(log));
        QCOMPARE(Control<QLabel>(*v, "lProgreso")->text(), QStringLiteral("Trabajo cancelado"));
        QCOMPARE(prueba::NombresEn(salida), std::vector<std::string>{"c10_series10min.sas"});
        QCOMPARE(LeerArchivo(serie), std::string("serie anterior"));
        QCOMPARE(cajas_->size(), 1);  // the question only
        size_t dias = 0;
        for (const auto& e : fs::recursive_directory_iterator(almacen)) {
            const std::string nombre = e.path().filename().string();
            QVERIFY2(!nombre.starts_with("~varn."), nombre.c_str());
            dias += e.path().extension() == ".dat";
        }
        QVERIFY(dias >= 6);  // at least the first measure's days
        Capturar(*v, "ventana_trabajo_cancelado");
    }

    // "nombres con fechas": the outputs carry the interval, the earlier
    // plain-named files are left alone, and the choice is remembered.
    void nombresConFechas() {
        const std::string salida = Salida("fechar");
        auto v = VentanaConCentral(salida);
        QVERIFY(v);
        Marcar(*v, {0});
        Fechas(*v, kPrimero - 1, kPrimero);
        Control<QCheckBox>(*v, "cbSASToODS")->setChecked(true);
        Control<QCheckBox>(*v, "cbFecharSalidas")->setChecked(true);
        fs::create_directories(salida);
        prueba::EscribirArchivo(fs::path(salida) / "c10_series10min.sas", "semana anterior");
        QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
        VerificarOciosa(*v, true);
        QCOMPARE(
            prueba::NombresEn(salida),
            (std::vector<std::string>{"c10_params_2024-02-29_2024-03-01.txt", "c10_series10min.sas",
                                      "c10_series10min_2024-02-29_2024-03-01.ods",
                                      "c10_series10min_2024-02-29_2024-03-01.sas"}));
        QCOMPARE(LeerArchivo(fs::path(salida) / "c10_series10min.sas"),
                 std::string("semana anterior"));
        auto otra = Ventana(salida);
        QVERIFY(Control<QCheckBox>(*otra, "cbFecharSalidas")->isChecked());
    }

    void cerrarDuranteUnTrabajo() {
        auto v = VentanaConCentral(Salida("cerrar"));
        QVERIFY(v);
        Control<QPushButton>(*v, "btSeleccionarTodas")->click();
        v->show();
        QSignalSpy fin(v.get(), &TForm1::trabajoTerminado);
        Control<QPushButton>(*v, "btGenerarSeries")->click();
        QVERIFY(!v->close());  // the job ends first
        QVERIFY(v->isVisible());
        QVERIFY(fin.wait(20000));
        QVERIFY(!v->isVisible());
    }

    void errorEnTrabajo() {
        const std::string salida = Salida("error");
        auto v = VentanaConCentral(salida);
        QVERIFY(v);
        Marcar(*v, {0});
        Fechas(*v, kPrimero, kPrimero);
        QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
        const fs::path serie = fs::path(salida) / "c10_series10min.sas";
        const std::string antes = LeerArchivo(serie);
        QVERIFY(!antes.empty());
        // Its days were downloaded by an earlier job: all current now.
        QCOMPARE(Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->item(0, 4)->text(),
                 QStringLiteral("0"));
        QCOMPARE(Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->item(0, 5)->text(),
                 QStringLiteral("3"));

        // The next job needs the day the archive service fails to give; it
        // would replace the files of the first: asked, and answered Sí.
        cajas_->clear();
        PresentadorLimpio().respuesta = true;
        Fechas(*v, kPrimero + 1, kPrimero + 1);
        QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
        VerificarOciosa(*v, true);
        const auto& cajas = *cajas_;
        QCOMPARE(cajas.size(), 2);
        QCOMPARE(cajas[0].tipo, QStringLiteral("pregunta"));
        QCOMPARE(cajas[1].tipo, QStringLiteral("error"));
        const QString error =
            QString(
                "No fue posible bajar el archivo Medida: %1 kDia: %2 (%3): la respuesta del "
                "servicio de archivos no es un archivo ZIP")
                .arg(SimVentana().Demo("potencia"))
                .arg(kDiaQueFalla)
                .arg(QString::fromStdString(FechaHoraAIso(kDiaQueFalla)));
        QVERIFY2(cajas[1].texto.startsWith(error), qPrintable(cajas[1].texto));
        QVERIFY(LeerArchivo(serie) == antes);
        // The failed job's parameters file is written all the same, to be
        // run again (a cancelled job writes none).
        QCOMPARE(LeerParametros((fs::path(salida) / "c10_params.txt").string()).diaDesde,
                 kPrimero + 1);
        // The error stays in the log after its box.
        QVERIFY(Control<QPlainTextEdit>(*v, "mlog__pasos")
                    ->toPlainText()
                    .endsWith("error: " + cajas[1].texto));
    }

    void potenciaDeTodas() {
        const std::string salida = Salida("todas");
        auto v = Ventana(salida);
        QSignalSpy centrales(v.get(), &TForm1::centralesCargadas);
        QVERIFY(centrales.wait(20000));
        Fechas(*v, kPrimero, kPrimero);
        Control<QRadioButton>(*v, "rbDiezminutal")->setChecked(true);
        QVERIFY(Generar(*v, Control<QPushButton>(*v, "GENERAR_TODAS"), 180000));
        VerificarOciosa(*v, true);

        const QStringList plantas = Items(Control<QComboBox>(*v, "cb_centrales"));
        for (const QString& planta : plantas) {
            std::string nombre = "c";  // appended: GCC 12 -O3 warns falsely on chains of +
            nombre += std::to_string(idDeItem(planta.toStdString()));
            nombre += "_series10min.sas";
            const fs::path f = fs::path(salida) / nombre;
            const std::string contenido = LeerArchivo(f);
            QVERIFY2(contenido.rfind("2\tNSeries\r\n2024\t3\t1\t0\t0\t0\t", 0) == 0, f.c_str());
            QVERIFY(
                contenido.find("\r\n 1.0000000298023224E+000\t// Período de muestreo en horas\r\n"
                               "24\tNPuntos\r\n1\tPuntos por ciclo\r\n"
                               "\tGen_Potencia_Activa\tVar(vel)\r\n") != std::string::npos);
            int filas = 0;
            ContarPasos(contenido, filas);
            QCOMPARE(filas, 24);
            // Read back, the file has its two names (a name with blanks
            // would read as several and shift the ones after it).
            const auto leida = TSeriesDeDatos::CreateFromArchivo(f.string());
            QCOMPARE(leida->NSeries(), 2);
            QCOMPARE(leida->Nombres(), (TDAofString{"Gen_Potencia_Activa", "Var(vel)"}));
            // Every file written is named in the log that stays.
            QVERIFY(Control<QPlainTextEdit>(*v, "mlog__pasos")
                        ->toPlainText()
                        .split('\n')
                        .contains("  " + QString::fromStdString(f.string())));
        }
        QCOMPARE(Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->rowCount(),
                 plantas.size());
        const auto& cajas = *cajas_;
        // The demand "90: Demanda Ciudad Capital" has no active power: the
        // job ends with a warning naming it; the box keeps the file's line
        // and says how many files were written, and where.
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("advertencia"));
        QCOMPARE(cajas[0].texto,
                 QString("Ningún paso tiene un valor entre 2024-03-01 y 2024-03-01 en: "
                         "Gen_Potencia_Activa (c90). Revise el identificador de la medida y el "
                         "intervalo; el archivo lleva solo marcas (-555555, -222222, -121111 o "
                         "-111111) en esas columnas.\r\nArchivo guardado en \"" +
                         QString::fromStdString(salida) +
                         "/c21_series10min.sas\".\r\nSe escribieron %1 archivos en la carpeta \"" +
                         QString::fromStdString(salida) + "\".")
                     .arg(plantas.size()));
    }

    // Before either command replaces a file it asks once, listing what it
    // would replace; No writes nothing and leaves the window idle.
    void reemplazo_data() {
        QTest::addColumn<bool>("todas");
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("series, No") << false << false;
        QTest::newRow("series, Sí") << false << true;
        QTest::newRow("todas, No") << true << false;
    }

    void reemplazo() {
        QFETCH(bool, todas);
        QFETCH(bool, respuesta);
        const std::string salida = Salida(todas       ? "reemplazo_todas"
                                          : respuesta ? "reemplazo_si"
                                                      : "reemplazo_no");
        fs::create_directories(salida);
        const fs::path serie = fs::path(salida) / "c10_series10min.sas";
        const fs::path libro = fs::path(salida) / "c10_series10min.ods";
        const fs::path params = fs::path(salida) / "c10_params.txt";
        for (const fs::path& f : {serie, libro, params}) EscribirArchivo(f, "anterior");
        auto v = VentanaConCentral(salida);
        QVERIFY(v);
        Marcar(*v, {0});
        Fechas(*v, kPrimero, kPrimero);
        static_cast<PresentadorDePrueba&>(Presentador()).respuesta = respuesta;
        QSignalSpy fin(v.get(), &TForm1::trabajoTerminado);
        (todas ? Control<QPushButton>(*v, "GENERAR_TODAS")
               : Control<QPushButton>(*v, "btGenerarSeries"))
            ->click();
        const auto& cajas = *cajas_;
        QVERIFY(!cajas.isEmpty());
        QCOMPARE(cajas[0].tipo, QStringLiteral("pregunta"));
        const QString carpeta = QString::fromStdString(salida);
        const QString suelto =
            "\n\n1 libro anterior quedará sin reemplazar y ya no corresponderá a su archivo de "
            "series:\n    c10_series10min.ods\n\n¿Desea reemplazarlos? Con «No» no se escribe "
            "nada.";
        QCOMPARE(cajas[0].texto,
                 todas ? "Ya existe 1 archivo que se reemplazará en la carpeta " + carpeta +
                             ":\n    c10_series10min.sas" + suelto
                       : "Ya existen 2 archivos que se reemplazarán en la carpeta " + carpeta +
                             ":\n    c10_series10min.sas\n    c10_params.txt" + suelto);
        if (!respuesta) {
            QCOMPARE(cajas.size(), 1);
            QVERIFY(!v->Ocupada());
            VerificarOciosa(*v);
            QVERIFY(Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText().isEmpty());
            QTest::qWait(300);
            QCOMPARE(fin.size(), 0);  // no job started
            for (const fs::path& f : {serie, libro, params}) QCOMPARE(LeerArchivo(f), "anterior");
            QCOMPARE(std::distance(fs::directory_iterator(salida), fs::directory_iterator()), 3);
            if (!todas) {
                // The platform's own question: No is its default (Enter
                // answers No), its buttons in Spanish.
                bool vista = false;
                QTimer::singleShot(0, v.get(), [&vista] {
                    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!caja) return;
                    vista = true;
                    QCOMPARE(caja->defaultButton(), caja->button(QMessageBox::No));
                    QCOMPARE(SinMnemonico(caja->button(QMessageBox::Yes)->text()), QString("Sí"));
                    Capturar(*caja, "pregunta_reemplazo");
                    QTest::keyClick(caja, Qt::Key_Return);
                });
                PresentadorMensajes real;
                QVERIFY(!real.Pregunta(v.get(), cajas[0].texto));
                QVERIFY(vista);
            }
            return;
        }
        QVERIFY(fin.wait(60000));
        QCOMPARE(cajas.size(), 2);
        QCOMPARE(cajas[1].tipo, QStringLiteral("informacion"));
        QVERIFY(LeerArchivo(serie).rfind("2\tNSeries\r\n", 0) == 0);
        QVERIFY(LeerArchivo(params).rfind("2024-03-01\tDía_Desde.\r\n", 0) == 0);
        QCOMPARE(LeerArchivo(libro), "anterior");  // no copy asked: left, as the question said
    }

    // The end box of the default presenter: a warning with a button that
    // opens the output folder through QDesktopServices.
    void cajaDeFinAbreLaCarpeta() {
        ReceptorUrls receptor;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &receptor, "abrir");
        const QString carpeta = QString::fromStdString(Salida("abrir_carpeta"));
        bool vista = false;
        QTimer::singleShot(0, this, [&vista] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caja) return;
            vista = true;
            QCOMPARE(caja->icon(), QMessageBox::Warning);
            auto* abrir = caja->findChild<QPushButton*>(QStringLiteral("bAbrirCarpeta"));
            QVERIFY(abrir);
            QCOMPARE(NombreAccesible(abrir), QStringLiteral("Abrir carpeta"));
            abrir->click();
        });
        PresentadorMensajes real;
        real.FinDeTrabajo(nullptr, true, QStringLiteral("aviso"), carpeta);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(vista);
        QCOMPARE(receptor.urls, QList<QUrl>{QUrl::fromLocalFile(carpeta)});
    }

    // A job over days the archive does not hold: its measures hold only
    // marks, and the window warns instead of reporting success.
    void sinDatosAdvierte() {
        auto v = VentanaConCentral(Salida("sin_datos"));
        QVERIFY(v);
        Marcar(*v, {0, 1});
        const int32_t dia = DiaDeFecha(2023, 1, 1);
        Fechas(*v, dia, dia);
        QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
        const auto& cajas = *cajas_;
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("advertencia"));
        QVERIFY2(cajas[0].texto.startsWith(
                     "Ningún paso tiene un valor entre 2023-01-01 y 2023-01-01 en: "
                     "Potencia_activa_(MW), Potencia_reactiva_(MVAr). "),
                 qPrintable(cajas[0].texto));
        QVERIFY(cajas[0].texto.contains("Archivo guardado en \""));
    }

    // A job under dia_fallido = marcar chosen in the window: the day the
    // archive fails to give leaves its steps without data, the window warns
    // instead of reporting success, and its log holds the lines of holes and
    // warnings that varn_batch prints for the same job.
    void politicaDeHuecos() {
        QSettings().setValue(QStringLiteral("politica_huecos/dia_fallido"),
                             QStringLiteral("marcar"));
        const std::string salida = Salida("huecos");
        auto v = VentanaConCentral(salida);
        QVERIFY(v);
        Marcar(*v, {0});
        Control<QRadioButton>(*v, "rbHoraria")->setChecked(true);
        Fechas(*v, kDiaQueFalla - 1, kDiaQueFalla);
        v->show();
        const bool terminado = Generar(*v, Control<QPushButton>(*v, "btGenerarSeries"));
        QSettings().remove(QStringLiteral("politica_huecos"));
        QVERIFY(terminado);
        VerificarOciosa(*v, true);
        const auto& cajas = *cajas_;
        QCOMPARE(cajas.size(), 1);
        QCOMPARE(cajas[0].tipo, QStringLiteral("advertencia"));
        QVERIFY2(cajas[0].texto.contains("no se pudo bajar el día 2024-03-03 ("),
                 qPrintable(cajas[0].texto));
        const QString log = Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText();
        QVERIFY2(log.contains("  política de huecos: dia_fallido = marcar"), qPrintable(log));

        const fs::path params = fs::path(salida) / "c10_params.txt";
        const fs::path otra = dir_ / "huecos_lote.sas";
        const ResultadoProceso lote = Ejecutar(
            "varn_batch", {params.string(), otra.string()},
            {{"VARN_CONFIG", SimVentana().RutaIni()}, {"VARN_DIA_FALLIDO", "marcar"}}, {}, 120);
        QVERIFY2(lote.estado == 0, lote.error.c_str());
        QVERIFY(LeerArchivo(otra) == LeerArchivo(fs::path(salida) / "c10_horaria.sas"));
        int comunes = 0;
        for (const QString& l : QString::fromStdString(lote.error).split('\n')) {
            if (!l.startsWith("    ") && !l.startsWith("  política") && !l.startsWith("aviso:")) {
                continue;
            }
            QVERIFY2(log.contains(l), qPrintable(l));
            ++comunes;
        }
        QVERIFY(comunes >= 4);  // policy, two lines of holes, the failed day, its warning
        // Beside the chart: the failed day counted, in bold (it has a
        // warning), and named in the cell's tooltip.
        const QTableWidgetItem* huecos =
            Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->item(0, 6);
        QVERIFY2(huecos->text().startsWith("1 día"), qPrintable(huecos->text()));
        QVERIFY(huecos->font().bold());
        QVERIFY2(
            huecos->toolTip().contains("\ndías que no se pudieron bajar (sin datos): 2024-03-03 ("),
            qPrintable(huecos->toolTip()));
        QVERIFY(
            !Control<TGraficoSeries>(*v, "ts_grafico")->tablaCalidad->item(0, 4)->font().bold());
        Control<QTabWidget>(*v, "Paginas")
            ->setCurrentWidget(Control<TGraficoSeries>(*v, "ts_grafico"));
        Capturar(*v, "ventana_grafico_huecos");
        Control<QTabWidget>(*v, "Paginas")->setCurrentWidget(Control<QWidget>(*v, "ts_scada"));
        Capturar(*v, "ventana_huecos");

        // "Generar potencia de todas las centrales" under the same policy:
        // the failing day is every plant's whole file, written as no data.
        QSettings().setValue(QStringLiteral("politica_huecos/dia_fallido"),
                             QStringLiteral("marcar"));
        cajas_->clear();
        Fechas(*v, kDiaQueFalla, kDiaQueFalla);
        const bool todas = Generar(*v, Control<QPushButton>(*v, "GENERAR_TODAS"), 120000);
        QSettings().remove(QStringLiteral("politica_huecos"));
        QVERIFY(todas);
        QCOMPARE(cajas.size(), 1);
        QVERIFY2(cajas[0].tipo != QStringLiteral("error"), qPrintable(cajas[0].texto));
        QVERIFY(Control<QPlainTextEdit>(*v, "mlog__pasos")
                    ->toPlainText()
                    .contains("    días que no se pudieron bajar (sin datos): 2024-03-03 ("));
        const auto demo =
            TSeriesDeDatos::CreateFromArchivo((fs::path(salida) / "c10_series10min.sas").string());
        QCOMPARE(demo->NPuntos(), 24);
        for (int i = 1; i <= demo->NPuntos(); ++i) {
            QCOMPARE(demo->Serie(0)[i], -121111.0);
        }
    }

    // The analyst's last choices come back in the next window; the workbook
    // may be .xlsx, while the parameters file keeps its meaning.
    void recordarYLibroXlsx() {
        const std::string salida = Salida("xlsx");
        const fs::path cfg = dir_ / "VARN_DATA.cfg";
        {
            auto v = VentanaConCentral(salida);
            QVERIFY(v);
            const std::string cfgAntes = LeerArchivo(cfg);
            Marcar(*v, {1, 3});
            Control<QRadioButton>(*v, "rbHoraria")->setChecked(true);
            QVERIFY(
                !Control<QComboBox>(*v, "cbFormatoLibro")->isEnabled());  // only with "sas->ods"
            Control<QCheckBox>(*v, "cbSASToODS")->setChecked(true);
            QVERIFY(Control<QComboBox>(*v, "cbFormatoLibro")->isEnabled());
            Control<QComboBox>(*v, "cbFormatoLibro")->setCurrentText(QStringLiteral(".xlsx"));
            Fechas(*v, kPrimero, kPrimero);
            QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
            QCOMPARE(cajas_->size(), 1);
            QVERIFY2((*cajas_)[0].texto.endsWith(
                         "\r\n    c10_horaria.sas\r\n    c10_horaria.xlsx\r\n    c10_params.txt"),
                     qPrintable((*cajas_)[0].texto));
            const fs::path sas = fs::path(salida) / "c10_horaria.sas";
            const fs::path xlsx = fs::path(salida) / "c10_horaria.xlsx";
            QVERIFY(!fs::exists(fs::path(salida) / "c10_horaria.ods"));
            QVERIFY(
                LeerArchivo(fs::path(salida) / "c10_params.txt").find("\r\n1\tGenerar ODS.\r\n") !=
                std::string::npos);
            // The .xlsx holds, cell for cell, what the .ods copy would.
            const fs::path ods = dir_ / "xlsx_referencia.ods";
            TSeriesDeDatos::CreateFromArchivo(sas.string())->EscribirLibro(ods.string());
            TLibroOpenCalc deXlsx(false, xlsx.string());
            TLibroOpenCalc deOds(false, ods.string());
            int filas = 0;
            for (int i = 0; i < 40; ++i) {
                std::string a, b;
                deXlsx.LeerRenglon(a, 3);
                deOds.LeerRenglon(b, 3);
                // Values alike; the instants are checked by the workbook tests
                // (.ods keeps them to the second, .xlsx as in the series file).
                QCOMPARE(QString::fromStdString(a).section('\t', 1),
                         QString::fromStdString(b).section('\t', 1));
                if (!b.empty()) ++filas;
            }
            QVERIFY2(filas > 24, qPrintable(QString::number(filas)));
            QCOMPARE(LeerArchivo(cfg), cfgAntes);  // the 7-line settings file is not touched
        }
        cajas_->clear();
        auto cfgNueva =
            std::make_unique<TConfiguracion>(std::make_shared<AlmacenClavesEnMemoria>());
        cfgNueva->archivo = cfg;
        TForm1 v(std::move(cfgNueva));
        // Step and workbook at once; the plant and its ticks once the list is there.
        QVERIFY(Control<QRadioButton>(v, "rbHoraria")->isChecked());
        QVERIFY(Control<QCheckBox>(v, "cbSASToODS")->isChecked());
        QCOMPARE(Control<QComboBox>(v, "cbFormatoLibro")->currentText(), QStringLiteral(".xlsx"));
        QSignalSpy tipos(&v, &TForm1::tiposCargados);
        QVERIFY(tipos.wait(20000));
        QCOMPARE(Control<QComboBox>(v, "cb_centrales")->currentText(),
                 QStringLiteral("10: Parque Eólico Cerro Alto"));
        QCOMPARE(Items(Control<QListWidget>(v, "clb_TiposMedidaScada"), true),
                 QStringList({"2: Potencia reactiva (MVAr)", "4: Dirección del viento (°)"}));
        // The fixed dates chosen come back as they were.
        QVERIFY(!Control<QCheckBox>(v, "cbIntervaloMovil")->isChecked());
        QCOMPARE(TForm1::DiaDe(Control<QDateTimeEdit>(v, "de_Desde"), false), kPrimero);
        QCOMPARE(TForm1::DiaDe(Control<QDateTimeEdit>(v, "de_Hasta"), true), kPrimero);
        QVERIFY(cajas_->isEmpty());
    }

    // Var(vel) follows the first ticked measure: the window says which, any
    // ticked measure can be put first from the keyboard, the parameters file
    // keeps that order (so varn_batch replays the same columns) and the next
    // window remembers it.
    void ordenDeMedidasYVarVel() {
        const std::string salida = Salida("orden");
        {
            auto v = VentanaConCentral(salida);
            QVERIFY(v);
            v->show();
            QVERIFY(QTest::qWaitForWindowActive(v.get()));
            Marcar(*v, {0, 2});
            QCOMPARE(Control<QLabel>(*v, "lVarVel")->text(),
                     QStringLiteral("Var(vel) será la desviación de: Potencia activa (MW) (la "
                                    "primera marcada; «Subir» pone otra antes)"));
            // Velocidad del viento first: chosen in the list, Ctrl+Up, then Alt+U.
            QListWidget* lista = Control<QListWidget>(*v, "clb_TiposMedidaScada");
            lista->setFocus();
            lista->setCurrentRow(2);
            QVERIFY(Control<QPushButton>(*v, "btSubirMedida")->isEnabled());
            QTest::keyClick(lista, Qt::Key_Up, Qt::ControlModifier);
            QCOMPARE(lista->currentRow(), 1);
            QTest::keyClick(v.get(), Qt::Key_U, Qt::AltModifier);
            QTRY_COMPARE(lista->currentRow(), 0);
            QVERIFY(!Control<QPushButton>(*v, "btSubirMedida")
                         ->isEnabled());  // nothing above the first
            QCOMPARE(Items(lista, true),
                     QStringList({"3: Velocidad del viento (m/s)", "1: Potencia activa (MW)"}));
            QVERIFY(Control<QLabel>(*v, "lVarVel")
                        ->text()
                        .contains(": Velocidad del viento (m/s) (la primera"));
            // Down and back: the tick moves with its item.
            lista->setCurrentRow(1);
            QTest::keyClick(lista, Qt::Key_Down, Qt::ControlModifier);
            QCOMPARE(Items(lista),
                     QStringList({"3: Velocidad del viento (m/s)", "2: Potencia reactiva (MVAr)",
                                  "1: Potencia activa (MW)", "4: Dirección del viento (°)"}));
            QCOMPARE(lista->item(2)->checkState(), Qt::Checked);
            Capturar(*v, "ventana_orden_de_medidas");
            // An angle first is named as such: its spread is no deviation.
            lista->item(3)->setCheckState(Qt::Checked);
            lista->setCurrentRow(3);
            for (int i = 0; i < 3; ++i) Control<QPushButton>(*v, "btSubirMedida")->click();
            QVERIFY2(
                Control<QLabel>(*v, "lVarVel")
                    ->text()
                    .endsWith(": Dirección del viento (°) (la primera marcada; «Subir» pone otra "
                              "antes). Es un ángulo: ponga primero una medida que no lo sea."),
                qPrintable(Control<QLabel>(*v, "lVarVel")->text()));
            v->BajarMedida();
            lista->item(1)->setCheckState(Qt::Unchecked);
            QCOMPARE(Items(lista, true),
                     QStringList({"3: Velocidad del viento (m/s)", "1: Potencia activa (MW)"}));

            Control<QRadioButton>(*v, "rbHoraria")->setChecked(true);
            Fechas(*v, kPrimero, kPrimero);
            QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
            SimuladorEnMarcha& sim = SimVentana();
            const std::string params = LeerArchivo(fs::path(salida) / "c10_params.txt");
            QVERIFY2(params.find("\r\n0\t" + std::to_string(sim.Demo("velocidad")) +
                                 "\tVelocidad del viento (m/s)\r\n0\t" +
                                 std::to_string(sim.Demo("potencia")) +
                                 "\tPotencia activa (MW)\r\n") != std::string::npos,
                     params.c_str());
            const std::string serie = LeerArchivo(fs::path(salida) / "c10_horaria.sas");
            QVERIFY2(serie.find("\tVelocidad_del_viento_(m/s)\tPotencia_activa_(MW)\tVar(vel)") !=
                         std::string::npos,
                     serie.substr(0, 400).c_str());
        }
        cajas_->clear();
        auto v = Ventana(salida);
        QVERIFY(QSignalSpy(v.get(), &TForm1::tiposCargados).wait(20000));
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true),
                 QStringList({"3: Velocidad del viento (m/s)", "1: Potencia activa (MW)"}));
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada")).size(), 4);
    }

    // "últimos N días", ending yesterday: the dates follow today and cannot be
    // edited, and the next window keeps the choice itself (not its dates), so
    // on another day it means the days before that one.
    void intervaloMovil() {
        const std::string salida = Salida("movil");
        const QDate hoy = QDate::currentDate();
        {
            auto v = VentanaConCentral(salida);
            QVERIFY(v);
            QVERIFY(!Control<QCheckBox>(*v, "cbIntervaloMovil")->isChecked());
            QVERIFY(!Control<QSpinBox>(*v, "sbDiasMovil")->isEnabled());
            v->show();
            QVERIFY(QTest::qWaitForWindowActive(v.get()));
            QTest::keyClick(v.get(), Qt::Key_V, Qt::AltModifier);  // "móvil"
            QTRY_VERIFY(Control<QCheckBox>(*v, "cbIntervaloMovil")->isChecked());
            QVERIFY(Control<QSpinBox>(*v, "sbDiasMovil")->isEnabled());
            QVERIFY(!Control<QDateTimeEdit>(*v, "de_Desde")->isEnabled() &&
                    !Control<QDateTimeEdit>(*v, "de_Hasta")->isEnabled());
            QCOMPARE(Control<QDateTimeEdit>(*v, "de_Desde")->date(),
                     hoy.addDays(-31));  // as the window starts
            Control<QSpinBox>(*v, "sbDiasMovil")->setValue(3);
            QCOMPARE(Control<QDateTimeEdit>(*v, "de_Desde")->date(), hoy.addDays(-3));
            QCOMPARE(Control<QDateTimeEdit>(*v, "de_Hasta")->date(), hoy.addDays(-1));
            Capturar(*v, "ventana_intervalo_movil");
            Marcar(*v, {0});
            Control<QRadioButton>(*v, "rbHoraria")->setChecked(true);
            QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries"), 120000));
            const std::string params = LeerArchivo(fs::path(salida) / "c10_params.txt");
            const QString desde = hoy.addDays(-3).toString(Qt::ISODate);
            const QString hasta = hoy.addDays(-1).toString(Qt::ISODate);
            QVERIFY2(params.starts_with((desde + "\tDía_Desde.\r\n" + hasta).toStdString()),
                     params.c_str());
        }
        const QSettings ajustes;
        QCOMPARE(ajustes.value("ultimo_trabajo/intervalo_movil_dias").toInt(), 3);
        QVERIFY(!ajustes.contains("ultimo_trabajo/desde"));  // no fixed date to go stale
        auto v = Ventana(salida);
        QVERIFY(Control<QCheckBox>(*v, "cbIntervaloMovil")->isChecked());
        QCOMPARE(Control<QSpinBox>(*v, "sbDiasMovil")->value(), 3);
        QCOMPARE(Control<QDateTimeEdit>(*v, "de_Desde")->date(), hoy.addDays(-3));
        QCOMPARE(Control<QDateTimeEdit>(*v, "de_Hasta")->date(), hoy.addDays(-1));
        QVERIFY(!Control<QDateTimeEdit>(*v, "de_Desde")->isEnabled());
        // Unticked, the dates are free again and stay where they were.
        Control<QCheckBox>(*v, "cbIntervaloMovil")->setChecked(false);
        QVERIFY(Control<QDateTimeEdit>(*v, "de_Desde")->isEnabled() &&
                Control<QDateTimeEdit>(*v, "de_Hasta")->isEnabled());
        QCOMPARE(Control<QDateTimeEdit>(*v, "de_Desde")->date(), hoy.addDays(-3));
    }

    // "Abrir trabajo…" (Ctrl+Shift+O) fills the form from a past job's
    // parameters file: the plant from its name, its measures in their order
    // (found by nid_Medida, or by name), the step, the dates and the
    // workbook; a measure the plant lacks is named in a box. Run again, the
    // job writes its measures in the same order.
    void abrirTrabajo() {
        SimuladorEnMarcha& sim = SimVentana();
        const std::string salida = Salida("abrir_trabajo");
        fs::create_directories(salida);
        const fs::path pasado = fs::path(salida) / "c10_params.txt";
        EscribirParametros(pasado.string(),
                           {.diaDesde = kPrimero - 1,
                            .diaHasta = kPrimero,
                            .minutos = 60,
                            .medidas = {{sim.Demo("velocidad"), "Velocidad a mano"},
                                        {sim.Demo("direccion"), "Dirección del viento (°)", true},
                                        {999999, "Presión"},
                                        {sim.Demo("potencia"), "Potencia activa (MW)"}},
                            .generarLibro = true});
        EscribirArchivo(fs::path(salida) / "c10_horaria.xlsx", "the job's copy");
        auto v = Ventana(salida);
        QVERIFY(QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000));
        v->show();
        QVERIFY(QTest::qWaitForWindowActive(v.get()));
        PresentadorDePrueba& presentador = PresentadorLimpio();
        presentador.archivo = QString::fromStdString(pasado.string());
        cajas_ = &presentador.cajas;
        QSignalSpy abierto(v.get(), &TForm1::trabajoAbierto);
        QTest::keyClick(v.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(abierto.wait(20000));
        QCOMPARE(presentador.filtroArchivo,
                 QStringLiteral("Trabajos (*_params.txt);;Todos los archivos (*)"));
        QCOMPARE(Control<QComboBox>(*v, "cb_centrales")->currentText(),
                 QStringLiteral("10: Parque Eólico Cerro Alto"));
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true),
                 QStringList({"3: Velocidad del viento (m/s)", "4: Dirección del viento (°)",
                              "1: Potencia activa (MW)"}));
        QVERIFY(Control<QRadioButton>(*v, "rbHoraria")->isChecked());
        QVERIFY(Control<QCheckBox>(*v, "cbSASToODS")->isChecked());
        QCOMPARE(Control<QComboBox>(*v, "cbFormatoLibro")->currentText(), QStringLiteral(".xlsx"));
        QVERIFY(!Control<QCheckBox>(*v, "cbIntervaloMovil")->isChecked());
        QCOMPARE(TForm1::DiaDe(Control<QDateTimeEdit>(*v, "de_Desde"), false), kPrimero - 1);
        QCOMPARE(TForm1::DiaDe(Control<QDateTimeEdit>(*v, "de_Hasta"), true), kPrimero);
        QCOMPARE(cajas_->size(), 1);
        QCOMPARE((*cajas_)[0].tipo, QStringLiteral("informacion"));
        QCOMPARE((*cajas_)[0].texto,
                 QStringLiteral("Estas medidas del trabajo no están entre las de la central y "
                                "quedaron sin marcar: Presión (nid_Medida 999999)."));
        Capturar(*v, "ventana_trabajo_abierto");

        // Run again: the same measures in the same order.
        cajas_->clear();
        presentador.respuesta = true;  // replace the earlier files
        QVERIFY(Generar(*v, Control<QPushButton>(*v, "btGenerarSeries")));
        const std::string params = LeerArchivo(pasado);
        const size_t vel = params.find("\t" + std::to_string(sim.Demo("velocidad")) + "\t");
        const size_t dir = params.find("\t" + std::to_string(sim.Demo("direccion")) + "\t");
        const size_t pot = params.find("\t" + std::to_string(sim.Demo("potencia")) + "\t");
        QVERIFY2(vel != std::string::npos && vel < dir && dir < pot, params.c_str());
        QVERIFY(params.starts_with(
            (FechaISO(kPrimero - 1) + "\tDía_Desde.\r\n" + FechaISO(kPrimero)).toStdString()));

        // A name that does not give the plant: the rest is filled, the box
        // asks for the plant, and choosing it ticks the job's measures.
        const fs::path sinCentral = fs::path(salida) / "semana_params.txt";
        EscribirParametros(sinCentral.string(),
                           {.diaDesde = kPrimero,
                            .diaHasta = kPrimero,
                            .minutos = 10,
                            .medidas = {{sim.Demo("potencia"), "Potencia activa (MW)"}}});
        QSettings().remove(QStringLiteral("ultimo_trabajo"));  // no plant chosen at start
        auto w = Ventana(salida);
        QVERIFY(QSignalSpy(w.get(), &TForm1::centralesCargadas).wait(20000));
        PresentadorLimpio().archivo = QString::fromStdString(sinCentral.string());
        QSignalSpy abiertoW(w.get(), &TForm1::trabajoAbierto);
        Control<QAction>(*w, "miAbrirTrabajo")->trigger();
        QCOMPARE(abiertoW.count(), 1);
        QVERIFY(Control<QRadioButton>(*w, "rbDiezminutal")->isChecked());
        QCOMPARE(cajas_->size(), 1);
        QVERIFY2((*cajas_)[0].texto.startsWith("El nombre del archivo no indica la central"),
                 qPrintable((*cajas_)[0].texto));
        Control<QComboBox>(*w, "cb_centrales")
            ->setCurrentIndex(Control<QComboBox>(*w, "cb_centrales")
                                  ->findText(QStringLiteral("10: Parque Eólico Cerro Alto")));
        QVERIFY(abiertoW.wait(20000));
        QCOMPARE(Items(Control<QListWidget>(*w, "clb_TiposMedidaScada"), true),
                 QStringList({"1: Potencia activa (MW)"}));
        // With a plant chosen, the job's measures are ticked in it at once.
        w->lNoneClick();
        PresentadorLimpio().archivo = QString::fromStdString(sinCentral.string());
        Control<QAction>(*w, "miAbrirTrabajo")->trigger();
        QVERIFY(abiertoW.wait(20000));
        QCOMPARE(Items(Control<QListWidget>(*w, "clb_TiposMedidaScada"), true),
                 QStringList({"1: Potencia activa (MW)"}));
        QCOMPARE(cajas_->size(), 1);
        QVERIFY2((*cajas_)[0].texto.endsWith(
                     "Sus medidas se marcan en la central elegida, «10: Parque Eólico Cerro "
                     "Alto»."),
                 qPrintable((*cajas_)[0].texto));

        // A file that is not a job: its error, and the form as it was.
        const fs::path malo = fs::path(salida) / "c10_roto_params.txt";
        EscribirArchivo(malo, "09/12/2026\tDía_Desde.\r\n");
        PresentadorLimpio().archivo = QString::fromStdString(malo.string());
        Control<QAction>(*w, "miAbrirTrabajo")->trigger();
        QCOMPARE(cajas_->size(), 1);
        QCOMPARE((*cajas_)[0].tipo, QStringLiteral("error"));
        QVERIFY2((*cajas_)[0].texto.contains("línea 1"), qPrintable((*cajas_)[0].texto));
        QCOMPARE(Items(Control<QListWidget>(*w, "clb_TiposMedidaScada"), true),
                 QStringList({"1: Potencia activa (MW)"}));
    }

    // Typing any part of a name filters the plant list; only a whole item
    // counts as chosen.
    void buscarCentral() {
        auto v = Ventana(Salida("buscar"));
        QVERIFY(QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000));
        v->show();
        QVERIFY(QTest::qWaitForWindowActive(v.get()));
        QLineEdit* texto = Control<QComboBox>(*v, "cb_centrales")->lineEdit();
        texto->setFocus();
        QTest::keyClicks(texto, QStringLiteral("EOLICO"));  // "Eólico", any case, no accent
        QCompleter* buscador = Control<QComboBox>(*v, "cb_centrales")->completer();
        QTRY_VERIFY(buscador->popup()->isVisible());
        QStringList halladas;
        for (int i = 0; buscador->setCurrentRow(i); ++i) halladas << buscador->currentCompletion();
        QCOMPARE(halladas,
                 QStringList({"12: Parque Eólico Arroyo Seco", "10: Parque Eólico Cerro Alto",
                              "11: Parque Eólico Las Lomas", "14: Parque Eólico Punta Brava",
                              "13: Parque Eólico Sierra Azul"}));
        CapturarConEmergente(*v, *Control<QComboBox>(*v, "cb_centrales"), *buscador->popup(),
                             "ventana_buscar_central");

        // "sierra" leaves one; Down and Enter choose it, and its types load.
        texto->clear();
        QTest::keyClicks(texto, QStringLiteral("SIERRA"));
        QTRY_COMPARE(buscador->completionCount(), 1);
        QSignalSpy tipos(v.get(), &TForm1::tiposCargados);
        QTest::keyClick(buscador->popup(), Qt::Key_Down);
        QTest::keyClick(buscador->popup(), Qt::Key_Return);
        QVERIFY(tipos.wait(20000));
        QCOMPARE(Control<QComboBox>(*v, "cb_centrales")->currentText(),
                 QStringLiteral("13: Parque Eólico Sierra Azul"));
        // The list shows the chosen plant's types (which are not plant 10's).
        TukestroController catalogo(v->conexion());
        const auto TiposDe = [&catalogo](int32_t central) {
            QStringList r;
            for (const std::string& t : catalogo.ListaTiposMedida(central)) r << Texto(t);
            return r;
        };
        QVERIFY(TiposDe(13) != TiposDe(10));
        QCOMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada")), TiposDe(13));

        // A text that names no plant is no choice, whatever was chosen before.
        Marcar(*v, {0});
        texto->setText(QStringLiteral("Parque Inexistente"));
        Control<QPushButton>(*v, "btGenerarSeries")->click();
        QCOMPARE(cajas_->size(), 1);
        QCOMPARE((*cajas_)[0].texto,
                 QStringLiteral("Debe seleccionar primero la central generadora."));
    }

    // Mnemonics reach the main controls (each letter used once), and
    // Ctrl+Return starts "GENERAR SERIES"; Qt's own texts are in Spanish.
    void teclado() {
        auto v = VentanaConCentral(Salida("teclado"));
        QVERIFY(v);
        v->show();
        QVERIFY(QTest::qWaitForWindowActive(v.get()));

        QStringList letras{"a"};  // the "Archivo" menu
        for (QWidget* w : v->findChildren<QWidget*>()) {
            QString t;
            if (auto* x = qobject_cast<QLabel*>(w)) t = x->text();
            if (auto* x = qobject_cast<QAbstractButton*>(w)) t = x->text();
            if (auto* x = qobject_cast<QGroupBox*>(w)) t = x->title();
            const qsizetype i = t.indexOf(QRegularExpression("&[^&]"));
            if (i < 0 || (!Control<QWidget>(*v, "ts_scada")->isAncestorOf(w) &&
                          !Control<QGroupBox>(*v, "pLog")->isAncestorOf(w)))
                continue;
            const QString letra = t.mid(i + 1, 1).toLower();
            QVERIFY2(!letras.contains(letra), qPrintable(w->objectName() + ": " + letra));
            letras << letra;
        }
        QVERIFY(letras.size() >= 13);

        const auto alt = [&](Qt::Key k) { QTest::keyClick(v.get(), k, Qt::AltModifier); };
        const auto foco = [&] {
            QWidget* f = QApplication::focusWidget();
            return f == Control<QComboBox>(*v, "cb_centrales")->lineEdit()
                       ? Control<QComboBox>(*v, "cb_centrales")
                       : f;
        };
        struct {
            Qt::Key tecla;
            QWidget* destino;
        } focos[] = {{Qt::Key_C, Control<QComboBox>(*v, "cb_centrales")},
                     {Qt::Key_M, Control<QListWidget>(*v, "clb_TiposMedidaScada")},
                     {Qt::Key_D, Control<QDateTimeEdit>(*v, "de_Desde")},
                     {Qt::Key_H, Control<QDateTimeEdit>(*v, "de_Hasta")}};
        for (const auto& f : focos) {
            alt(f.tecla);
            QCOMPARE(foco(), f.destino);
        }
        // A button's mnemonic presses it (Qt animates the press first).
        alt(Qt::Key_R);
        QTRY_VERIFY(Control<QRadioButton>(*v, "rbHoraria")->isChecked());
        alt(Qt::Key_Z);
        QTRY_VERIFY(Control<QRadioButton>(*v, "rbDiezminutal")->isChecked());
        alt(Qt::Key_O);
        QTRY_VERIFY(Control<QCheckBox>(*v, "cbSASToODS")->isChecked());
        alt(Qt::Key_F);
        QCOMPARE(foco(), Control<QComboBox>(*v, "cbFormatoLibro"));
        alt(Qt::Key_T);
        QTRY_COMPARE(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true).size(), 4);
        alt(Qt::Key_N);
        QTRY_VERIFY(Items(Control<QListWidget>(*v, "clb_TiposMedidaScada"), true).isEmpty());

        QTest::keyClick(v.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(cajas_->size(), 1);
        QCOMPARE((*cajas_)[0].texto, QStringLiteral("Debe seleccionar al menos una medida."));

        QDialogButtonBox botones(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(SinMnemonico(botones.button(QDialogButtonBox::Ok)->text()),
                 QStringLiteral("Aceptar"));
        QCOMPARE(SinMnemonico(botones.button(QDialogButtonBox::Cancel)->text()),
                 QStringLiteral("Cancelar"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Ver en:"));
    }

    void configuracionDesdeElMenu() {
        auto v = Ventana(Salida("configuracion"));
        QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000);
        const std::string nueva = Salida("configuracion_nueva");
        PresentadorLimpio().carpeta = QString::fromStdString(nueva + "/");

        // The dialog answers as a person would: folder, proxy, GUARDAR.
        const auto responder = [&](bool conClave) {
            QTimer::singleShot(0, v.get(), [conClave] {
                auto* d = qobject_cast<TfConfiguracion*>(QApplication::activeModalWidget());
                QVERIFY(d);
                d->bFolder->click();
                d->eproxy_host->setText("proxy.local");
                d->eproxy_puerto->setText("3128");
                d->eproxy_user->setText("quien");
                d->eproxy_pass->setText(conClave ? "secreta" : "");
                d->bGuardar->click();
            });
            Control<QAction>(*v, "miConfiguracion")->trigger();
        };
        responder(false);  // a proxy without password: saved and applied at once
        TConfiguracion leida(std::make_shared<AlmacenClavesEnMemoria>());
        leida.archivo = v->configuracion().archivo;
        leida.cargar();
        QCOMPARE(leida.datos_scada_archivo, nueva);
        QCOMPARE(leida.proxy_host, std::string("proxy.local"));
        QCOMPARE(v->conexion().proxy_host, std::string("proxy.local"));
        QCOMPARE(v->conexion().proxy_user, std::string("quien"));
        QCOMPARE(v->conexion().proxy_pass, std::string());

        responder(true);
        QCOMPARE(v->conexion().proxy_host, std::string("proxy.local"));
        QCOMPARE(v->conexion().proxy_puerto, std::string("3128"));
        QCOMPARE(v->conexion().proxy_user, std::string("quien"));
        QCOMPARE(v->conexion().proxy_pass, std::string("secreta"));
        QVERIFY(cajas_->isEmpty());
    }

    // The saved proxy carries every query from the start of a run and from
    // the moment "GUARDAR" saves it, cleared or set, with no "Probar"; a
    // "Probar" of another proxy that is then cancelled leaves the saved one.
    // Checked with a real proxy (tinyproxy, no authentication) by the
    // requests it receives.
    void proxyGuardadoGobiernaLasConsultas() {
        ProxyPrueba proxy("", "");
        QVERIFY2(proxy.Disponible(), proxy.motivo().c_str());
        const std::string puerto = std::to_string(proxy.puerto());
        auto v = Ventana(Salida("proxy"), [&](TConfiguracion& c) {
            c.proxy_host = "127.0.0.1";
            c.proxy_puerto = puerto;
        });
        QVERIFY(QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000));
        QVERIFY(Control<QComboBox>(*v, "cb_centrales")->count() > 0);
        QVERIFY(cajas_->isEmpty());
        int recibidas = proxy.Peticiones();
        QVERIFY2(recibidas >= 1, "the plant list went direct");

        // Another plant's types: a query, through the proxy or not.
        const QStringList parques{"10: Parque Eólico Cerro Alto", "11: Parque Eólico Las Lomas",
                                  "12: Parque Eólico Arroyo Seco"};
        int fila = 0;
        const auto pedirTipos = [&] {
            QSignalSpy tipos(v.get(), &TForm1::tiposCargados);
            Control<QComboBox>(*v, "cb_centrales")
                ->setCurrentIndex(
                    Control<QComboBox>(*v, "cb_centrales")->findText(parques[fila++]));
            return tipos.wait(20000) &&
                   Control<QListWidget>(*v, "clb_TiposMedidaScada")->count() > 0;
        };
        const auto guardar = [&](const QString& host, const QString& puertoProxy, bool probar) {
            QTimer::singleShot(0, v.get(), [=] {
                auto* d = qobject_cast<TfConfiguracion*>(QApplication::activeModalWidget());
                QVERIFY(d);
                d->eproxy_host->setText(host);
                d->eproxy_puerto->setText(puertoProxy);
                if (!probar) {
                    d->bGuardar->click();
                    return;
                }
                QSignalSpy terminada(d, &TfConfiguracion::pruebaTerminada);
                d->bproxy_probar->click();
                QVERIFY(terminada.wait(20000));
                d->bCancelar->click();
            });
            Control<QAction>(*v, "miConfiguracion")->trigger();
        };

        guardar("", "", false);  // cleared: direct from now on
        QCOMPARE(v->conexion().proxy_host, std::string());
        QVERIFY(pedirTipos());
        QCOMPARE(proxy.Peticiones(), recibidas);

        guardar("127.0.0.1", QString::fromStdString(puerto), false);
        QVERIFY(pedirTipos());
        QVERIFY2(proxy.Peticiones() > recibidas, "saved, but the query went direct");
        recibidas = proxy.Peticiones();

        // "Probar" on a proxy that is not there, then "Cancelar": the saved
        // proxy carries the next query, which succeeds.
        guardar("127.0.0.1", QString::number(PuertoLibre()), true);
        QCOMPARE(v->conexion().proxy_puerto, puerto);
        QVERIFY(pedirTipos());
        QVERIFY(proxy.Peticiones() > recibidas);
        QVERIFY(cajas_->isEmpty());
    }

    void inicioDeSesionDesdeElMenu() {
        auto v = Ventana(Salida("sesion"));
        QSignalSpy(v.get(), &TForm1::centralesCargadas).wait(20000);
        QCOMPARE(v->conexion().psp, std::string());
        QTimer::singleShot(0, v.get(), [] {
            auto* d = qobject_cast<TFLogin*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->eUsername->setText(kUsuarioSim);
            d->ePassword->setText(kClaveSim);
            d->bLogin->click();
        });
        Control<QAction>(*v, "miInicioDeSesion")->trigger();
        QCOMPARE(v->conexion().psp, std::string(kTokenSim));
        QVERIFY(!Control<QPlainTextEdit>(*v, "mlog__pasos")->toPlainText().contains(kTokenSim));
        QVERIFY(LeerArchivo(v->configuracion().archivo).find(kTokenSim) == std::string::npos);
    }
};

// The window on a real display (run under xvfb-run with QT_QPA_PLATFORM=xcb):
// a build that cannot open a real window is caught here.
class PruebaVentanaReal : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        SimVentana().ApuntarAjustes();
        IniciarPrograma();
    }

    void abreEnUnaPantallaReal() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            QSKIP("needs a real display: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        }
        const auto& cajas = PresentadorLimpio().cajas;
        CarpetaTemporal dir("xvfb");
        auto cfg = std::make_unique<TConfiguracion>(std::make_shared<AlmacenClavesEnMemoria>());
        cfg->archivo = dir / "VARN_DATA.cfg";
        TForm1 v(std::move(cfg));
        QSignalSpy centrales(&v, &TForm1::centralesCargadas);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(centrales.wait(20000));
        QVERIFY(Control<QComboBox>(v, "cb_centrales")->count() > 0);
        QTest::qWait(300);  // let the window manager-less server paint it
        const QPixmap pantalla = v.screen()->grabWindow(0);
        QVERIFY(!pantalla.isNull());
        QVERIFY(pantalla.save(QStringLiteral(VARN_CAPTURAS_DIR "/ventana_xvfb.png")));
        QVERIFY(cajas.isEmpty());
    }
};

[[maybe_unused]] const int registrada =
    RegistrarClase("TForm1", [] { return std::make_unique<PruebaVentana>(); });
[[maybe_unused]] const int registradaReal =
    RegistrarClase("TForm1Xvfb", [] { return std::make_unique<PruebaVentanaReal>(); });

}  // namespace
}  // namespace varn::prueba

#include "ventana_principal_test.moc"
