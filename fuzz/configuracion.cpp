// The desktop program's settings file reader. Whatever the file holds,
// reading it either fails with the project's own error or gives fields that
// come back unchanged after saving and reading them again; the password
// comes back only when it is to be remembered (it then goes to the store,
// never to the file), and the saved file never carries it.
#include "settings/configuracion.h"

#include <cstdint>
#include <memory>
#include <string>

#include "comun_fuzz.h"
#include "settings/almacen_claves.h"
#include "support/errores.h"

using namespace varn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const std::string_view texto = fuzz::Texto(datos, n);
    const auto almacen = std::make_shared<AlmacenClavesEnMemoria>();
    TConfiguracion leida(almacen);
    leida.archivo = fuzz::EscribirArchivo("VARN_DATA.cfg", texto);
    try {
        leida.cargar();
    } catch (const Excepcion&) {
        return 0;
    }
    fuzz::Comprobar(leida.TomarAviso().empty(), "a store held in memory is always reachable");

    TConfiguracion copia = leida;
    copia.archivo = fuzz::CarpetaPrivada() / "copia.cfg";
    copia.guardar();
    // Seven lines ended by CR LF, the sixth (where old files kept the
    // password) empty.
    const std::string guardado = fuzz::LeerArchivo(copia.archivo);
    size_t lineas = 0, inicio = 0, sexta = std::string::npos;
    for (size_t fin; (fin = guardado.find("\r\n", inicio)) != std::string::npos; inicio = fin + 2) {
        if (++lineas == 6) sexta = fin - inicio;
    }
    fuzz::Comprobar(lineas == 7 && inicio == guardado.size() && sexta == 0,
                    "the saved file has seven lines and no password");
    const std::string clave = leida.proxy_recordar_clave ? leida.proxy_pass : std::string();

    TConfiguracion releida(almacen);
    releida.archivo = copia.archivo;
    releida.cargar();
    fuzz::Comprobar(releida.datos_scada_archivo == leida.datos_scada_archivo &&
                        releida.proxy_host == leida.proxy_host &&
                        releida.proxy_puerto == leida.proxy_puerto &&
                        releida.proxy_user == leida.proxy_user &&
                        releida.proxy_recordar_clave == leida.proxy_recordar_clave,
                    "settings read back after saving them are the same settings");
    fuzz::Comprobar(releida.proxy_pass == clave,
                    "the password comes back only when it is to be remembered");
    return 0;
}
