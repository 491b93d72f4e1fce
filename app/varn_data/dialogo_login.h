// The login dialog: asks for a user name and a password, sends the login
// request (settings/inicio_sesion.h) and keeps the token of a successful
// login in `pasaporte`, closing with the confirm result.
//
//   TFLogin login(ventana);
//   if (login.exec() == QDialog::Accepted) usar(login.pasaporte);
//
// The request runs off the window's thread: meanwhile the dialog keeps
// painting, shows a busy cursor and "Aceptar" waits for the answer. A reply
// without a token shows "Nombre de usuario o contraseña incorrecto."; no
// reply at all (no connection, TLS failure) shows nothing and leaves the
// dialog open. Closing the dialog drops the answer of a request in flight.
#pragma once

#include <QDialog>
#include <string>

#include "settings/inicio_sesion.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace varn {

class TFLogin : public QDialog {
    Q_OBJECT

  public:
    explicit TFLogin(QWidget* owner = nullptr);
    ~TFLogin() override;

    // Sends the request with the two edits' texts (one per press).
    void bLoginClick();
    // Closes with the cancel result; pasaporte stays as it was.
    void bCancelClick();

    void done(int resultado) override;

    // The token of the last successful login through this dialog.
    std::string pasaporte;
    // Why the last request got no reply ("" after a reply); never holds the
    // password.
    std::string motivoSinRespuesta;

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* eUsername;
    QLabel* Label2;
    QLineEdit* ePassword;
    QPushButton* bLogin;
    QPushButton* bCancel;

  signals:
    // A request's answer has been handled (box shown, dialog closed, or
    // nothing for no reply).
    void intentoTerminado();

  private:
    // The answer of request number `intento` (or the message of the error
    // that stopped it); only the last request's answer, while it is awaited,
    // is handled.
    void RecibirRespuesta(int intento, ResultadoInicioSesion r, const std::string& error);
    void FinEspera();

    bool esperando_ = false;
    int intento_ = 0;  // number of the last request sent
};

}  // namespace varn
