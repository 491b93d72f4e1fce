#include "settings/almacen_claves.h"

namespace varn {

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
