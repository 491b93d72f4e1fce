// The settings dialog: shows and edits the output folder and the HTTP proxy
// of the settings object, and tests the query service through the proxy
// being typed.
//
//   TfConfiguracion dialogo(ventana, conexion, configuracion);
//   if (dialogo.exec() == QDialog::Accepted) configuracion.guardar();
//
// It never writes the settings file: "GUARDAR" copies the values into the
// settings object and closes with the confirm result. "Probar" sets the
// connection's proxy (trimmed) and runs "SELECT NOW();" off the window's
// thread, on a copy of the connection, with "Probar" disabled until the
// answer; the answer's error, if any, is copied back into the connection.
// Closing the dialog drops the answer of a test in flight. The connection and
// the settings are the caller's and must outlive the dialog. The policy for
// holes is shown from, and on "GUARDAR" kept in, the window's own store of
// it (politica_huecos.h), not the settings file.
#pragma once

#include <QDialog>

#include "query/urosx.h"
#include "settings/configuracion.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace varn {

class TGrupoPoliticaHuecos;

class TfConfiguracion : public QDialog {
    Q_OBJECT

  public:
    TfConfiguracion(QWidget* owner, TDBrosxCon& conexion_, TConfiguracion& configuracion_);

    // Fills the edits and the check box from the settings (run by the
    // constructor).
    void FormCreate();
    // The folder chooser; a chosen folder's full path goes into the folder edit.
    void bFolderClick();
    // Checks the folder and the proxy port and stores every value into the
    // settings, then closes with the confirm result; an empty folder, or a
    // port that is neither empty nor a whole number 1-65535, shows an error
    // box instead (the port's names the field) and the dialog stays open.
    void bGuardarClick();
    // Closes with the cancel result; the settings are not touched.
    void bCancelarClick();
    // Tests the query service through the typed proxy; the result lines go
    // to memo_login, a failure followed by its cause (" .. causa: ...").
    void bproxy_probarClick();

    void done(int resultado) override;

    TDBrosxCon& conexion;
    TConfiguracion& configuracion;

    QGroupBox* GroupBox2;
    QLabel* Label7;
    QLineEdit* edatos_scada_archivo;
    QPushButton* bFolder;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* eproxy_host;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* eproxy_puerto;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* eproxy_user;
    QLabel* Label6;
    QLineEdit* eproxy_pass;
    QCheckBox* cbproxy_recordar_clave;
    QPushButton* bproxy_probar;
    QPlainTextEdit* memo_login;
    QPushButton* bCancelar;
    QPushButton* bGuardar;
    TGrupoPoliticaHuecos* gbPoliticaHuecos;

  signals:
    // A test's answer has reached memo_login.
    void pruebaTerminada();

  private:
    struct Prueba {
        std::string valor;
        TDBrosxCon conexion;  // the copy the test ran on
    };
    // The answer of test number `intento`; only the last test's answer,
    // while it is awaited, is shown.
    void RecibirPrueba(int intento, const Prueba& r);

    bool probando_ = false;
    int intento_ = 0;  // number of the last test started
};

}  // namespace varn
