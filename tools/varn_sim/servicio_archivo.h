// The archive service: POST /zeros/getvhdiario.php with the form fields
// p (access code), a (year), m (nid_Medida) and d (day number).
//
// A known measure and archived day answer 200 with a ZIP holding the daily
// file under its local name "m<id>d<day>.dat", generated on demand (see
// muestras.h) and stamped with the index's update time, so the header's
// dtUltimaActualizacion equals what tsdb_diarios says. A missing or
// malformed field answers an HTML error page with status 400, a wrong code
// 403, an unknown measure or day (or a year that is not the day's) 404. Days
// listed to fail answer 200 with bytes that are not a ZIP.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <set>
#include <string>

#include "catalogo.h"
#include "indice_diarios.h"

namespace varn::sim {

// A ZIP archive (deflate) holding one entry with the given bytes; mtime is
// the entry's modification time (Unix seconds). Throws Excepcion when
// libzip fails.
std::string CrearZip(const std::string& nombre, std::string contenido, int64_t mtime);

class ServicioArchivo {
  public:
    // All references must outlive the object.
    ServicioArchivo(const Catalogo& catalogo, const IndiceDiarios& indice, uint64_t semilla,
                    std::string codigo, std::set<int32_t> diasQueFallan, int latenciaMs);

    // Days served as a file with no sample, and days served with every
    // sample invalid (calidad -1).
    void FijarDiasVaciosEInvalidos(std::set<int32_t> vacios, std::set<int32_t> invalidos) {
        diasVacios_ = std::move(vacios);
        diasInvalidos_ = std::move(invalidos);
    }

    // The bytes of the daily file of an archived day (header and samples).
    std::string ArchivoDiario(const Medida& medida, const EntradaIndice& entrada) const;

    void Registrar(httplib::Server& servidor) const;

  private:
    void Atender(const httplib::Request& req, httplib::Response& res) const;

    const Catalogo& catalogo_;
    const IndiceDiarios& indice_;
    uint64_t semilla_;
    std::string codigo_;
    std::set<int32_t> diasQueFallan_;
    std::set<int32_t> diasVacios_, diasInvalidos_;
    int latenciaMs_;
};

}  // namespace varn::sim
