// A real HTTP proxy (tinyproxy) for tests: started in the foreground on a
// free loopback port with Basic authentication, stopped in the destructor.
//
//   ProxyPrueba proxy("usuario", "clave");
//   if (!proxy.Disponible()) GTEST_SKIP() << proxy.motivo();
//   con.proxy_host = "127.0.0.1"; con.proxy_puerto = std::to_string(proxy.puerto());
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "comun/carpeta_temporal.h"

namespace varn::prueba {

class ProxyPrueba {
  public:
    static constexpr const char* kPrograma = "/usr/bin/tinyproxy";

    // Starts tinyproxy with "BasicAuth usuario clave" (no authentication when
    // usuario is empty) and waits until it accepts connections. When the
    // program is not installed nothing starts and Disponible() is false;
    // any other start-up failure throws std::runtime_error.
    ProxyPrueba(const std::string& usuario, const std::string& clave);
    ~ProxyPrueba();
    ProxyPrueba(const ProxyPrueba&) = delete;
    ProxyPrueba& operator=(const ProxyPrueba&) = delete;

    bool Disponible() const { return pid_ > 0; }
    const std::string& motivo() const { return motivo_; }
    int puerto() const { return puerto_; }
    // How many requests the proxy has received so far (its log's "Request"
    // lines): a test tells a request that went through it from a direct one.
    int Peticiones() const;

  private:
    std::unique_ptr<CarpetaTemporal> carpeta_;
    std::string registro_;
    pid_t pid_ = -1;
    int puerto_ = 0;
    std::string motivo_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int PuertoLibre();

}  // namespace varn::prueba
