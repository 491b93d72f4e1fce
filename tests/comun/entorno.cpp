/*
 * Sets an environment variable for the life of an object and reloads the deployment settings at
 * both ends, so settings read during that life see the new value.
 */
#include "comun/entorno.h"

#include "support/ajustes_despliegue.h"
#include "support/plataforma.h"

namespace varn::prueba {

void FijarEntorno(const char* nombre, const char* valor) { FijarVariableEntorno(nombre, valor); }

Entorno::Entorno(const char* nombre, const char* valor) : nombre_(nombre) {
    if (auto v = LeerVariableEntorno(nombre)) {
        antes_ = std::move(*v);
        habia_ = true;
    }
    FijarEntorno(nombre, valor);
    RecargarAjustes();
}

Entorno::~Entorno() {
    // Puts the old value back, or removes the variable when there was none before.
    FijarEntorno(nombre_.c_str(), habia_ ? antes_.c_str() : nullptr);
    RecargarAjustes();
}

}  // namespace varn::prueba
