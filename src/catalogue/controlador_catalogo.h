// The desktop program's entry to the operator's catalogue: the plants of a
// system, the SCADA measure types recorded for a plant, the id of a plant's
// measure of a given type and the units of a measure type. Each operation is
// one fixed SQL text completed with decimal integers and run once (no
// retries) over the query connection; results come back as texts ready for
// the window's lists. The controller also forwards the proxy settings to the
// connection and starts the daily store's synchronisation.
//
//   TukestroController c(CrearConexionSeries());        // owns the connection
//   for (const std::string& item : c.ListaCentrales(1)) lista.add(item);  // "7: Nombre"
//
// Nothing is cached: every call asks the service again. Not thread-safe: the
// controller and its connection are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "query/urosx.h"

namespace varn {

class TukestroController {
  public:
    // Over a connection that the controller owns (esDuenoConexion true): the
    // connection goes with the controller.
    explicit TukestroController(std::unique_ptr<TDBrosxCon> con);
    // Over a connection that stays the caller's (esDuenoConexion false); it
    // must outlive the controller.
    explicit TukestroController(TDBrosxCon& con);

    TukestroController(const TukestroController&) = delete;
    TukestroController& operator=(const TukestroController&) = delete;

    // Copies the four texts, unchanged, into the connection's proxy fields.
    // Four empty texts mean a direct connection again.
    void FijarProxy(const std::string& host, const std::string& puerto, const std::string& usuario,
                    const std::string& clave);

    // "nid: centralgeneradora" of the active plants of a system, in the
    // order of the service (by name); a negative sistema means every system.
    std::vector<std::string> ListaCentrales(int32_t sistema);

    // "nid: descripción (unidades)" of the measure types recorded for a
    // plant (the measure code "X" marks one out of use); possibly none.
    std::vector<std::string> ListaTiposMedida(int32_t central);

    // The plant's measure id of that type, from the first matching row; -1
    // when there is none, 0 when its value is empty. ErrorConversion when the
    // value is not an integer.
    int32_t NidMedida(int32_t central, int32_t tipoMedida);

    // The units of a measure type as stored (untrimmed); "" when the type
    // does not exist.
    std::string Unidades(int32_t tipoMedida);

    // SincronizarDiarios(conexion, ...): true when nothing had to be
    // downloaded. Its errors pass unchanged.
    bool Sincronizar(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta);

    // The SQL texts the operations send, byte for byte.
    static std::string SqlCentrales(int32_t sistema);
    static std::string SqlTiposMedida(int32_t central);
    static std::string SqlNidMedida(int32_t central, int32_t tipoMedida);
    static std::string SqlUnidades(int32_t tipoMedida);

    TDBrosxCon& conexion() { return *conexion_; }
    const bool esDuenoConexion;

  private:
    // Runs the query; when the service gives no result, throws Excepcion
    // "<operacion>: no se pudo consultar el catálogo: " + ultimoError.
    std::unique_ptr<TResultadoQuery> Consultar(const char* operacion, const std::string& sql);

    std::unique_ptr<TDBrosxCon> propia_;  // set when the controller owns the connection
    TDBrosxCon* conexion_;
};

}  // namespace varn
