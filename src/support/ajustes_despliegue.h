// Deployment settings shared by both programs: the remote hosts, the archive
// access code, the console program's token, the folder that stands for the
// store's home, extra trusted certificates and how many daily archives a
// synchronisation may download at once.
//
// They are read from varn.ini (found at $VARN_CONFIG, else beside the
// executable); each key is overridden by its VARN_* environment variable.
// The file is "key = value" lines; blank lines, [sections] and lines starting
// with '#' or ';' are ignored. Secrets read here (psp) are never printed.
//
// descargas_simultaneas is the most archive downloads one synchronisation
// (or one series job, all its measures together) keeps in flight (default
// 4; 1 downloads the days one after another). It must be a whole number
// from 1 to 16: anything else (0, negative, not a number, more than 16) is
// an error naming the key when the settings load,
// never silently corrected, so a typo cannot flood the operator's service.
// query_port is checked the same way (a whole number from 1 to 65535; empty
// leaves the port to the host's scheme, 80 or 443), and sin_datos_es_error
// must be 0 or 1: varn_batch ends with status 3 when it is 1 and a measure of
// the job got no value at all.
//
// The analyst's policy for holes, off by default (then the files are what
// they are without it): hueco_maximo_minutos (0 to 525600; 0, no limit)
// writes as no data a step that uses a value older than that many minutes;
// cobertura_minima (a whole percentage, 0 to 100; 0, off) averages a step
// touched by invalid samples over its valid time when that covers at least
// that share of the step; dia_fallido ("detener", the default, or "marcar")
// says whether a day that cannot be downloaded stops the job or leaves its
// steps without data. Out of range or unknown values are errors naming the
// key, as for the others.
//
// hilos (default: the number of cores; 1 to 64) is how many threads compute
// the columns of a series file; the file is the same whatever the number.
// Out of range is an error naming the key, as for the others.
//
// Ajustes() loads the settings once per process (thread-safe) and the object
// it returns is never changed afterwards, so any thread may read it; tests
// that change the environment call RecargarAjustes(), which loads a new
// object and keeps the old one alive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn {

inline constexpr int kDescargasSimultaneasPorDefecto = 4;
inline constexpr int kMaxDescargasSimultaneas = 16;
inline constexpr int kMaxHuecoMaximoMinutos = 525600;  // a year
inline constexpr int kMaxHilos = 64;

// The number of cores the machine reports, from 1 to kMaxHilos (1 when it
// reports none): hilos's default.
int HilosPorDefecto();

struct AjustesDespliegue {
    std::string query_host;              // VARN_QUERY_HOST, no default
    std::string query_port = "80";       // VARN_QUERY_PORT
    std::string plazo_segundos = "600";  // VARN_PLAZO_SEGUNDOS, see PlazoSegundos()
    std::string archive_host;            // VARN_ARCHIVE_HOST, may carry :port
    std::string archive_code = "qxv";    // VARN_ARCHIVE_CODE
    std::string login_host;              // VARN_LOGIN_HOST, may carry :port
    std::string psp;                     // VARN_PSP, the console program's fixed token
    std::string home;                    // VARN_HOME, stands for c:\plenix
    std::string ca_file;                 // VARN_CA_FILE, extra CA certificates for TLS
    std::filesystem::path origen;        // the varn.ini that was read, empty when none
    // VARN_DESCARGAS_SIMULTANEAS: most downloads in flight, 1 to kMaxDescargasSimultaneas.
    int descargas_simultaneas = kDescargasSimultaneasPorDefecto;
    // VARN_SIN_DATOS_ES_ERROR: a job whose measures got no value ends with
    // exit status 3 instead of 0 (varn_batch only).
    bool sin_datos_es_error = false;
    // VARN_HUECO_MAXIMO_MINUTOS: the oldest a carried value may be, in
    // minutes; 0 = no limit.
    int hueco_maximo_minutos = 0;
    // VARN_COBERTURA_MINIMA: the share of a step (percent) its valid time
    // must cover to be averaged over it; 0 = off.
    int cobertura_minima = 0;
    // VARN_DIA_FALLIDO: "marcar" (true) or "detener" (false, the default).
    bool dia_fallido_marcar = false;
    // VARN_HILOS: how many threads compute a series file's columns, 1 to
    // kMaxHilos; 1 is a single walk. The file is the same bit for bit.
    int hilos = HilosPorDefecto();

    // Reads the file (the path given, else $VARN_CONFIG, else varn.ini beside
    // the executable; a missing file is not an error) and then the
    // environment. An unreadable or malformed file throws Excepcion naming it.
    static AjustesDespliegue Cargar(const std::filesystem::path& archivo = {});

    // Applies the "key = value" lines of an INI text (unknown keys are
    // ignored). Throws Excepcion for a line that is neither a comment, a
    // section nor key = value, and for a descargas_simultaneas, query_port or
    // sin_datos_es_error out of its range (see above), naming the key and
    // the file.
    void AplicarIni(std::string_view texto, const std::string& nombreArchivo);

    // Applies the VARN_* environment variables that are set (the same
    // checks, naming the variable).
    void AplicarEntorno();

    // Where the key's value was read, for messages that ask the user to
    // check it: "/etc/varn/varn.ini", "la variable de entorno VARN_QUERY_HOST"
    // or, when neither set it, "su valor por defecto".
    std::string DondeSeLeyo(std::string_view clave) const;

    // The value of a host setting, or an Excepcion that names both the key
    // and its environment variable when it is empty.
    const std::string& Requerido(std::string_view clave) const;

    // plazo_segundos as a number: the overall deadline of every HTTP exchange
    // (one attempt of a query, one archive download, one login request),
    // counted from the start of the connection to the last byte. It bounds
    // what the per-operation time-outs cannot: a service that drips a byte
    // now and then. Throws Excepcion naming the setting when the text is not
    // a whole number of seconds between 1 and kPlazoMaximoSegundos.
    long PlazoSegundos() const;
    static constexpr long kPlazoMaximoSegundos = 86400;

    // Key -> the varn.ini path or "la variable de entorno VARN_..." that set
    // it last; keys left at their default are absent.
    std::vector<std::pair<std::string, std::string>> origenes;

  private:
    void AnotarOrigen(std::string_view clave, std::string donde);
};

// The process-wide settings, loaded on first use.
const AjustesDespliegue& Ajustes();

// Loads the process-wide settings again (after the environment changed).
void RecargarAjustes();

// Folder of the running executable (empty when it cannot be told).
std::filesystem::path CarpetaDelEjecutable();

}  // namespace varn
