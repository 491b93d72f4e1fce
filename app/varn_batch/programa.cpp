#include "programa.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "codigos.h"
#include "lote.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "series/libro_opencalc.h"
#include "support/texto_visible.h"
#include "support/plataforma.h"

namespace varn {
namespace {

constexpr const char* kUso =
    "Uso:\n"
    "  varn_batch bajarCodigosLineas PREFIJO\n"
    "      Descarga las listas de puntos de demanda, líneas de alta tensión y centrales\n"
    "      en PREFIJOdemandas.xlt, PREFIJOlineas.xlt y PREFIJOcentrales.xlt.\n"
    "  varn_batch ARCHIVO_PARAMETROS ARCHIVO_SERIES [PRIMER_DIA [ULTIMO_DIA]]\n"
    "      Repite el trabajo de series descrito en ARCHIVO_PARAMETROS (_params.txt) y\n"
    "      escribe ARCHIVO_SERIES; los días se dan como aaaa-mm-dd.\n"
    "\n"
    "Ajustes (varn.ini junto al programa o en $VARN_CONFIG; cada clave se puede dar\n"
    "en su variable de entorno):\n"
    "  query_host   VARN_QUERY_HOST   servidor de consultas (puede empezar por http:// o "
    "https://)\n"
    "  query_port   VARN_QUERY_PORT   puerto del servidor de consultas (80)\n"
    "  plazo_segundos VARN_PLAZO_SEGUNDOS plazo total de cada intercambio HTTP (600)\n"
    "  psp          VARN_PSP          credencial de acceso para la lista de líneas\n"
    "  archive_host VARN_ARCHIVE_HOST servidor de archivos diarios\n"
    "  archive_code VARN_ARCHIVE_CODE código de acceso al servidor de archivos\n"
    "  home         VARN_HOME         carpeta raíz de los datos locales\n"
    "  ca_file      VARN_CA_FILE      certificados adicionales de confianza para TLS\n";

}  // namespace

int EjecutarPrograma(int argc, char** argv) {
    // Exact bytes on the console, and the arguments as UTF-8 (on Windows the
    // narrow argv holds only what the ANSI code page can say).
    PrepararConsola();
    const std::vector<std::string> todos = ArgumentosPrograma(argc, argv);
    const std::vector<std::string> argumentos(todos.begin() + (todos.empty() ? 0 : 1),
                                              todos.end());
    if (argumentos.empty() || argumentos[0] == "-h" || argumentos[0] == "--help") {
        std::cout << kUso;
        return 2;
    }
    const bool codigos = argumentos[0] == "bajarCodigosLineas";
    // Without a prefix the lists would land, unasked, in whatever folder the
    // program was started from.
    if (codigos && (argumentos.size() < 2 || argumentos[1].empty())) {
        std::cerr << "Falta el prefijo de los archivos de listas (segundo argumento)" << std::endl;
        std::cout << kUso;
        return 2;
    }
    try {
        // Start-up steps of the shared modules: the store's fixed folders, and
        // the system conventions put back should a library have changed them.
        IniciarCarpetasFijas();
        IniciarSoporteLibros();
        const auto primera = CrearConexionSeries();
        const auto segunda = CrearConexionSeriesConToken();
        if (codigos) {
            BajarCodigos(*primera, *segunda, argumentos[1]);
        } else {
            EjecutarLote(*primera, argumentos);
        }
        std::cout.flush();
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        // Outside text quoted in a message has its control bytes escaped
        // already; this keeps any that slipped through off the terminal.
        std::cerr << MensajeVisible(e.what()) << std::endl;
    } catch (...) {
        std::cout.flush();
        std::cerr << "Error desconocido" << std::endl;
    }
    return 1;
}

}  // namespace varn
