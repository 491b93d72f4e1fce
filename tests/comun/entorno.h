// Sets (or, with nullptr, removes) an environment variable for the life of
// the object and reloads the deployment settings; both are restored when it
// goes out of scope.
//
//   prueba::Entorno ca("VARN_CA_FILE", sim.Valor("ca_file").c_str());
#pragma once

#include <stdlib.h>

#include <string>

#include "support/ajustes_despliegue.h"

namespace varn::prueba {

class Entorno {
  public:
    Entorno(const char* nombre, const char* valor) : nombre_(nombre) {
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
    ~Entorno() {
        if (habia_) {
            setenv(nombre_.c_str(), antes_.c_str(), 1);
        } else {
            unsetenv(nombre_.c_str());
        }
        RecargarAjustes();
    }
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;

  private:
    std::string nombre_, antes_;
    bool habia_ = false;
};

}  // namespace varn::prueba
