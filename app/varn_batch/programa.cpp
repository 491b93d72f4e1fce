#include "programa.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "codigos.h"
#include "lote.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "series/inicio_libros.h"
#include "support/consola.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"
#include "support/version.h"

namespace varn {
namespace {

constexpr const char* kUso =
    "Uso:\n"
    "  varn_batch bajarCodigosLineas [PREFIJO]\n"
    "      Descarga las listas de puntos de demanda, líneas de alta tensión y centrales\n"
    "      en PREFIJOdemandas.xlt, PREFIJOlineas.xlt y PREFIJOcentrales.xlt (sin PREFIJO,\n"
    "      en la carpeta actual).\n"
    "  varn_batch ARCHIVO_PARAMETROS ARCHIVO_SERIES [PRIMER_DIA [ULTIMO_DIA]]\n"
    "      Repite el trabajo de series descrito en ARCHIVO_PARAMETROS (_params.txt) y\n"
    "      escribe ARCHIVO_SERIES; los días se dan como aaaa-mm-dd. El avance va a la\n"
    "      salida estándar; el resumen de calidad y los avisos, a la salida de errores.\n"
    "  varn_batch --help | -h | --version\n"
    "\n"
    "Archivo de parámetros (se lee el primer valor de cada renglón; el resto es rótulo):\n"
    "  renglones 1 y 2  primer y último día (aaaa-mm-dd, inclusive)\n"
    "  renglón 3        minutos entre muestras\n"
    "  renglón 4        1 para escribir también la copia .ods, 0 si no\n"
    "  renglón 5        cantidad de medidas n; los renglones 6 y 7 son títulos\n"
    "  renglones 8 a 7+n  EsAngulo{0|1}  nid_Medida  Nombre_Serie (separados por TAB)\n"
    "\n"
    "Ajustes (varn.ini junto al programa o en $VARN_CONFIG; cada clave se puede dar\n"
    "en su variable de entorno):\n"
    "  query_host      VARN_QUERY_HOST      servidor de consultas (puede empezar por\n"
    "                                       http:// o https://)\n"
    "  query_port      VARN_QUERY_PORT      puerto del servidor de consultas, 1 a 65535 (80)\n"
    "  plazo_segundos  VARN_PLAZO_SEGUNDOS  plazo total de cada intercambio HTTP (600)\n"
    "  archive_host    VARN_ARCHIVE_HOST    servidor de archivos diarios (puede llevar :puerto)\n"
    "  archive_code    VARN_ARCHIVE_CODE    código de acceso al servidor de archivos (qxv)\n"
    "  login_host      VARN_LOGIN_HOST      servidor de inicio de sesión (lo usa varn_data)\n"
    "  psp             VARN_PSP             credencial de acceso para la lista de líneas\n"
    "  home            VARN_HOME            carpeta raíz de los datos locales\n"
    "  ca_file         VARN_CA_FILE         certificados adicionales de confianza (HTTPS)\n"
    "  descargas_simultaneas  VARN_DESCARGAS_SIMULTANEAS  descargas a la vez, 1 a 16 (4)\n"
    "  sin_datos_es_error     VARN_SIN_DATOS_ES_ERROR     1: estado 3 si una medida no\n"
    "                                                     tuvo ningún valor (0)\n"
    "  hilos                  VARN_HILOS                  hilos que calculan las columnas,\n"
    "                                                     1 a 64 (los núcleos del equipo)\n"
    "\n"
    "Estado de salida: 0 terminado; 1 error (el mensaje va a la salida de errores);\n"
    "2 uso incorrecto; 3 alguna medida sin ningún valor, con sin_datos_es_error = 1.\n";

}  // namespace

int EjecutarPrograma(int argc, char** argv) {
    // Exact bytes on the console, and the arguments as UTF-8 (on Windows the
    // narrow argv holds only what the ANSI code page can say).
    PrepararConsola();
    const std::vector<std::string> todos = ArgumentosPrograma(argc, argv);
    const std::vector<std::string> argumentos(todos.begin() + (todos.empty() ? 0 : 1), todos.end());
    if (argumentos.empty()) {
        std::cout << kUso;
        return 2;
    }
    if (argumentos[0] == "-h" || argumentos[0] == "--help") {
        std::cout << kUso;
        return 0;
    }
    if (argumentos[0] == "--version") {
        std::cout << "varn_batch " << kVersionVarn << std::endl;
        return 0;
    }
    const bool codigos = argumentos[0] == "bajarCodigosLineas";
    try {
        // Start-up steps of the shared modules: the store's fixed folders, and
        // the system conventions put back should a library have changed them.
        IniciarCarpetasFijas();
        IniciarSoporteLibros();
        const auto primera = CrearConexionSeries();
        const auto segunda = CrearConexionSeriesConToken();
        int estado = 0;
        if (codigos) {
            // Without a prefix the lists land in the current folder.
            BajarCodigos(*primera, *segunda, argumentos.size() > 1 ? argumentos[1] : "");
        } else {
            estado = EjecutarLote(*primera, argumentos);
        }
        std::cout.flush();
        return estado;
    } catch (const std::exception& e) {
        std::cout.flush();
        // Outside text quoted in a message has its control bytes escaped
        // already; this keeps any that slipped through off the terminal.
        std::cerr << MensajeVisible(SinSaltosFinales(e.what())) << std::endl;
    } catch (...) {
        std::cout.flush();
        std::cerr << "Error desconocido" << std::endl;
    }
    return 1;
}

}  // namespace varn
