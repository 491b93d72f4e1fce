#include "comun/entorno.h"

#include <stdlib.h>

#include "support/ajustes_despliegue.h"

namespace varn::prueba {

Entorno::Entorno(const char* nombre, const char* valor) : nombre_(nombre) {
    if (const char* v = getenv(nombre)) {
        antes_ = v;
        habia_ = true;
    }
    if (valor) {
        setenv(nombre, valor, 1);
    } else {
        unsetenv(nombre);
    }
    RecargarAjustes();
}

Entorno::~Entorno() {
    if (habia_) {
        setenv(nombre_.c_str(), antes_.c_str(), 1);
    } else {
        unsetenv(nombre_.c_str());
    }
    RecargarAjustes();
}

}  // namespace varn::prueba
