// Entry of the widget tests: offscreen, with a private runtime folder, one
// QApplication for every test class.
//   varn_data_ui_tests               every class
//   varn_data_ui_tests TFLogin -v2   one class, QtTest's own options after it
#include "pruebas_widgets.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <map>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "controles.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace varn::prueba {
namespace {

// The registry of test classes, built on first use. As a function-local static it is ready even
// when a test file registers during static initialization, before main. The map keeps names
// sorted, so main runs the classes in alphabetical order.
std::map<std::string, std::function<std::unique_ptr<QObject>()>>& Clases() {
    static std::map<std::string, std::function<std::unique_ptr<QObject>()>> clases;
    return clases;
}

}  // namespace

// The presenter is made and handed to FijarPresentador only on the first call, and a raw pointer
// to it is kept. Every call then resets each record and answer, so the choosers answer nothing and
// a question answers No until a test sets otherwise.
PresentadorDePrueba& PresentadorLimpio() {
    static PresentadorDePrueba* actual = [] {
        auto p = std::make_unique<PresentadorDePrueba>();
        PresentadorDePrueba* crudo = p.get();
        FijarPresentador(std::move(p));
        return crudo;
    }();
    actual->cajas.clear();
    actual->carpeta.reset();
    actual->archivo.reset();
    actual->archivoParaGuardar.reset();
    actual->sugeridoParaGuardar.clear();
    actual->carpetasPedidas = 0;
    actual->respuesta = false;
    actual->carpetaInicialArchivo.clear();
    actual->filtroArchivo.clear();
    actual->carpetasAbiertas.clear();
    return *actual;
}

// On failure QVERIFY returns from this helper and records the failure in the running test; the
// caller carries on after it.
void Capturar(QWidget& w, const QString& nombre) {
    const QString carpeta = QStringLiteral(VARN_CAPTURAS_DIR);
    QVERIFY(QDir().mkpath(carpeta));
    const QString ruta = carpeta + "/" + nombre + ".png";
    QVERIFY2(w.grab().save(ruta), qPrintable(ruta));
}

// Focus goes to primero first, and the widget holding focus is recorded before each Tab, so
// cantidad 3 gives primero and the next two stops. When nothing has focus the entry reads
// "(nadie)" and the Tab goes to primero.
QStringList OrdenDeTabulacion(QWidget* primero, int cantidad) {
    QStringList nombres;
    primero->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < cantidad; ++i) {
        QWidget* foco = QApplication::focusWidget();
        nombres << (foco ? foco->objectName() : QStringLiteral("(nadie)"));
        QTest::keyClick(foco ? foco : primero, Qt::Key_Tab);
    }
    return nombres;
}

bool BajoWine() {
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

QString NombreAccesible(QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

QString TextoVisible(QWidget* w) {
    if (auto* x = qobject_cast<QLabel*>(w)) return SinMnemonico(x->text());
    if (auto* x = qobject_cast<QLineEdit*>(w)) return x->text();
    if (auto* x = qobject_cast<QAbstractButton*>(w)) return SinMnemonico(x->text());
    if (auto* x = qobject_cast<QGroupBox*>(w)) return SinMnemonico(x->title());
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) return x->toPlainText();
    return {};
}

// Returning a value lets a test file register from a namespace-scope initializer; a second class
// under the same name replaces the first.
int RegistrarClase(const char* nombre, std::function<std::unique_ptr<QObject>()> crear) {
    Clases()[nombre] = std::move(crear);
    return 0;
}

}  // namespace varn::prueba

int main(int argc, char** argv) {
    // No display and no user's runtime folder: offscreen, in a 0700 folder.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        varn::prueba::FijarEntorno("QT_QPA_PLATFORM", "offscreen");
    }
    varn::prueba::CarpetaTemporal ejecucion("xdg");
    QFile::setPermissions(QString::fromStdString(ejecucion.ruta().string()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    varn::prueba::FijarEntorno("XDG_RUNTIME_DIR", ejecucion.ruta().string().c_str());
    // What the window remembers (QSettings) stays in a folder of this run.
    varn::prueba::CarpetaTemporal ajustesUsuario("config");
    varn::prueba::FijarEntorno("XDG_CONFIG_HOME", ajustesUsuario.ruta().string().c_str());

    QApplication app(argc, argv);
    QStringList argumentos = app.arguments();
    std::string sola;
    // A first argument that does not start with '-' names the one class to run. It is removed so
    // QtTest sees only its own options, so "TFLogin -v2" runs TFLogin with -v2.
    if (argumentos.size() > 1 && !argumentos[1].startsWith('-')) {
        sola = argumentos[1].toStdString();
        argumentos.removeAt(1);
    }
    int fallos = 0;
    int corridas = 0;
    // Each class is built fresh, run and destroyed before the next one starts. The results of
    // qExec are summed, so a failure in any class makes the exit status 1.
    for (auto& [nombre, crear] : varn::prueba::Clases()) {
        if (!sola.empty() && nombre != sola) continue;
        ++corridas;
        std::unique_ptr<QObject> prueba = crear();
        fallos += QTest::qExec(prueba.get(), argumentos);
    }
    // A name that matches no registered class counts as an error rather than as an empty run that
    // passes.
    if (corridas == 0) {
        qWarning("no test class named %s", sola.c_str());
        return 1;
    }
    return fallos == 0 ? 0 : 1;
}
