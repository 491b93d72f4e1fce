/*
 * Default presenter: each method opens a modal QMessageBox or QFileDialog and returns only when it
 * is closed. Each chooser turns an empty result (the chooser cancelled) into nullopt. The
 * presenter in use is held by a single function-local unique_ptr: Presentador dereferences it, and
 * FijarPresentador swaps it and hands back ownership of the previous one, so a test can put it
 * back.
 */
#include "presentador_mensajes.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace varn {
namespace {

// Made on first call, so Presentador works before anyone calls FijarPresentador.
std::unique_ptr<PresentadorMensajes>& Actual() {
    static std::unique_ptr<PresentadorMensajes> actual = std::make_unique<PresentadorMensajes>();
    return actual;
}

}  // namespace

void PresentadorMensajes::Error(QWidget* padre, const QString& texto, const QString& detalle) {
    QMessageBox caja(QMessageBox::Critical, QStringLiteral("Error"), texto, QMessageBox::Ok, padre);
    // With an empty detail, no detailed-text area is added to the box.
    if (!detalle.isEmpty()) caja.setDetailedText(detalle);
    caja.exec();
}

void PresentadorMensajes::Informacion(QWidget* padre, const QString& texto) {
    QMessageBox::information(padre, QStringLiteral("Información"), texto, QMessageBox::Ok);
}

void PresentadorMensajes::Mensaje(QWidget* padre, const QString& texto) {
    QMessageBox caja(QMessageBox::NoIcon, QStringLiteral("VARN_DATA"), texto, QMessageBox::Ok,
                     padre);
    caja.exec();
}

void PresentadorMensajes::FinDeTrabajo(QWidget* padre, bool advertencia, const QString& texto,
                                       const QString& carpeta) {
    QMessageBox caja(advertencia ? QMessageBox::Warning : QMessageBox::Information,
                     advertencia ? QStringLiteral("Advertencia") : QStringLiteral("Información"),
                     texto, QMessageBox::Ok, padre);
    // Enter closes the box without opening the folder.
    caja.setDefaultButton(QMessageBox::Ok);
    QPushButton* abrir = caja.addButton(QStringLiteral("Abrir &carpeta"), QMessageBox::ActionRole);
    abrir->setObjectName(QStringLiteral("bAbrirCarpeta"));
    abrir->setAccessibleName(QStringLiteral("Abrir carpeta"));
    abrir->setToolTip(carpeta);
    caja.exec();
    // The action button also closes the box; opening through the virtual AbrirCarpeta lets a
    // replacement presenter see the request.
    if (caja.clickedButton() == abrir) AbrirCarpeta(carpeta);
}

bool PresentadorMensajes::Pregunta(QWidget* padre, const QString& texto) {
    QMessageBox caja(QMessageBox::Question, QStringLiteral("Confirmar"), texto,
                     QMessageBox::Yes | QMessageBox::No, padre);
    caja.setDefaultButton(QMessageBox::No);
    caja.setEscapeButton(QMessageBox::No);
    // exec returns the standard button pressed; Escape and closing the box count as No.
    return caja.exec() == QMessageBox::Yes;
}

void PresentadorMensajes::AbrirCarpeta(const QString& carpeta) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(carpeta));
}

std::optional<QString> PresentadorMensajes::ElegirCarpeta(QWidget* padre) {
    const QString carpeta = QFileDialog::getExistingDirectory(padre);
    // A cancelled chooser returns an empty string.
    if (carpeta.isEmpty()) return std::nullopt;
    return carpeta;
}

std::optional<QString> PresentadorMensajes::ElegirArchivo(QWidget* padre, const QString& titulo,
                                                          const QString& carpeta,
                                                          const QString& filtro) {
    const QString archivo = QFileDialog::getOpenFileName(padre, titulo, carpeta, filtro);
    if (archivo.isEmpty()) return std::nullopt;
    return archivo;
}

std::optional<QString> PresentadorMensajes::ElegirArchivoParaGuardar(QWidget* padre,
                                                                     const QString& titulo,
                                                                     const QString& filtro,
                                                                     const QString& sugerido) {
    const QString archivo = QFileDialog::getSaveFileName(padre, titulo, sugerido, filtro);
    if (archivo.isEmpty()) return std::nullopt;
    return archivo;
}

PresentadorMensajes& Presentador() { return *Actual(); }

// `nuevo` must not be null, since Presentador dereferences the held pointer.
std::unique_ptr<PresentadorMensajes> FijarPresentador(std::unique_ptr<PresentadorMensajes> nuevo) {
    // The old presenter is moved out before the new one is stored, and it is returned so that the
    // caller owns it and can restore it.
    std::unique_ptr<PresentadorMensajes> previo = std::move(Actual());
    Actual() = std::move(nuevo);
    return previo;
}

}  // namespace varn
