#include "settings/almacen_claves.h"

#include <QCoreApplication>

namespace varn {
namespace {

// The system store as programs see it: every request first checks that the
// process has its application object, which the Linux store needs for its
// event loop; Windows, which needs none, behaves the same way.
class AlmacenConAplicacion : public TAlmacenClaves {
  public:
    explicit AlmacenConAplicacion(std::shared_ptr<TAlmacenClaves> plataforma)
        : plataforma_(std::move(plataforma)) {}

    Lectura Leer() override {
        if (QCoreApplication::instance()) return plataforma_->Leer();
        Lectura r;
        r.motivo = kSinAplicacion;
        return r;
    }
    std::string Guardar(const std::string& clave) override {
        return QCoreApplication::instance() ? plataforma_->Guardar(clave) : kSinAplicacion;
    }
    std::string Borrar() override {
        return QCoreApplication::instance() ? plataforma_->Borrar() : kSinAplicacion;
    }

  private:
    static constexpr const char* kSinAplicacion = "el programa no inició su objeto de aplicación";
    std::shared_ptr<TAlmacenClaves> plataforma_;
};

}  // namespace

std::shared_ptr<TAlmacenClaves> AlmacenClavesDelSistema() {
    return std::make_shared<AlmacenConAplicacion>(AlmacenClavesDeLaPlataforma());
}

TAlmacenClaves::Lectura AlmacenClavesEnMemoria::Leer() {
    Lectura r;
    r.estado = tieneClave ? Estado::Correcto : Estado::SinEntrada;
    if (tieneClave) r.clave = clave;
    return r;
}

std::string AlmacenClavesEnMemoria::Guardar(const std::string& c) {
    tieneClave = true;
    clave = c;
    return {};
}

std::string AlmacenClavesEnMemoria::Borrar() {
    tieneClave = false;
    clave.clear();
    return {};
}

}  // namespace varn
