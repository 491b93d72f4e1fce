/*
 * Turns varn_batch's arguments into a mode and an exit status. The first argument picks the mode:
 * nothing or a help flag prints kUso, --version prints the version, and bajarCodigosLineas
 * downloads the code lists. Anything else is the series mode in lote.cpp. The shared start-up
 * steps and both connections run once, after the series command line has been checked. Every
 * exception ends here as a message on standard error plus a status.
 */
#include "programa.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "codigos.h"
#include "lote.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "support/consola.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"
#include "support/version.h"
#include "workbook/inicio_libros.h"

namespace varn {
namespace {

// Printed whole by --help and -h, and with status 2 when there are no arguments. Its exit-status
// table mirrors the kEstado constants in lote.h, so the two must change together.
constexpr const char* kUso =
    "Uso:\n"
    "  varn_batch bajarCodigosLineas [PREFIJO]\n"
    "      Descarga las listas de puntos de demanda, líneas de alta tensión y centrales\n"
    "      en PREFIJOdemandas.xlt, PREFIJOlineas.xlt y PREFIJOcentrales.xlt (sin PREFIJO,\n"
    "      en la carpeta actual).\n"
    "  varn_batch ARCHIVO_PARAMETROS ARCHIVO_SERIES [PRIMER_DIA [ULTIMO_DIA]] [--fechar]\n"
    "      Repite el trabajo de series descrito en ARCHIVO_PARAMETROS (_params.txt) y\n"
    "      escribe ARCHIVO_SERIES. Cada día se da como aaaa-mm-dd, hoy, ayer o -N\n"
    "      (N días antes de hoy). Con --fechar el intervalo va en el nombre de las\n"
    "      salidas (c10_series10min_2026-12-07_2026-12-13.sas), que así no reemplazan\n"
    "      las de otra semana. El avance va a la salida estándar; el resumen de calidad\n"
    "      y los avisos, a la salida de errores. Ctrl-C (o SIGTERM) detiene el trabajo\n"
    "      sin escribir nada; los días ya bajados quedan en el almacén.\n"
    "  varn_batch --help | -h | --version\n"
    "\n"
    "Archivo de parámetros (se lee el primer valor de cada renglón; el resto es rótulo):\n"
    "  renglones 1 y 2  primer y último día (aaaa-mm-dd, inclusive)\n"
    "  renglón 3        minutos entre muestras\n"
    "  renglón 4        1 para escribir también la copia .ods, 0 si no\n"
    "  renglón 5        cantidad de medidas n; los renglones 6 y 7 son títulos\n"
    "  renglones 8 a 7+n  EsAngulo{0|1}  nid_Medida  Nombre_Serie (separados por TAB)\n"
    "  Puede guardarse en UTF-8 (con o sin BOM) o en ANSI de Windows (Bloc de notas).\n"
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
    "                                                     tuvo ningún valor o hay un\n"
    "                                                     aviso de huecos (0)\n"
    "  hueco_maximo_minutos   VARN_HUECO_MAXIMO_MINUTOS   un paso que usa un valor de más\n"
    "                                                     de estos minutos queda sin datos;\n"
    "                                                     0 a 525600, 0 sin límite (0)\n"
    "  cobertura_minima       VARN_COBERTURA_MINIMA       % del paso que las muestras\n"
    "                                                     válidas deben cubrir para\n"
    "                                                     promediarlo sin las inválidas;\n"
    "                                                     0 a 100, 0 desactivada (0)\n"
    "  dia_fallido            VARN_DIA_FALLIDO            detener | marcar: un día que no\n"
    "                                                     se puede bajar detiene el trabajo\n"
    "                                                     o queda sin datos (detener)\n"
    "  hilos                  VARN_HILOS                  hilos que calculan las columnas,\n"
    "                                                     1 a 64 (los núcleos del equipo)\n"
    "La política de huecos en uso se dice en el resumen de calidad y en la leyenda del\n"
    "libro; el archivo de parámetros no la guarda.\n"
    "\n"
    "Trabajo semanal (cada lunes a las 6:00, la semana de lunes a domingo anterior):\n"
    "  cron (crontab -e):\n"
    "    0 6 * * 1  varn_batch /datos/c10_params.txt /datos/c10_series10min.sas -7 ayer --fechar\n"
    "  Programador de tareas de Windows (cmd):\n"
    "    schtasks /Create /TN varn_semanal /SC WEEKLY /D MON /ST 06:00 /TR "
    "\"C:\\varn\\varn_batch.exe "
    "C:\\datos\\c10_params.txt C:\\datos\\c10_series10min.sas -7 ayer --fechar\"\n"
    "  (-7 es el lunes anterior y ayer, el domingo.)\n"
    "\n"
    "Estado de salida:\n"
    "  0    terminado\n"
    "  1    error (el mensaje va a la salida de errores)\n"
    "  2    uso incorrecto (faltan o sobran argumentos, opción desconocida)\n"
    "  3    con sin_datos_es_error = 1: alguna medida sin ningún valor, un día que\n"
    "       falta en el índice, un valor arrastrado más de un día o un día que no se\n"
    "       pudo bajar (dia_fallido = marcar); los archivos se escriben igual\n"
    "  130  interrumpido por Ctrl-C o SIGTERM; no se escribió ningún archivo\n";

}  // namespace

int EjecutarPrograma(int argc, char** argv) {
    // Exact bytes on the console, and the arguments as UTF-8 (on Windows the
    // narrow argv holds only what the ANSI code page can say).
    PrepararConsola();
    // ArgumentosPrograma gives the arguments as UTF-8 text, with the program's name first.
    const std::vector<std::string> todos = ArgumentosPrograma(argc, argv);
    // Drops the program's name; an empty list (argc 0) stays empty instead of being sliced past
    // its end.
    const std::vector<std::string> argumentos(todos.begin() + (todos.empty() ? 0 : 1), todos.end());
    // No arguments count as a wrong command line: the usage goes to standard output, but the
    // status is 2.
    if (argumentos.empty()) {
        std::cout << kUso;
        return kEstadoUso;
    }
    // Help and version are recognised only as the first argument; in the series mode a later
    // --help reaches LeerArgumentosLote and is refused as an unknown option.
    if (argumentos[0] == "-h" || argumentos[0] == "--help") {
        std::cout << kUso;
        return 0;
    }
    if (argumentos[0] == "--version") {
        std::cout << "varn_batch " << kVersionVarn << std::endl;
        return 0;
    }
    // The first argument alone fixes the mode, so a parameters file literally named
    // bajarCodigosLineas selects the code lists instead.
    const bool codigos = argumentos[0] == "bajarCodigosLineas";
    try {
        // A wrong command line is told before anything else is tried.
        TArgumentosLote lote;
        // Parsed before any start-up step or connection, so a usage error costs neither.
        if (!codigos) lote = LeerArgumentosLote(argumentos);
        // Start-up steps of the shared modules: the store's fixed folders, and
        // the system conventions put back should a library have changed them.
        IniciarCarpetasFijas();
        IniciarSoporteLibros();
        // Both connections are made in either mode; the series job uses only primera, while the
        // lists use both.
        const auto primera = CrearConexionSeries();
        const auto segunda = CrearConexionSeriesConToken();
        int estado = 0;
        // Arguments after the prefix are not read in this mode.
        if (codigos) {
            // Without a prefix the lists land in the current folder.
            BajarCodigos(*primera, *segunda, argumentos.size() > 1 ? argumentos[1] : "");
        } else {
            // Ctrl-C and SIGTERM stop the job cleanly between days.
            CapturarInterrupcion();
            // Only the series job gets signal capture, and its own status (0, 3 or 130) is
            // returned as is.
            estado = EjecutarLote(*primera, lote, &Interrupcion());
        }
        // Status 0 for the code lists, otherwise EjecutarLote's status.
        std::cout.flush();
        return estado;
    } catch (const ErrorUso& e) {
        // Each handler flushes standard output before writing to standard error, so a combined log
        // shows the message after the progress already printed.
        std::cout.flush();
        // A usage error also tells how to see the usage, and ends with status 2 instead of 1.
        std::cerr << MensajeVisible(e.what()) << "\nvarn_batch --help muestra el uso." << std::endl;
        return kEstadoUso;
    } catch (const std::exception& e) {
        std::cout.flush();
        // Outside text quoted in a message has its control bytes escaped
        // already; this keeps any that slipped through off the terminal.
        std::cerr << MensajeVisible(SinSaltosFinales(e.what())) << std::endl;
    } catch (...) {
        std::cout.flush();
        // An exception of an unknown type has no text to show.
        std::cerr << "Error desconocido" << std::endl;
    }
    // Reached only from the two general handlers, so every other error ends with status 1.
    return kEstadoError;
}

}  // namespace varn
