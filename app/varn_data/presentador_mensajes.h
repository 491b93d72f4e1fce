// Every message box and folder chooser of the desktop program goes through
// one presenter, so that a test can put its own in place and no modal box
// ever waits for a person during a test.
//
//   Presentador().Error(this, QStringLiteral("Nombre de usuario o contraseña incorrecto."));
//
// The default presenter shows the platform's boxes. Used from the window's
// thread only.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace varn {

class PresentadorMensajes {
  public:
    virtual ~PresentadorMensajes() = default;

    // An error box with an OK button.
    virtual void Error(QWidget* padre, const QString& texto);
    // An information box with an OK button.
    virtual void Informacion(QWidget* padre, const QString& texto);
    // A plain message box with an OK button.
    virtual void Mensaje(QWidget* padre, const QString& texto);
    // The platform's folder chooser (no initial folder, no title): the chosen
    // folder's full path, or nullopt when the chooser was cancelled.
    virtual std::optional<QString> ElegirCarpeta(QWidget* padre);
};

// The presenter in use.
PresentadorMensajes& Presentador();

// Puts another presenter in use and returns the previous one.
std::unique_ptr<PresentadorMensajes> FijarPresentador(std::unique_ptr<PresentadorMensajes> nuevo);

}  // namespace varn
