// Sets (or, with nullptr, removes) an environment variable for the life of
// the object and reloads the deployment settings; the previous value and the
// settings are restored by the destructor.
//
//   Entorno plazo("VARN_PLAZO_SEGUNDOS", "1");
//
// The environment is process-wide: use it only from the test's own thread.
#pragma once

#include <string>

namespace varn::prueba {

// Sets (or, with nullptr, removes) an environment variable, and nothing else
// (the settings are not reloaded). The one way tests change the environment:
// it works on Windows too (UTF-8 values included).
void FijarEntorno(const char* nombre, const char* valor);

class Entorno {
  public:
    Entorno(const char* nombre, const char* valor);
    ~Entorno();
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;

  private:
    std::string nombre_, antes_;
    bool habia_ = false;
};

}  // namespace varn::prueba
