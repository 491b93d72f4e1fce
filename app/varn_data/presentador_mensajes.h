// Every message box and file chooser of the desktop program goes through one
// presenter, so that a test can put its own in place and no modal box ever
// waits for a person during a test.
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

    // An error box with an OK button; `detalle`, when not empty, is the box's
    // detailed text (shown on request).
    virtual void Error(QWidget* padre, const QString& texto, const QString& detalle = {});
    // An information box with an OK button.
    virtual void Informacion(QWidget* padre, const QString& texto);
    // A plain message box with an OK button.
    virtual void Mensaje(QWidget* padre, const QString& texto);
    // The end of a job that wrote files in `carpeta`: an information box
    // (advertencia false) or a warning box (true) with an OK button and a
    // button "Abrir carpeta" that opens the folder (AbrirCarpeta).
    virtual void FinDeTrabajo(QWidget* padre, bool advertencia, const QString& texto,
                              const QString& carpeta);
    // A question with the buttons Sí and No, No being the default (Enter and
    // Escape answer No): true only when Sí was chosen.
    virtual bool Pregunta(QWidget* padre, const QString& texto);
    // Opens the folder in the platform's file manager (QDesktopServices).
    virtual void AbrirCarpeta(const QString& carpeta);
    // The platform's folder chooser (no initial folder, no title): the chosen
    // folder's full path, or nullopt when the chooser was cancelled.
    virtual std::optional<QString> ElegirCarpeta(QWidget* padre);
    // The platform's file chooser for an existing file, with the given title,
    // starting folder (the current one when empty) and name filter
    // ("Series (*.sas *.ods)"): the chosen file's full path, or nullopt when
    // the chooser was cancelled.
    virtual std::optional<QString> ElegirArchivo(QWidget* padre, const QString& titulo,
                                                 const QString& carpeta, const QString& filtro);
    // The platform's file chooser for a file to write, starting at `sugerido`
    // (it asks before an existing file is replaced): the chosen path, or
    // nullopt when the chooser was cancelled.
    virtual std::optional<QString> ElegirArchivoParaGuardar(QWidget* padre, const QString& titulo,
                                                            const QString& filtro,
                                                            const QString& sugerido);
};

// The presenter in use.
PresentadorMensajes& Presentador();

// Puts another presenter in use and returns the previous one.
std::unique_ptr<PresentadorMensajes> FijarPresentador(std::unique_ptr<PresentadorMensajes> nuevo);

}  // namespace varn
