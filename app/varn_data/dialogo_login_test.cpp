// The login dialog against a loopback login service and the simulator.
// Not built for Windows: its loopback service is built on cpp-httplib and
// OpenSSL, which the Windows build does not have. Under Wine the dialog is
// opened and pictured by tests/windows/varn_data_windows_test.cpp.
#include "dialogo_login.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/servidor_loopback.h"
#include "pruebas_widgets.h"

namespace varn::prueba {
namespace {

// Qt Test case for TFLogin, registered by name through RegistrarClase at the bottom; its private
// slots run in declaration order, each _data slot feeding rows to its namesake.
class PruebaLogin : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before every other slot, so what Simulador sets up is in place for the login rows.
    void initTestCase() { Simulador(); }

    // Each row's tag is an objectName set in the constructor; controles finds the widget by that
    // tag.
    void controles_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("nombreAccesible");
        // Image1 shows a pixmap, so its expected text is empty.
        QTest::newRow("Image1") << "QLabel"
                                << ""
                                << "VARN - Datos SCADA";
        QTest::newRow("Label1") << "QLabel"
                                << "Nombre De Usuario:"
                                << "Nombre De Usuario:";
        QTest::newRow("eUsername") << "QLineEdit"
                                   << ""
                                   << "Nombre De Usuario:";
        QTest::newRow("Label2") << "QLabel"
                                << "Contraseña:"
                                << "Contraseña:";
        QTest::newRow("ePassword") << "QLineEdit"
                                   << ""
                                   << "Contraseña:";
        QTest::newRow("bLogin") << "QPushButton"
                                << "Aceptar"
                                << "Aceptar";
        QTest::newRow("bCancel") << "QPushButton"
                                 << "Cancelar"
                                 << "Cancelar";
    }
    void controles() {
        QFETCH(QString, clase);
        QFETCH(QString, texto);
        QFETCH(QString, nombreAccesible);
        TFLogin d;
        // currentDataTag is the row name, for example "bLogin".
        QWidget* w = d.findChild<QWidget*>(QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->metaObject()->className(), clase);
        // Text is compared only for labels and buttons; the edits' empty texts are not checked.
        if (auto* l = qobject_cast<QLabel*>(w)) QCOMPARE(l->text(), texto);
        if (auto* b = qobject_cast<QPushButton*>(w)) QCOMPARE(b->text(), texto);
        QCOMPARE(NombreAccesible(w), nombreAccesible);
    }

    void ventana() {
        TFLogin d;
        QCOMPARE(d.windowTitle(), QString("Inicio De Sesión"));
        QCOMPARE(d.size(), QSize(689, 419));
        // WindowType_Mask keeps only the window type, dropping the hint flags that are also set.
        QCOMPARE(d.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(!(d.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QCOMPARE(d.Image1->pixmap().size(), QSize(400, 75));
        QVERIFY(d.bLogin->isDefault());
        QCOMPARE(d.ePassword->echoMode(), QLineEdit::Password);
        QCOMPARE(d.Label1->buddy(), d.eUsername);
        QCOMPARE(d.Label2->buddy(), d.ePassword);
        QCOMPARE(d.pasaporte, std::string());

        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Five Tab steps from eUsername; ending back on eUsername shows that the order wraps.
        QCOMPARE(OrdenDeTabulacion(d.eUsername, 5),
                 QStringList({"eUsername", "ePassword", "bLogin", "bCancel", "eUsername"}));
        QTest::keyClicks(d.eUsername, "analista");
        QTest::keyClicks(d.ePassword, "secreta");
        // Seven characters typed give seven asterisks shown.
        QCOMPARE(d.ePassword->displayText(), QString(7, '*'));
        Capturar(d, "TFLogin");
    }

    // Against the simulator's login service, over TLS with its certificate.
    void inicioSesion_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("conEnter");
        QTest::addColumn<bool>("aceptado");
        QTest::newRow("right password") << kUsuarioSim << kClaveSim << false << true;
        QTest::newRow("Enter presses Aceptar") << kUsuarioSim << kClaveSim << true << true;
        // A wrong password made of characters with special meaning in URL-encoded forms.
        QTest::newRow("wrong password") << kUsuarioSim << "cl@ve &=+#%" << false << false;
        // Empty user and password, sent with Enter: the dialog does not block them, and the
        // service refuses them like a wrong password.
        QTest::newRow("empty values") << ""
                                      << "" << true << false;
    }
    void inicioSesion() {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(bool, conEnter);
        QFETCH(bool, aceptado);
        // The boxes the dialog asks for during this row are read back from cajas.
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TFLogin d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClicks(d.eUsername, usuario);
        QTest::keyClicks(d.ePassword, clave);
        // The spy is attached before the press, so the signal cannot be missed.
        QSignalSpy terminado(&d, &TFLogin::intentoTerminado);
        if (conEnter) {
            QTest::keyClick(d.ePassword, Qt::Key_Return);
        } else {
            QTest::mouseClick(d.bLogin, Qt::LeftButton);
        }
        // The request runs apart: the dialog is still there, busy.
        QCOMPARE(terminado.count(), 0);
        // Checked right after the press, before the event loop has run again.
        QVERIFY(!d.bLogin->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

        // wait spins the event loop, through which the background answer reaches the dialog; 20 s
        // is the limit.
        QVERIFY(terminado.wait(20000));
        // The cursor and the button come back whatever the outcome.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(d.bLogin->isEnabled());
        if (aceptado) {
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(!d.isVisible());
            QCOMPARE(d.pasaporte, std::string(kTokenSim));
            QVERIFY(cajas.cajas.isEmpty());
        } else {
            QCOMPARE(cajas.cajas.size(), 1);
            QCOMPARE(cajas.cajas[0].tipo, QString("error"));
            QCOMPARE(cajas.cajas[0].texto, QString("Nombre de usuario o contraseña incorrecto."));
            QVERIFY(d.isVisible());
            // A refusal keeps what the user typed, ready for another try.
            QCOMPARE(d.eUsername->text(), usuario);
            QCOMPARE(d.ePassword->text(), clave);
            QCOMPARE(d.pasaporte, std::string());
        }
    }

    // A certificate signed by nobody the program trusts: no reply, so
    // nothing is shown and the dialog stays open.
    void certificadoNoConfiable() {
        // Entorno points VARN_CA_FILE, for this scope, at a self-signed certificate unrelated to
        // the service's.
        CarpetaTemporal otra("otra_ca");
        const CertificadoPrueba ajena = CrearCertificadoAutofirmado(otra.ruta().string());
        Entorno ca("VARN_CA_FILE", ajena.certificado.c_str());
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TFLogin d;
        d.show();
        d.eUsername->setText(kUsuarioSim);
        d.ePassword->setText(kClaveSim);
        QSignalSpy terminado(&d, &TFLogin::intentoTerminado);
        // click() needs no active window, so no activation wait is done here.
        d.bLogin->click();
        QVERIFY(terminado.wait(20000));
        QVERIFY(cajas.cajas.isEmpty());
        QVERIFY(d.isVisible());
        QCOMPARE(d.pasaporte, std::string());
        QVERIFY(!d.motivoSinRespuesta.empty());
        // Checks the header's promise that the reason never holds the password: no "pass="
        // fragment in it.
        QVERIFY(d.motivoSinRespuesta.find("pass=") == std::string::npos);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Without a login host there is nothing to send: the user is told why.
    void sinServicioConfigurado() {
        // With VARN_LOGIN_HOST empty, the press is expected to fail the login_host check at once,
        // so no wait follows.
        Entorno sinHost("VARN_LOGIN_HOST", "");
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TFLogin d;
        d.show();
        d.bLogin->click();
        // Checked straight after the click: the settings error is shown before any request could
        // start.
        QCOMPARE(cajas.cajas.size(), 1);
        QCOMPARE(cajas.cajas[0].tipo, QString("error"));
        QVERIFY2(cajas.cajas[0].texto.contains("login_host"), qPrintable(cajas.cajas[0].texto));
        QVERIFY(d.isVisible());
        QVERIFY(d.bLogin->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void cancelar_data() {
        QTest::addColumn<bool>("conEscape");
        QTest::addColumn<bool>("durantePeticion");
        QTest::newRow("Cancelar") << false << false;
        QTest::newRow("Escape") << true << false;
        // Cancel while waiting: done() must restore the cursor, and the late answer must emit
        // nothing.
        QTest::newRow("Cancelar while the request runs") << false << true;
    }
    void cancelar() {
        QFETCH(bool, conEscape);
        QFETCH(bool, durantePeticion);
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TFLogin d;
        // A preset token shows that cancelling leaves pasaporte untouched.
        d.pasaporte = "anterior";
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.eUsername->setText(kUsuarioSim);
        d.ePassword->setText(kClaveSim);
        QSignalSpy terminado(&d, &TFLogin::intentoTerminado);
        if (durantePeticion) d.bLogin->click();
        if (conEscape) {
            // Escape on a QDialog runs reject().
            QTest::keyClick(&d, Qt::Key_Escape);
        } else {
            QTest::mouseClick(d.bCancel, Qt::LeftButton);
        }
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
        QVERIFY(!QApplication::overrideCursor());
        // A wait that must fail can only be bounded: 1.5 s is the time left for a stray answer.
        if (durantePeticion) QVERIFY(!terminado.wait(1500));  // its answer is dropped
        QCOMPARE(d.pasaporte, std::string("anterior"));
        QVERIFY(cajas.cajas.isEmpty());
    }

    // A request left by closing the dialog, then a new one sent before the
    // first answered: only the new request's answer is handled (the first,
    // refused, would show its box and drop the second).
    void respuestaAnteriorSeDescarta() {
        PresentadorDePrueba& cajas = PresentadorLimpio();
        TFLogin d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QSignalSpy terminado(&d, &TFLogin::intentoTerminado);
        d.eUsername->setText(kUsuarioSim);
        d.ePassword->setText("otra");
        d.bLogin->click();
        // reject() runs done(), which clears esperando_, so the second click is taken though the
        // first request is still out.
        d.reject();
        d.ePassword->setText(kClaveSim);
        d.bLogin->click();  // no answer can arrive before this: none is handled in between
        QVERIFY(terminado.wait(20000));
        QTest::qWait(300);  // time for the first answer, already dropped
        // Exactly one handled answer: the refused first attempt emitted nothing.
        QCOMPARE(terminado.count(), 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.pasaporte, std::string(kTokenSim));
        QVERIFY(cajas.cajas.isEmpty());
    }
};

// The call runs during static initialisation; the variable exists only to make it run.
[[maybe_unused]] const int registrada =
    RegistrarClase("TFLogin", [] { return std::make_unique<PruebaLogin>(); });

}  // namespace
}  // namespace varn::prueba

#include "dialogo_login_test.moc"
