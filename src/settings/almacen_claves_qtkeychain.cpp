// The system store on Linux (and any platform but Windows): qtkeychain,
// which speaks to the Secret Service over D-Bus.
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "settings/almacen_claves.h"

namespace varn {
namespace {

constexpr const char* kServicio = "varn_data";
constexpr const char* kClave = "proxy_pass";
// A store that does not answer in this time (a locked keyring waiting for a
// prompt nobody sees) counts as unreachable.
constexpr int kLimiteMs = 10000;

// What a finished job left behind. Shared with the job's finished handler,
// which may run after Ejecutar gave up waiting.
struct Desenlace {
    bool terminado = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString motivo;
    QByteArray datos;
};

// Starts the job (which deletes itself once finished) and waits for it in a
// local event loop, at most kLimiteMs. A job that does not finish in time
// gives OtherError.
template <class Trabajo>
Desenlace Ejecutar(Trabajo* trabajo) {
    auto desenlace = std::make_shared<Desenlace>();
    QEventLoop bucle;
    QPointer<QEventLoop> vigia(&bucle);
    QObject::connect(trabajo, &QKeychain::Job::finished, [desenlace, vigia](QKeychain::Job* j) {
        desenlace->terminado = true;
        desenlace->error = j->error();
        desenlace->motivo = j->errorString();
        if (auto* lectura = qobject_cast<QKeychain::ReadPasswordJob*>(j)) {
            desenlace->datos = lectura->binaryData();
        }
        if (vigia) vigia->quit();
    });
    QTimer::singleShot(kLimiteMs, &bucle, &QEventLoop::quit);
    trabajo->setAutoDelete(true);
    trabajo->start();
    if (!desenlace->terminado) bucle.exec(QEventLoop::ExcludeUserInputEvents);
    if (!desenlace->terminado) {
        Desenlace agotado;
        agotado.motivo = QStringLiteral("el almacén de contraseñas no respondió a tiempo");
        return agotado;
    }
    return *desenlace;
}

std::string Motivo(const Desenlace& d) {
    const std::string m = d.motivo.toStdString();
    return m.empty() ? "error " + std::to_string(static_cast<int>(d.error)) : m;
}

class AlmacenQtKeychain : public TAlmacenClaves {
  public:
    Lectura Leer() override {
        Lectura r;
        auto* j = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServicio));
        j->setKey(QString::fromLatin1(kClave));
        const Desenlace d = Ejecutar(j);
        if (d.error == QKeychain::NoError) {
            r.estado = Estado::Correcto;
            r.clave = d.datos.toStdString();
        } else if (d.error == QKeychain::EntryNotFound) {
            r.estado = Estado::SinEntrada;
        } else {
            r.motivo = Motivo(d);
        }
        return r;
    }

    std::string Guardar(const std::string& clave) override {
        auto* j = new QKeychain::WritePasswordJob(QString::fromLatin1(kServicio));
        j->setKey(QString::fromLatin1(kClave));
        j->setBinaryData(QByteArray::fromStdString(clave));
        const Desenlace d = Ejecutar(j);
        return d.error == QKeychain::NoError ? std::string() : Motivo(d);
    }

    std::string Borrar() override {
        auto* j = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServicio));
        j->setKey(QString::fromLatin1(kClave));
        const Desenlace d = Ejecutar(j);
        return d.error == QKeychain::NoError || d.error == QKeychain::EntryNotFound ? std::string()
                                                                                    : Motivo(d);
    }
};

}  // namespace

std::shared_ptr<TAlmacenClaves> AlmacenClavesDeLaPlataforma() {
    return std::make_shared<AlmacenQtKeychain>();
}

}  // namespace varn
