// Test helper of the store: a temporary home with the fixed folders, the
// process settings pointed at it for the life of the object. Header-only, so
// that only the tests that use it link the store and the daily file writer.
#pragma once

#include <cstdlib>
#include <span>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "scada_store/carpetas.h"
#include "scada_store/escritor_diario.h"
#include "scada_store/ventana_diaria.h"
#include "support/ajustes_despliegue.h"
#include "support/plataforma.h"

namespace varn::prueba {

class AlmacenPrueba {
  public:
    AlmacenPrueba() : carpeta_("almacen") {
        FijarEntorno("VARN_HOME", TextoDeRuta(carpeta_.ruta()).c_str());
        RecargarAjustes();
        IniciarCarpetasFijas();
    }
    ~AlmacenPrueba() {
        FijarEntorno("VARN_HOME", nullptr);
        RecargarAjustes();
    }
    AlmacenPrueba(const AlmacenPrueba&) = delete;
    AlmacenPrueba& operator=(const AlmacenPrueba&) = delete;

    const std::filesystem::path& home() const { return carpeta_.ruta(); }

    // Writes the daily file of (nid, kDia) where the store looks for it.
    std::filesystem::path Dia(int32_t nid, int32_t kDia, std::span<const TRecMedida> muestras,
                              double dtUltimaActualizacion = 1.0) const {
        const auto ruta = NombreArchivoDiario(nid, kDia, true);
        EscribirArchivoDiario(ruta, nid, kDia, dtUltimaActualizacion, -1.0, muestras);
        return ruta;
    }

  private:
    CarpetaTemporal carpeta_;
};

}  // namespace varn::prueba
