// A query service on loopback for tests that need replies a real service
// would rarely give (a failure, a plant without measure types): it keeps the
// SQL text of the last request and answers every request with the reply set
// by the test.
//
//   ServicioCatalogo servicio;
//   servicio.Responder(Respuesta(2, {{"7", "Arroyo Seco"}}));
//   TukestroController c(servicio.Conexion());
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comun/servidor_loopback.h"
#include "query/urosx.h"

namespace varn::prueba {

class ServicioCatalogo {
  public:
    ServicioCatalogo();
    // The body of every later reply (status 200).
    void Responder(std::string respuesta);
    // The SQL text of the last request.
    std::string Sql();
    int puerto() const { return s_.puerto(); }
    std::unique_ptr<TDBrosxCon> Conexion() const;

  private:
    ServidorLoopback s_;
    std::mutex m_;
    std::string respuesta_, sql_;
};

// A successful reply of F fields (typed "text", named c0, c1...) with rows
// (RespuestaConsulta).
std::string Respuesta(int campos, const std::vector<std::vector<std::string>>& filas);

}  // namespace varn::prueba
