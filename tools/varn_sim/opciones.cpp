/*
 * Turns the simulator's command-line arguments into an OpcionesSim, accepting each long option
 * either as "--name=value" or as "--name value", and supplies the help text. Numbers go through a
 * strict range-checked parser, single days through LeerDia (a yyyy-mm-dd date or a plain day
 * number), and day lists through a comma splitter that feeds LeerDia. Every bad argument surfaces
 * as std::invalid_argument, which main prints before exiting with status 2.
 */
#include "opciones.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "support/fechas.h"

namespace varn::sim {
namespace {

template <typename T>
T Numero(const std::string& opcion, const std::string& texto, T minimo, T maximo) {
    T v{};
    // from_chars takes no leading spaces or '+', and the whole text must be consumed, so "12x" or
    // " 12" is refused. Out-of-range text for T also fails here through ec.
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // The bounds are inclusive: for a port, 0 and 65535 pass, while 65536 or -1 throws.
    if (ec != std::errc{} || fin != texto.data() + texto.size() || v < minimo || v > maximo) {
        throw std::invalid_argument("invalid value for " + opcion + ": \"" + texto + "\"");
    }
    return v;
}

}  // namespace

int32_t LeerDia(const std::string& texto) {
    const auto malo = [&] {
        return std::invalid_argument("invalid day: \"" + texto + "\" (yyyy-mm-dd or a day number)");
    };
    // Only the exact shape dddd-dd-dd is treated as a date. Any other text falls through to the
    // day-number branch below.
    if (texto.size() == 10 && texto[4] == '-' && texto[7] == '-') {
        int a = 0, m = 0, d = 0;
        const char* s = texto.data();
        // Each part must fill its slot exactly, so "2024-1a-05" fails at the month. Years before
        // 1900 and impossible dates such as February 30 are refused.
        if (std::from_chars(s, s + 4, a).ptr != s + 4 ||
            std::from_chars(s + 5, s + 7, m).ptr != s + 7 ||
            std::from_chars(s + 8, s + 10, d).ptr != s + 10 || a < 1900 || !FechaValida(a, m, d)) {
            throw malo();
        }
        return DiaDeFecha(a, m, d);
    }
    int32_t v = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // The empty text is refused here as well, and the number must lie in 1..2958465 inclusive.
    if (ec != std::errc{} || fin != texto.data() + texto.size() || texto.empty() || v < 1 ||
        v > 2958465) {
        throw malo();
    }
    return v;
}

namespace {

// A comma-separated list of days (LeerDia), added to `dias`.
void LeerDias(const std::string& valor, std::set<int32_t>& dias) {
    size_t desde = 0;
    // Using <= lets a trailing empty piece be visited and skipped. For "1,2", size 3: piece "1"
    // ends at the comma at 1, piece "2" ends at 3, then desde becomes 4 and the loop stops. Empty
    // pieces, as in "1,,2," or "", add nothing, and repeated days collapse in the set.
    while (desde <= valor.size()) {
        size_t coma = valor.find(',', desde);
        if (coma == std::string::npos) coma = valor.size();
        const std::string dia = valor.substr(desde, coma - desde);
        if (!dia.empty()) dias.insert(LeerDia(dia));
        desde = coma + 1;
    }
}

}  // namespace

OpcionesSim LeerOpciones(const std::vector<std::string>& argumentos) {
    OpcionesSim o;
    for (size_t i = 0; i < argumentos.size(); ++i) {
        std::string nombre = argumentos[i], valor;
        bool conValor = false;
        // Only arguments starting with "--" are split at their first '=', so "-h=x" stays whole
        // and is refused below.
        if (const size_t igual = nombre.find('=');
            nombre.rfind("--", 0) == 0 && igual != std::string::npos) {
            valor = nombre.substr(igual + 1);
            nombre.resize(igual);
            conValor = true;
        }
        // These flags take no value. A value given as "--help=x" is ignored rather than refused.
        if (nombre == "--help" || nombre == "-h") {
            o.ayuda = true;
            continue;
        }
        if (nombre == "--version") {
            o.version = true;
            continue;
        }
        if (nombre.rfind("--", 0) != 0)
            throw std::invalid_argument("unexpected argument: " + nombre + " (see --help)");
        if (!conValor) {
            // The next argument is taken as the value even when it begins with "--", so "--seed
            // --hasta" fails on the seed's number.
            if (i + 1 >= argumentos.size())
                throw std::invalid_argument("missing value for " + nombre);
            valor = argumentos[++i];
        }
        auto puerto = [&] { return Numero<int>(nombre, valor, 0, 65535); };
        if (nombre == "--seed") {
            // Later repeats of a scalar option overwrite earlier ones. The list options below
            // accumulate into their sets instead.
            o.semilla = Numero<uint64_t>(nombre, valor, 0, UINT64_MAX);
        } else if (nombre == "--desde") {
            o.desde = LeerDia(valor);
        } else if (nombre == "--hasta") {
            o.hasta = LeerDia(valor);
        } else if (nombre == "--codigo") {
            o.codigo = valor;
        } else if (nombre == "--usuario") {
            o.usuario = valor;
        } else if (nombre == "--clave") {
            o.clave = valor;
        } else if (nombre == "--token") {
            for (const char c : valor) {
                // The client sends the token unencoded in a form body.
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' &&
                    c != '.') {
                    throw std::invalid_argument(
                        "--token takes only letters, digits, '-', '_' and '.'");
                }
            }
            o.token = valor;
        } else if (nombre == "--latencia-ms") {
            o.latenciaMs = Numero<int>(nombre, valor, 0, 600000);
        } else if (nombre == "--fallar-dias") {
            LeerDias(valor, o.fallarDias);
        } else if (nombre == "--omitir-dias") {
            LeerDias(valor, o.omitirDias);
        } else if (nombre == "--dias-vacios") {
            LeerDias(valor, o.diasVacios);
        } else if (nombre == "--dias-invalidos") {
            LeerDias(valor, o.diasInvalidos);
        } else if (nombre == "--puerto-consultas") {
            o.puertoConsultas = puerto();
        } else if (nombre == "--puerto-archivo") {
            o.puertoArchivo = puerto();
        } else if (nombre == "--puerto-login") {
            o.puertoLogin = puerto();
        } else if (nombre == "--ini") {
            o.ini = valor;
        } else if (nombre == "--carpeta") {
            o.carpeta = valor;
        } else if (nombre == "--home") {
            o.home = valor;
        } else {
            throw std::invalid_argument("unknown option: " + nombre + " (see --help)");
        }
    }
    // The order is checked only after every argument has been read, and only when both ends are
    // set, so the two options may come in either order.
    if (o.desde && o.hasta && o.desde > o.hasta) {
        throw std::invalid_argument("--desde is after --hasta");
    }
    return o;
}

std::string TextoAyuda() {
    // The option names and defaults in this text describe the parser above; when an option changes
    // there, this text has to change with it.
    return R"(varn_sim: the operator's three services on 127.0.0.1 with a synthetic data set.

  query service    HTTP  POST /scripts/rosx.php      (fields xo, sql, psp)
  archive service  HTTP  POST /zeros/getvhdiario.php (fields p, a, m, d)
  login service    HTTPS GET  /rpc.php?xf=login&usuario=..&pass=..

Usage: varn_sim [options]

  --seed N               seed of the data set (default 1); same seed, same data
  --desde DIA            first archived day, yyyy-mm-dd or day number
                         (default: 89 days before --hasta)
  --hasta DIA            last archived day (default: today)
  --codigo TEXT          archive access code, field p (default qxv)
  --usuario TEXT         login user (default demo)
  --clave TEXT           login password (default: a random one, valid for this
                         run only and never printed: pass one to log in by hand)
  --token TEXT           login token and query token psp, letters, digits, - _ .
                         (default: a random one for this run, written to the ini)
  --latencia-ms N        extra latency added to every request (default 0)
  --fallar-dias LIST     days (comma-separated, yyyy-mm-dd or day numbers) whose
                         archive answers garbage instead of a ZIP
  --omitir-dias LIST     days left out of the index (and so not served), for
                         every measure
  --dias-vacios LIST     days served as a daily file that holds no sample
  --dias-invalidos LIST  days served with every sample marked invalid
  --puerto-consultas N   port of the query service (default 0: a free port)
  --puerto-archivo N     port of the archive service (default 0: a free port)
  --puerto-login N       port of the login service (default 0: a free port)
  --ini PATH             write a ready varn.ini for the programs there
                         (query_host, query_port, archive_host, archive_code,
                         login_host, psp, ca_file and home when given)
  --home PATH            home= to write into the ini (the programs' local store)
  --carpeta PATH         folder for the self-signed certificate (cert.pem) and
                         its key (key.pem); default: a temporary folder removed
                         at exit
  --version              prints "varn_sim" and the programs' version
  --help                 this text

Prints the addresses, the demo plant and its measures, and last the line
"varn_sim listo". Stops cleanly on SIGINT (Ctrl+C) and SIGTERM. Only the
loopback address 127.0.0.1 is bound. Tables of the "public" schema (high-
voltage buses and lines) answer only to requests that carry the token.
)";
}

}  // namespace varn::sim
