#include "presentador_mensajes.h"

#include <QFileDialog>
#include <QMessageBox>

namespace varn {
namespace {

std::unique_ptr<PresentadorMensajes>& Actual() {
    static std::unique_ptr<PresentadorMensajes> actual = std::make_unique<PresentadorMensajes>();
    return actual;
}

}  // namespace

void PresentadorMensajes::Error(QWidget* padre, const QString& texto) {
    QMessageBox::critical(padre, QStringLiteral("Error"), texto, QMessageBox::Ok);
}

void PresentadorMensajes::Informacion(QWidget* padre, const QString& texto) {
    QMessageBox::information(padre, QStringLiteral("Información"), texto, QMessageBox::Ok);
}

void PresentadorMensajes::Mensaje(QWidget* padre, const QString& texto) {
    QMessageBox caja(QMessageBox::NoIcon, QStringLiteral("VARN_DATA"), texto, QMessageBox::Ok,
                     padre);
    caja.exec();
}

std::optional<QString> PresentadorMensajes::ElegirCarpeta(QWidget* padre) {
    const QString carpeta = QFileDialog::getExistingDirectory(padre);
    if (carpeta.isEmpty()) return std::nullopt;
    return carpeta;
}

PresentadorMensajes& Presentador() { return *Actual(); }

std::unique_ptr<PresentadorMensajes> FijarPresentador(std::unique_ptr<PresentadorMensajes> nuevo) {
    std::unique_ptr<PresentadorMensajes> previo = std::move(Actual());
    Actual() = std::move(nuevo);
    return previo;
}

}  // namespace varn
