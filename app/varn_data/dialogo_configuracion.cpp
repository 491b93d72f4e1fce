/*
 * Builds the settings dialog's widgets and layouts in code, fills them from the caller's
 * TConfiguracion, and on GUARDAR checks the folder and the proxy port before copying the edits
 * back. Probar writes the trimmed proxy fields into the shared TDBrosxCon, then runs a query on a
 * copy of it in the global thread pool through EnSegundoPlano; the answer comes back to
 * RecibirPrueba. probando_ and intento_ together decide whether an answer is still wanted: done
 * clears probando_, and each new test raises intento_. pruebaTerminada is emitted once for every
 * test whose lines reach memo_login, including a port refused before any query.
 */
#include "dialogo_configuracion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThreadPool>

#include "controles.h"
#include "desktop/proxy_guardado.h"
#include "politica_huecos.h"
#include "presentador_mensajes.h"
#include "segundo_plano.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

// An edit named by its label, for the keyboard (the label's buddy) and for
// assistive technology.
QLineEdit* Edicion(const char* nombre, QLabel* etiqueta, QWidget* padre) {
    auto* e = new QLineEdit(padre);
    e->setObjectName(QString::fromLatin1(nombre));
    // Rotular needs the label to exist already, so each label is created before its edit.
    Rotular(etiqueta, e);
    return e;
}

}  // namespace

TfConfiguracion::TfConfiguracion(QWidget* owner, TDBrosxCon& conexion_,
                                 TConfiguracion& configuracion_)
    : QDialog(owner, Qt::Tool), conexion(conexion_), configuracion(configuracion_) {
    setObjectName(QStringLiteral("TfConfiguracion"));
    setWindowTitle(QStringLiteral("VARN_DATA > Configuración"));
    // The size is fixed; the layouts below only place the controls inside it.
    setFixedSize(971, 564);

    GroupBox2 = new QGroupBox(QStringLiteral("DATOS SCADA"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Label7 = Etiqueta("Label7", QStringLiteral("Ubicación de archivo *.sas:"), GroupBox2);
    edatos_scada_archivo = Edicion("edatos_scada_archivo", Label7, GroupBox2);
    // Read-only: the folder changes only through bFolder's chooser or in code.
    edatos_scada_archivo->setReadOnly(true);
    bFolder = Boton("bFolder", QStringLiteral("..."), GroupBox2);
    bFolder->setAccessibleDescription(
        QStringLiteral("Elegir la carpeta donde se guardan los archivos *.sas"));
    bFolder->setToolTip(bFolder->accessibleDescription());
    bFolder->setFixedWidth(36);
    auto* datos = new QGridLayout(GroupBox2);
    datos->addWidget(Label7, 0, 0, 1, 2);
    datos->addWidget(edatos_scada_archivo, 1, 0);
    datos->addWidget(bFolder, 1, 1);

    GroupBox1 = new QGroupBox(QStringLiteral("PROXY HTTP (si es necesario)"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = Etiqueta("Label1", QStringLiteral("Serividor:"), GroupBox1);
    eproxy_host = Edicion("eproxy_host", Label1, GroupBox1);
    Label2 = Etiqueta("Label2", QStringLiteral("(Ej: proxy.miempresa.com.uy )"), GroupBox1);
    Label3 = Etiqueta("Label3", QStringLiteral("Puerto:"), GroupBox1);
    eproxy_puerto = Edicion("eproxy_puerto", Label3, GroupBox1);
    eproxy_puerto->setFixedWidth(80);
    Label4 = Etiqueta("Label4", QStringLiteral("(Ej.: 3128 )"), GroupBox1);
    Label5 = Etiqueta("Label5", QStringLiteral("Usuario:"), GroupBox1);
    eproxy_user = Edicion("eproxy_user", Label5, GroupBox1);
    Label6 = Etiqueta("Label6", QStringLiteral("Clave:"), GroupBox1);
    eproxy_pass = Edicion("eproxy_pass", Label6, GroupBox1);
    // Only the display is masked; the edit's text still holds the whole password, and GUARDAR and
    // Probar read it from there.
    MostrarAsteriscos(eproxy_pass);
    cbproxy_recordar_clave = new QCheckBox(QStringLiteral("Recordar Clave"), GroupBox1);
    cbproxy_recordar_clave->setObjectName(QStringLiteral("cbproxy_recordar_clave"));
    // There is no helper for check boxes, so the accessible name is set here from the text, which
    // has no mnemonic marker to remove.
    cbproxy_recordar_clave->setAccessibleName(cbproxy_recordar_clave->text());
    bproxy_probar = Boton("bproxy_probar", QStringLiteral("Probar"), GroupBox1);
    auto* proxy = new QGridLayout(GroupBox1);
    proxy->setVerticalSpacing(10);
    proxy->addWidget(Label1, 0, 0);
    proxy->addWidget(eproxy_host, 0, 1, 1, 2);
    proxy->addWidget(Label2, 0, 3);
    proxy->addWidget(Label3, 1, 0);
    proxy->addWidget(eproxy_puerto, 1, 1);
    proxy->addWidget(Label4, 1, 2, 1, 2);
    proxy->addWidget(Label5, 2, 0);
    proxy->addWidget(eproxy_user, 2, 1, 1, 2);
    proxy->addWidget(Label6, 3, 0);
    proxy->addWidget(eproxy_pass, 3, 1, 1, 2);
    proxy->addWidget(cbproxy_recordar_clave, 4, 1, 1, 2);
    proxy->addWidget(bproxy_probar, 5, 1, Qt::AlignLeft);
    // Column 2 takes the spare width, so the host, user and password edits grow while the hints
    // stay at the right; row 6 is empty and takes the spare height, so the rows stay at the top.
    proxy->setColumnStretch(2, 1);
    proxy->setRowStretch(6, 1);

    memo_login = new QPlainTextEdit(this);
    memo_login->setObjectName(QStringLiteral("memo_login"));
    memo_login->setReadOnly(true);
    memo_login->setAccessibleName(QStringLiteral("Resultado de la prueba de conexión"));
    memo_login->setFixedWidth(330);

    bCancelar = Boton("bCancelar", QStringLiteral("Cancelar"), this);
    bGuardar = Boton("bGuardar", QStringLiteral("GUARDAR"), this);

    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(GroupBox2);
    izquierda->addWidget(GroupBox1, 1);
    // The policy for holes under the test's answer, in the same width.
    gbPoliticaHuecos = new TGrupoPoliticaHuecos(this);
    // The same width as memo_login, so the two line up in the right-hand column.
    gbPoliticaHuecos->setFixedWidth(330);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(memo_login, 1);
    derecha->addWidget(gbPoliticaHuecos);
    auto* arriba = new QHBoxLayout;
    arriba->addLayout(izquierda, 1);
    arriba->addLayout(derecha);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch(1);
    abajo->addWidget(bCancelar);
    abajo->addWidget(bGuardar);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(16, 16, 16, 16);
    todo->addLayout(arriba, 1);
    todo->addLayout(abajo);

    // Tab follows the page: the folder, the proxy and its test, then the
    // policy for holes beside them, then the buttons at the bottom.
    QWidget* orden[] = {edatos_scada_archivo,
                        bFolder,
                        eproxy_host,
                        eproxy_puerto,
                        eproxy_user,
                        eproxy_pass,
                        cbproxy_recordar_clave,
                        bproxy_probar,
                        memo_login,
                        gbPoliticaHuecos->sehueco_maximo_minutos,
                        gbPoliticaHuecos->secobertura_minima,
                        gbPoliticaHuecos->cbdia_fallido,
                        bCancelar,
                        bGuardar};
    // Each call links one widget to the next, so the 14 entries form one chain in array order; i
    // starts at 1 because the first entry has no predecessor.
    for (size_t i = 1; i < std::size(orden); ++i) setTabOrder(orden[i - 1], orden[i]);

    connect(bFolder, &QPushButton::clicked, this, &TfConfiguracion::bFolderClick);
    connect(bGuardar, &QPushButton::clicked, this, &TfConfiguracion::bGuardarClick);
    connect(bCancelar, &QPushButton::clicked, this, &TfConfiguracion::bCancelarClick);
    connect(bproxy_probar, &QPushButton::clicked, this, &TfConfiguracion::bproxy_probarClick);

    // Runs last, because it writes into controls that must already exist.
    FormCreate();
}

void TfConfiguracion::FormCreate() {
    edatos_scada_archivo->setText(Texto(configuracion.datos_scada_archivo));
    eproxy_host->setText(Texto(configuracion.proxy_host));
    eproxy_puerto->setText(Texto(configuracion.proxy_puerto));
    eproxy_user->setText(Texto(configuracion.proxy_user));
    eproxy_pass->setText(Texto(configuracion.proxy_pass));
    cbproxy_recordar_clave->setChecked(configuracion.proxy_recordar_clave);
    try {
        gbPoliticaHuecos->Mostrar(PoliticaDeVentana());
    } catch (const std::exception&) {
        // A bad value in varn.ini: the controls show the policy off; the
        // job that reads it reports the error.
        gbPoliticaHuecos->Mostrar({});
    }
}

void TfConfiguracion::bFolderClick() {
    // When the chooser is cancelled the result is empty and the edit keeps its text.
    if (const auto carpeta = Presentador().ElegirCarpeta(this)) {
        // Native separators turn '/' into '\' on Windows.
        edatos_scada_archivo->setText(QDir::toNativeSeparators(*carpeta));
    }
}

void TfConfiguracion::bGuardarClick() {
    // Recortar strips the surrounding blanks ("  /datos/series/  " gives "/datos/series/"), and
    // the copy into a std::string lets the last character be removed.
    std::string carpeta(Recortar(Bytes(edatos_scada_archivo->text())));
    if (carpeta.empty()) {
        Presentador().Error(
            this,
            QStringLiteral("Debe especificar una ubicación donde guardar los archivos *.sas."));
        return;
    }
    // Only one trailing separator is cut: "/datos/series/" gives "/datos/series", and a path
    // ending in two backslashes keeps one of them.
    if (carpeta.back() == '\\' || carpeta.back() == '/') carpeta.pop_back();
    // A port the connection cannot use is refused here, where it was typed,
    // not at the next query.
    if (const std::string error = ErrorPuertoProxy(Bytes(eproxy_puerto->text())); !error.empty()) {
        Presentador().Error(this, Texto(error));
        eproxy_puerto->setFocus();
        // Focus and selection put the refused port under the cursor, ready to be typed again.
        eproxy_puerto->selectAll();
        return;
    }
    // Nothing is stored until both checks pass, so a refused GUARDAR leaves the settings
    // unchanged. The proxy fields are stored exactly as typed, without the trimming the folder
    // gets.
    configuracion.datos_scada_archivo = carpeta;
    configuracion.proxy_host = Bytes(eproxy_host->text());
    configuracion.proxy_puerto = Bytes(eproxy_puerto->text());
    configuracion.proxy_user = Bytes(eproxy_user->text());
    configuracion.proxy_pass = Bytes(eproxy_pass->text());
    configuracion.proxy_recordar_clave = cbproxy_recordar_clave->isChecked();
    // The policy is written only when the group reports a change, so a dialog saved without
    // touching it keeps following the deployment's values.
    if (gbPoliticaHuecos->Cambiada()) GuardarPoliticaDeVentana(gbPoliticaHuecos->Leer());
    accept();
}

void TfConfiguracion::bCancelarClick() { reject(); }

void TfConfiguracion::bproxy_probarClick() {
    // A click while a test is running does nothing; the button is disabled during that time as
    // well.
    if (probando_) return;
    // The caller's connection gets the trimmed proxy before the test, and keeps it whatever the
    // dialog's result.
    conexion.proxy_host = std::string(Recortar(Bytes(eproxy_host->text())));
    conexion.proxy_puerto = std::string(Recortar(Bytes(eproxy_puerto->text())));
    conexion.proxy_user = std::string(Recortar(Bytes(eproxy_user->text())));
    conexion.proxy_pass = std::string(Recortar(Bytes(eproxy_pass->text())));
    if (const std::string error = ErrorPuertoProxy(conexion.proxy_puerto); !error.empty()) {
        // Nothing to try: the cause is known.
        memo_login->appendPlainText(QStringLiteral("FALLO INTENTO DE CONEXIÓN"));
        memo_login->appendPlainText(QStringLiteral(" .. causa: ") + Texto(error));
        // Emitted even though no query ran, so anyone waiting for the answer sees it at once.
        emit pruebaTerminada();
        return;
    }
    probando_ = true;
    bproxy_probar->setEnabled(false);
    // On the application's pool: the test works on its own copy, and a
    // dialog that is gone gets no answer.
    EnSegundoPlano(
        this, QThreadPool::globalInstance(),
        [copia = conexion]() mutable {
            std::string valor = copia.ConsultarValor("SELECT NOW();");
            // The copy travels back with the value, so its error fields and port can be read on
            // the dialog's side.
            return Prueba{std::move(valor), std::move(copia)};
        },
        [this, intento = ++intento_](const Prueba& r) { RecibirPrueba(intento, r); });
}

void TfConfiguracion::RecibirPrueba(int intento, const Prueba& r) {
    // Dropped when done has cleared probando_ or a newer test has started. For example: test 1
    // starts, the dialog is closed, test 2 starts, and test 1's answer then arrives with intento 1
    // while intento_ is 2.
    if (!probando_ || intento != intento_) return;
    probando_ = false;
    bproxy_probar->setEnabled(true);
    // What the query changed on its copy (the reason of a failure, a port
    // chosen from the scheme) belongs to the connection.
    conexion.ultimoError = r.conexion.ultimoError;
    conexion.ultimoErrorTransporte = r.conexion.ultimoErrorTransporte;
    conexion.puerto = r.conexion.puerto;
    // An empty value counts as a failure, whatever the reason.
    if (!r.valor.empty()) {
        memo_login->appendPlainText(
            QStringLiteral("Se ha conectado correctamente al servidor del KOVAL-TEC"));
        memo_login->appendPlainText(QStringLiteral(" .. la hora del servidor es: ") +
                                    Texto(r.valor));
    } else {
        memo_login->appendPlainText(QStringLiteral("FALLO INTENTO DE CONEXIÓN"));
        // Why: the network's or the proxy's reason when the exchange failed,
        // else what the service said, else that it answered no row.
        std::string causa = r.conexion.ultimoErrorTransporte;
        if (causa.empty()) causa = r.conexion.ultimoError;
        if (causa.empty()) causa = "el servicio de consultas no devolvió ninguna fila";
        memo_login->appendPlainText(QStringLiteral(" .. causa: ") + Texto(causa));
    }
    emit pruebaTerminada();
}

void TfConfiguracion::done(int resultado) {
    // The answer of a test still running is dropped (RecibirPrueba ignores it).
    if (probando_) {
        // Every close goes through done (accept, reject or Escape); enabling the button again lets
        // a reused dialog start a new test.
        probando_ = false;
        bproxy_probar->setEnabled(true);
    }
    QDialog::done(resultado);
}

}  // namespace varn
