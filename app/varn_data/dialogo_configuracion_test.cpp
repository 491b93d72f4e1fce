// The settings dialog against the simulator and a real proxy (tinyproxy).
// Not built for Windows: the simulator and the proxy are started as POSIX
// child processes and the loopback servers are built on cpp-httplib and
// OpenSSL. Under Wine, tests/windows/varn_data_windows_test.cpp saves a proxy
// with a remembered password through this dialog and checks a second start.
#include "dialogo_configuracion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "comun/entorno.h"
#include "comun/proxy_prueba.h"
#include "politica_huecos.h"
#include "pruebas_widgets.h"

namespace varn::prueba {
namespace {

// The login that ProxyPrueba demands; the tests use it both for the successful login and, with
// another password, for the refused one.
constexpr const char* kUsuarioProxy = "usuario";
constexpr const char* kClaveProxy = "clave-proxy";

// The first line of a failed and of a successful test, compared exactly against memo_login.
const QString kFallo = QStringLiteral("FALLO INTENTO DE CONEXIÓN");
const QString kConectado =
    QStringLiteral("Se ha conectado correctamente al servidor del KOVAL-TEC");

QStringList Lineas(const QPlainTextEdit* memo) {
    // SkipEmptyParts drops blank lines, so an empty memo gives an empty list instead of one empty
    // string.
    return memo->toPlainText().split('\n', Qt::SkipEmptyParts);
}

class PruebaConfiguracion : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        Simulador();
        proxy_ = std::make_unique<ProxyPrueba>(kUsuarioProxy, kClaveProxy);
        // Without a usable proxy every test in the class fails here, with the reason ProxyPrueba
        // gives.
        QVERIFY2(proxy_->Disponible(), proxy_->motivo().c_str());
    }

    void init() {
        // Every test function, and every data row, starts with a new connection straight to the
        // simulator's query port, with no proxy.
        conexion_ = std::make_unique<TDBrosxCon>("127.0.0.1", Simulador().Valor("query_port"),
                                                 "/scripts/rosx.php", "");
        configuracion_ =
            std::make_unique<TConfiguracion>(std::make_shared<AlmacenClavesEnMemoria>());
        // Known earlier values, so a test can tell what the dialog wrote from what it left alone;
        // "ñ clave" has 7 characters, one of them non-ASCII and one a blank.
        configuracion_->datos_scada_archivo = "/datos/anterior";
        configuracion_->proxy_host = "host.anterior";
        configuracion_->proxy_puerto = "8080";
        configuracion_->proxy_user = "quien";
        configuracion_->proxy_pass = "ñ clave";
        configuracion_->proxy_recordar_clave = true;
    }

    // Each row's tag is a widget's objectName, which controles uses to find the widget. An edit's
    // expected text is what FormCreate filled in, and its accessible name is its label's text, set
    // through Rotular.
    void controles_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("nombreAccesible");
        QTest::newRow("GroupBox2") << "QGroupBox"
                                   << "DATOS SCADA"
                                   << "DATOS SCADA";
        QTest::newRow("Label7") << "QLabel"
                                << "Ubicación de archivo *.sas:"
                                << "Ubicación de archivo *.sas:";
        QTest::newRow("edatos_scada_archivo") << "QLineEdit"
                                              << "/datos/anterior"
                                              << "Ubicación de archivo *.sas:";
        QTest::newRow("bFolder") << "QPushButton"
                                 << "..."
                                 << "...";
        QTest::newRow("GroupBox1") << "QGroupBox"
                                   << "PROXY HTTP (si es necesario)"
                                   << "PROXY HTTP (si es necesario)";
        QTest::newRow("Label1") << "QLabel"
                                << "Serividor:"
                                << "Serividor:";
        QTest::newRow("eproxy_host") << "QLineEdit"
                                     << "host.anterior"
                                     << "Serividor:";
        QTest::newRow("Label2") << "QLabel"
                                << "(Ej: proxy.miempresa.com.uy )"
                                << "(Ej: proxy.miempresa.com.uy )";
        QTest::newRow("Label3") << "QLabel"
                                << "Puerto:"
                                << "Puerto:";
        QTest::newRow("eproxy_puerto") << "QLineEdit"
                                       << "8080"
                                       << "Puerto:";
        QTest::newRow("Label4") << "QLabel"
                                << "(Ej.: 3128 )"
                                << "(Ej.: 3128 )";
        QTest::newRow("Label5") << "QLabel"
                                << "Usuario:"
                                << "Usuario:";
        QTest::newRow("eproxy_user") << "QLineEdit"
                                     << "quien"
                                     << "Usuario:";
        QTest::newRow("Label6") << "QLabel"
                                << "Clave:"
                                << "Clave:";
        QTest::newRow("eproxy_pass") << "QLineEdit"
                                     << "ñ clave"
                                     << "Clave:";
        QTest::newRow("cbproxy_recordar_clave") << "QCheckBox"
                                                << "Recordar Clave"
                                                << "Recordar Clave";
        QTest::newRow("bproxy_probar") << "QPushButton"
                                       << "Probar"
                                       << "Probar";
        QTest::newRow("memo_login") << "QPlainTextEdit"
                                    << ""
                                    << "Resultado de la prueba de conexión";
        QTest::newRow("bCancelar") << "QPushButton"
                                   << "Cancelar"
                                   << "Cancelar";
        QTest::newRow("bGuardar") << "QPushButton"
                                  << "GUARDAR"
                                  << "GUARDAR";
    }
    // Names, texts and what FormCreate filled in.
    void controles() {
        QFETCH(QString, clase);
        QFETCH(QString, texto);
        QFETCH(QString, nombreAccesible);
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        // The data tag is the objectName, so a renamed widget is not found and the test fails at
        // the next check.
        QWidget* w = d.findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->metaObject()->className(), clase);
        QCOMPARE(TextoVisible(w), texto);
        QCOMPARE(NombreAccesible(w), nombreAccesible);
    }

    void ventana() {
        // A presenter with no message boxes and no chosen folder left from earlier tests.
        PresentadorLimpio();
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        QCOMPARE(d.windowTitle(), QString("VARN_DATA > Configuración"));
        QCOMPARE(d.size(), QSize(971, 564));
        // The mask keeps only the window-type bits, leaving out hint flags.
        QCOMPARE(d.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(d.cbproxy_recordar_clave->isChecked());
        QVERIFY(d.edatos_scada_archivo->isReadOnly());
        QCOMPARE(d.eproxy_pass->echoMode(), QLineEdit::Password);
        // One asterisk for each of the 7 characters of "ñ clave".
        QCOMPARE(d.eproxy_pass->displayText(), QString(7, '*'));
        QCOMPARE(&d.conexion, conexion_.get());
        QCOMPARE(&d.configuracion, configuracion_.get());
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // 14 is the length of the chain set in the constructor.
        QCOMPARE(OrdenDeTabulacion(d.edatos_scada_archivo, 14),
                 QStringList({"edatos_scada_archivo", "bFolder", "eproxy_host", "eproxy_puerto",
                              "eproxy_user", "eproxy_pass", "cbproxy_recordar_clave",
                              "bproxy_probar", "memo_login", "sehueco_maximo_minutos",
                              "secobertura_minima", "cbdia_fallido", "bCancelar", "bGuardar"}));
        // Space presses the focused button, as a keyboard user expects.
        PresentadorLimpio().carpeta = QStringLiteral("/elegida");
        d.bFolder->setFocus();
        QTest::keyClick(d.bFolder, Qt::Key_Space);
        // On Windows the slashes come back as backslashes.
        QCOMPARE(d.edatos_scada_archivo->text(), QDir::toNativeSeparators("/elegida"));

        // A test through the proxy, for the picture.
        d.eproxy_host->setText("127.0.0.1");
        d.eproxy_puerto->setText(QString::number(proxy_->puerto()));
        d.eproxy_user->setText(kUsuarioProxy);
        d.eproxy_pass->setText(kClaveProxy);
        QSignalSpy terminada(&d, &TfConfiguracion::pruebaTerminada);
        d.bproxy_probar->click();
        // Waits up to 20 seconds for the answer from the worker thread.
        QVERIFY(terminada.wait(20000));
        Capturar(d, "TfConfiguracion");
    }

    // "Probar" through a real proxy with Basic authentication in front of the
    // simulator's query service.
    void probar_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("puerto");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("exito");
        QTest::addColumn<QString>("motivo");  // in ultimoErrorTransporte
        const QString puerto = QString::number(proxy_->puerto());
        // Blanks around every field: the dialog trims them before the test, so the proxy must
        // accept the trimmed login.
        QTest::newRow("proxy with user and password, blanks around")
            << " 127.0.0.1 " << puerto + "  "
            << "\t" + QString(kUsuarioProxy) + " "
            << " " + QString(kClaveProxy) + " " << true << "";
        // The transport error names the proxy by address and port; the same prefix serves the
        // refused login and, with a free port, the unreachable proxy.
        const QString refusa = "servidor proxy 127.0.0.1:" + puerto;
        const QString ausente = "servidor proxy 127.0.0.1:" + QString::number(PuertoLibre());
        // clang-format off
        QTest::newRow("no proxy") << "" << "" << "" << "" << true << "";
        QTest::newRow("wrong proxy password")
            << "127.0.0.1" << puerto << kUsuarioProxy << "otra" << false << refusa;
        QTest::newRow("unreachable proxy")
            << "127.0.0.1" << ausente.section(':', 1) << "" << "" << false << ausente;
        // clang-format on
    }
    void probar() {
        QFETCH(QString, host);
        QFETCH(QString, puerto);
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(bool, exito);
        QFETCH(QString, motivo);
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        d.show();
        d.eproxy_host->setText(host);
        d.eproxy_puerto->setText(puerto);
        d.eproxy_user->setText(usuario);
        d.eproxy_pass->setText(clave);
        QSignalSpy terminada(&d, &TfConfiguracion::pruebaTerminada);
        d.bproxy_probar->click();
        // Checked right after the click, before the event loop has delivered any answer.
        QVERIFY(!d.bproxy_probar->isEnabled());  // until the answer
        // The connection already holds the trimmed fields before the answer comes.
        QCOMPARE(conexion_->proxy_host, host.trimmed().toStdString());
        QCOMPARE(conexion_->proxy_puerto, puerto.trimmed().toStdString());
        QCOMPARE(conexion_->proxy_user, usuario.trimmed().toStdString());
        QCOMPARE(conexion_->proxy_pass, clave.trimmed().toStdString());
        QVERIFY(terminada.wait(20000));
        QVERIFY(d.bproxy_probar->isEnabled());

        const QStringList lineas = Lineas(d.memo_login);
        if (exito) {
            QCOMPARE(lineas.size(), 2);
            QCOMPARE(lineas[0], kConectado);
            // The second line carries the server's time, matched only down to the minutes.
            QVERIFY2(
                QRegularExpression(R"(^ \.\. la hora del servidor es: \d{4}-\d\d-\d\d \d\d:\d\d)")
                    .match(lineas[1])
                    .hasMatch(),
                qPrintable(lineas[1]));
        } else {
            // The failure, then its cause.
            QCOMPARE(lineas.size(), 2);
            QCOMPARE(lineas[0], kFallo);
            // In these failures the transport error is not empty, so the dialog gives it as the
            // cause ahead of ultimoError.
            QCOMPARE(lineas[1],
                     " .. causa: " + QString::fromStdString(conexion_->ultimoErrorTransporte));
            // The fixed text first, then the cause in parentheses.
            QVERIFY2(conexion_->ultimoError.starts_with(
                         "TResultadoQuery.ros: error, no se recibió +inicio_query ("),
                     conexion_->ultimoError.c_str());
            QVERIFY2(QString::fromStdString(conexion_->ultimoErrorTransporte).contains(motivo),
                     conexion_->ultimoErrorTransporte.c_str());
        }
        // The test never touches the settings.
        QCOMPARE(configuracion_->proxy_host, std::string("host.anterior"));
        QCOMPARE(configuracion_->proxy_pass, std::string("ñ clave"));
    }

    // Lines accumulate; "Cancelar" keeps the tested proxy on the connection
    // and the settings as they were, the check box included.
    void probarVariasVecesYCancelar() {
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        d.show();
        QSignalSpy terminada(&d, &TfConfiguracion::pruebaTerminada);
        const QString puerto = QString::number(proxy_->puerto());
        const struct {
            QString clave;
            QStringList esperadas;
        } pasos[] = {{kClaveProxy, {kConectado}}, {"mala", {kFallo}}, {kClaveProxy, {kConectado}}};
        QStringList acumuladas;
        for (const auto& paso : pasos) {
            d.eproxy_host->setText("127.0.0.1");
            d.eproxy_puerto->setText(puerto);
            d.eproxy_user->setText(kUsuarioProxy);
            d.eproxy_pass->setText(paso.clave);
            QTest::mouseClick(d.bproxy_probar, Qt::LeftButton);
            QVERIFY(terminada.wait(20000));
            acumuladas << paso.esperadas;
            // The negative lookahead drops lines that begin with " ..", such as times and causes,
            // and leaves only the first line of each test.
            QStringList sinHora = Lineas(d.memo_login).filter(QRegularExpression("^(?! \\.\\.)"));
            QCOMPARE(sinHora, acumuladas);
        }
        // Two lines per test: success and time, failure and cause, success and time.
        QCOMPARE(Lineas(d.memo_login).size(), 6);  // the failure's cause too
        // Unchecked before Cancel; the settings must still say true afterwards.
        d.cbproxy_recordar_clave->setChecked(false);
        QTest::mouseClick(d.bCancelar, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(conexion_->proxy_host, std::string("127.0.0.1"));
        QCOMPARE(conexion_->proxy_puerto, puerto.toStdString());
        QCOMPARE(conexion_->proxy_pass, std::string(kClaveProxy));
        QCOMPARE(configuracion_->proxy_host, std::string("host.anterior"));
        QCOMPARE(configuracion_->proxy_puerto, std::string("8080"));
        QVERIFY(configuracion_->proxy_recordar_clave);
        // No message box appeared during any of the three tests.
        QVERIFY(cajas.cajas.isEmpty());
    }

    void guardar_data() {
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("guardada");  // "" with the error box
        QTest::newRow("blanks around, one slash cut") << "  /datos/series/  "
                                                      << "/datos/series";
        // Only one trailing separator is removed, so one of the two backslashes stays.
        QTest::newRow("two backslashes keep one") << "C:\\Plenix\\modelado_ro\\\\"
                                                  << "C:\\Plenix\\modelado_ro\\";
        QTest::newRow("no separator at the end") << "D:\\salida"
                                                 << "D:\\salida";
        // Trimming leaves nothing, so this is refused like an empty folder.
        QTest::newRow("all blanks") << " \t "
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void guardar() {
        QFETCH(QString, carpeta);
        QFETCH(QString, guardada);
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        d.show();
        d.edatos_scada_archivo->setText(carpeta);
        // Blanks around the proxy fields; GUARDAR stores them as typed, without trimming.
        d.eproxy_host->setText(" proxy.nuevo ");
        d.eproxy_puerto->setText("3128 ");
        d.eproxy_user->setText(" yo");
        d.eproxy_pass->setText(" c ñ ");
        d.cbproxy_recordar_clave->setChecked(false);
        QTest::mouseClick(d.bGuardar, Qt::LeftButton);
        if (guardada.isEmpty()) {
            QCOMPARE(cajas.cajas.size(), 1);
            QCOMPARE(cajas.cajas[0].tipo, QString("error"));
            QCOMPARE(cajas.cajas[0].texto,
                     QString("Debe especificar una ubicación donde guardar los archivos *.sas."));
            QVERIFY(d.isVisible());
            QCOMPARE(configuracion_->datos_scada_archivo, std::string("/datos/anterior"));
            QCOMPARE(configuracion_->proxy_host, std::string("host.anterior"));
            QVERIFY(configuracion_->proxy_recordar_clave);
        } else {
            QVERIFY(cajas.cajas.isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(configuracion_->datos_scada_archivo, guardada.toStdString());
            QCOMPARE(configuracion_->proxy_host, std::string(" proxy.nuevo "));
            QCOMPARE(configuracion_->proxy_puerto, std::string("3128 "));
            QCOMPARE(configuracion_->proxy_user, std::string(" yo"));
            QCOMPARE(configuracion_->proxy_pass, std::string(" c ñ "));
            QVERIFY(!configuracion_->proxy_recordar_clave);
        }
        // GUARDAR leaves the connection alone; only Probar sets its proxy.
        QCOMPARE(conexion_->proxy_host, std::string());  // saving sets no proxy
    }

    // The proxy port is checked at "GUARDAR": a bad one names the field, the
    // dialog stays open with the port selected and nothing is stored; "Probar"
    // with it says why it failed without trying.
    void puertoDelProxy_data() {
        QTest::addColumn<QString>("puerto");
        QTest::addColumn<bool>("valido");
        QTest::newRow("letters and digits") << "abc99999" << false;
        QTest::newRow("above 65535") << "65536" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-1" << false;
        // An empty port is accepted.
        QTest::newRow("empty") << "" << true;
        // Accepted, and stored untrimmed, since the check below compares against the value as
        // typed.
        QTest::newRow("a port, blanks around") << " 3128 " << true;
        QTest::newRow("the highest") << "65535" << true;
    }
    void puertoDelProxy() {
        QFETCH(QString, puerto);
        QFETCH(bool, valido);
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        d.show();
        // The focus and selection checks below need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.eproxy_host->setText("127.0.0.1");
        d.eproxy_puerto->setText(puerto);
        d.bGuardar->click();
        if (valido) {
            QVERIFY(cajas.cajas.isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(configuracion_->proxy_puerto, puerto.toStdString());
            return;
        }
        QCOMPARE(cajas.cajas.size(), 1);
        QCOMPARE(cajas.cajas[0].tipo, QString("error"));
        const QString texto = cajas.cajas[0].texto;
        // The message names the field, quotes the value and gives the range.
        QVERIFY2(texto.contains("Puerto") && texto.contains("\"" + puerto + "\"") &&
                     texto.contains("entre 1 y 65535"),
                 qPrintable(texto));
        QVERIFY(d.isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eproxy_puerto));
        QCOMPARE(d.eproxy_puerto->selectedText(), puerto);
        QCOMPARE(configuracion_->proxy_host, std::string("host.anterior"));
        QCOMPARE(configuracion_->proxy_puerto, std::string("8080"));

        QSignalSpy terminada(&d, &TfConfiguracion::pruebaTerminada);
        d.bproxy_probar->click();
        // Counted without waiting: the signal came from inside the click handler.
        QCOMPARE(terminada.count(), 1);  // answered at once: nothing was sent
        // Probar's cause is word for word the text of GUARDAR's box, since both come from
        // ErrorPuertoProxy.
        QCOMPARE(Lineas(d.memo_login), QStringList({kFallo, " .. causa: " + texto}));
        QVERIFY(d.bproxy_probar->isEnabled());
        if (puerto == "abc99999") Capturar(d, "TfConfiguracion_puerto_malo");
    }

    // The policy for holes: shown from the deployment settings until the
    // analyst chooses; a choice is kept in the user's settings by GUARDAR and
    // wins over varn.ini from then on; a dialog saved without touching it
    // keeps following varn.ini.
    void politicaDeHuecos() {
        // Removes any policy the user kept, so the deployment's value shows.
        QSettings().remove(QStringLiteral("politica_huecos"));
        Entorno hueco("VARN_HUECO_MAXIMO_MINUTOS", "90");
        {
            TfConfiguracion d(nullptr, *conexion_, *configuracion_);
            // The deployment's 90 minutes show, with coverage off and the first choice for a
            // failed day.
            QCOMPARE(d.gbPoliticaHuecos->sehueco_maximo_minutos->value(), 90);
            QCOMPARE(d.gbPoliticaHuecos->secobertura_minima->text(), QString("desactivada"));
            QCOMPARE(d.gbPoliticaHuecos->cbdia_fallido->currentIndex(), 0);
            QCOMPARE(NombreAccesible(d.gbPoliticaHuecos->secobertura_minima),
                     QString("Cobertura mínima:"));
            QTest::mouseClick(d.bGuardar, Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Accepted));
            // Saving an untouched group writes no user value.
            QVERIFY(!QSettings().contains(QStringLiteral("politica_huecos/hueco_maximo_minutos")));
        }
        {
            TfConfiguracion d(nullptr, *conexion_, *configuracion_);
            d.show();
            d.gbPoliticaHuecos->secobertura_minima->setValue(75);
            d.gbPoliticaHuecos->cbdia_fallido->setCurrentIndex(1);
            Capturar(d, "TfConfiguracion_politica");
            QTest::mouseClick(d.bGuardar, Qt::LeftButton);
        }
        // 90 kept from what the dialog showed, 75 for coverage, and index 1 giving true.
        QCOMPARE(PoliticaDeVentana(), (TPoliticaTrabajo{90, 75, true}));
        {
            Entorno otro("VARN_HUECO_MAXIMO_MINUTOS", "30");
            // The deployment now says 30, but the user's kept 90 wins.
            QCOMPARE(PoliticaDeVentana().huecoMaximoMinutos, 90);
        }
        // Cancelled: nothing is kept.
        {
            TfConfiguracion d(nullptr, *conexion_, *configuracion_);
            d.gbPoliticaHuecos->secobertura_minima->setValue(10);
            QTest::mouseClick(d.bCancelar, Qt::LeftButton);
        }
        // The cancelled 10 was not kept; the earlier 75 stands.
        QCOMPARE(PoliticaDeVentana().coberturaMinima, 75);
        // Cleans up so later tests see no kept policy.
        QSettings().remove(QStringLiteral("politica_huecos"));
    }

    void elegirCarpeta_data() {
        QTest::addColumn<bool>("confirmada");
        QTest::newRow("folder chosen") << true;
        QTest::newRow("chooser cancelled") << false;
    }
    void elegirCarpeta() {
        QFETCH(bool, confirmada);
        PresentadorDePrueba& cajas = PresentadorLimpio();
        // When no folder is set, the test chooser behaves as if cancelled.
        if (confirmada) cajas.carpeta = QStringLiteral("/home/ana/series");
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        QTest::mouseClick(d.bFolder, Qt::LeftButton);
        // One request per click.
        QCOMPARE(cajas.carpetasPedidas, 1);
        QCOMPARE(d.edatos_scada_archivo->text(), confirmada
                                                     ? QDir::toNativeSeparators("/home/ana/series")
                                                     : QString("/datos/anterior"));
        // Choosing a folder only fills the edit; the settings change on GUARDAR.
        QCOMPARE(configuracion_->datos_scada_archivo, std::string("/datos/anterior"));
    }

    // A dialog closed, even destroyed, while its test runs: the late answer
    // goes nowhere.
    void cerrarDurantePrueba() {
        auto d = std::make_unique<TfConfiguracion>(nullptr, *conexion_, *configuracion_);
        d->show();
        for (QLineEdit* e : {d->eproxy_host, d->eproxy_puerto, d->eproxy_user, d->eproxy_pass}) {
            // With every field empty the test goes straight to the simulator, which would answer
            // if anything were listening.
            e->clear();  // a direct connection
        }
        d->bproxy_probar->click();
        QSignalSpy terminada(d.get(), &TfConfiguracion::pruebaTerminada);
        // Cancelling while the test runs calls done, which clears probando_, so the answer is
        // dropped.
        d->bCancelarClick();
        // Nothing may arrive within 1.5 seconds, and the memo stays empty.
        QVERIFY(!terminada.wait(1500));
        QVERIFY(Lineas(d->memo_login).isEmpty());
        // done enabled the button again even though no answer came.
        QVERIFY(d->bproxy_probar->isEnabled());

        d->bproxy_probar->click();
        // The dialog is destroyed while the second test is still running.
        d.reset();
        QTest::qWait(1000);  // the answer arrives with no dialog left
        // The proxy fields were cleared, so the trimmed values written by Probar are empty.
        QCOMPARE(conexion_->proxy_host, std::string());
    }

    // A test left by closing the dialog, then a new one started before the
    // first answered: only the new test's answer is shown (the first, through
    // a proxy that is not there, would show a failure and drop the second).
    void pruebaAnteriorSeDescarta() {
        TfConfiguracion d(nullptr, *conexion_, *configuracion_);
        d.show();
        QSignalSpy terminada(&d, &TfConfiguracion::pruebaTerminada);
        d.eproxy_host->setText("127.0.0.1");
        // With nothing listening on this port, test 1 would fail if its answer were shown.
        d.eproxy_puerto->setText(QString::number(PuertoLibre()));
        d.bproxy_probar->click();
        // Test 1 is left running with number 1.
        d.bCancelarClick();
        for (QLineEdit* e : {d.eproxy_host, d.eproxy_puerto, d.eproxy_user, d.eproxy_pass}) {
            e->clear();  // a direct connection
        }
        d.bproxy_probar->click();  // no answer can arrive before this: none is handled in between
        QVERIFY(terminada.wait(20000));
        // Gives the first answer time to arrive; the count must stay at 1.
        QTest::qWait(300);  // time for the first answer, already dropped
        QCOMPARE(terminada.count(), 1);
        QCOMPARE(Lineas(d.memo_login).value(0), kConectado);
        // The error fields come from test 2's successful copy; test 1's failure never reached the
        // connection.
        QCOMPARE(conexion_->ultimoError, std::string());
    }

  private:
    std::unique_ptr<ProxyPrueba> proxy_;
    std::unique_ptr<TDBrosxCon> conexion_;
    std::unique_ptr<TConfiguracion> configuracion_;
};

// Registers a factory for this test class under "TfConfiguracion"; the variable exists only so
// that the call runs during static initialization.
[[maybe_unused]] const int registrada =
    RegistrarClase("TfConfiguracion", [] { return std::make_unique<PruebaConfiguracion>(); });

}  // namespace
}  // namespace varn::prueba

#include "dialogo_configuracion_test.moc"
