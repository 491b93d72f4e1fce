#include "support/temporales.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "support/plataforma.h"
#include "support/texto_ascii.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefijo = "~varn.";

enum class Vida { kViva, kMuerta };

uint64_t IdProceso() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<uint64_t>(::getpid());
#endif
}

// 32-bit FNV-1a of the machine's name, as 8 hex digits.
std::string HuellaHost() {
    std::string nombre;
#ifdef _WIN32
    char b[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = sizeof b;
    if (GetComputerNameA(b, &n)) nombre.assign(b, n);
#else
    char b[256] = {};
    if (::gethostname(b, sizeof b - 1) == 0) nombre = b;
#endif
    uint32_t h = 2166136261u;
    for (unsigned char c : nombre) {
        h ^= c;
        h *= 16777619u;
    }
    char texto[9];
    std::snprintf(texto, sizeof texto, "%08x", static_cast<unsigned>(h));
    return texto;
}

#ifdef _WIN32

// The process's creation time, or nothing when it does not exist (or has
// ended). A process that cannot be examined gives 0 (unknown: alive).
std::optional<uint64_t> InicioDe(uint64_t pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) {
        if (GetLastError() == ERROR_INVALID_PARAMETER) return std::nullopt;  // no such process
        return uint64_t{0};
    }
    std::optional<uint64_t> r = uint64_t{0};
    DWORD salida = 0;
    if (GetExitCodeProcess(h, &salida) && salida != STILL_ACTIVE) {
        r = std::nullopt;
    } else {
        FILETIME creado, fin, nucleo, usuario;
        if (GetProcessTimes(h, &creado, &fin, &nucleo, &usuario)) {
            r = (uint64_t{creado.dwHighDateTime} << 32) | creado.dwLowDateTime;
        }
    }
    CloseHandle(h);
    return r;
}

#else

// The start time (clock ticks since boot) from /proc/<pid>/stat; nothing
// when the process does not exist or is a zombie; 0 when the system does not
// tell (no /proc): then only the pid's existence is known.
std::optional<uint64_t> InicioDe(uint64_t pid) {
    const std::string ruta = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(ruta.c_str(), "r");
    if (!f) {
        const int e = errno;
        static const bool hayProc = ::access("/proc/self/stat", R_OK) == 0;
        if (hayProc && e == ENOENT) return std::nullopt;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
        return uint64_t{0};
    }
    char b[1024];
    const size_t n = std::fread(b, 1, sizeof b - 1, f);
    std::fclose(f);
    const std::string_view texto(b, n);
    // The command name (field 2) is in parentheses and may hold anything:
    // the fields are counted after its last ')'.
    size_t p = texto.rfind(')');
    if (p == std::string_view::npos) return uint64_t{0};
    ++p;
    for (int campo = 3; campo <= 22; ++campo) {
        while (p < texto.size() && texto[p] == ' ') ++p;
        const size_t inicio = p;
        while (p < texto.size() && texto[p] != ' ') ++p;
        const std::string_view valor = texto.substr(inicio, p - inicio);
        if (campo == 3 && (valor == "Z" || valor == "X")) return std::nullopt;  // has ended
        if (campo == 22) {
            uint64_t t = 0;
            const auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), t);
            if (ec != std::errc{} || fin != valor.data() + valor.size()) return uint64_t{0};
            return t;
        }
    }
    return uint64_t{0};
}

#endif

struct Identidad {
    std::string host;
    uint64_t pid = 0;
    uint64_t inicio = 0;
};

const Identidad& Propia() {
    static const Identidad id = [] {
        Identidad i;
        i.host = HuellaHost();
        i.pid = IdProceso();
        i.inicio = InicioDe(i.pid).value_or(0);
        return i;
    }();
    return id;
}

// A gone run: no such process, or one with that pid that started at another
// time (inicio 0: not compared).
Vida VidaDe(uint64_t pid, uint64_t inicio) {
    const std::optional<uint64_t> real = InicioDe(pid);
    if (!real) return Vida::kMuerta;
    if (inicio != 0 && *real != 0 && *real != inicio) return Vida::kMuerta;
    return Vida::kViva;
}

bool Digitos(std::string_view s, uint64_t& v) {
    if (s.empty() || s.size() > 20) return false;
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && fin == s.data() + s.size();
}

// What may follow ".tmp": nothing, or "." and the 6 characters libzip adds.
bool ColaValida(std::string_view cola) {
    if (cola.empty()) return true;
    if (cola.size() != 7 || cola[0] != '.') return false;
    for (char c : cola.substr(1)) {
        if (!EsAlfanumerico(c)) return false;
    }
    return true;
}

std::vector<std::string_view> Partes(std::string_view s, char sep) {
    std::vector<std::string_view> r;
    size_t inicio = 0;
    for (;;) {
        const size_t p = s.find(sep, inicio);
        r.push_back(s.substr(inicio, p == std::string_view::npos ? p : p - inicio));
        if (p == std::string_view::npos) return r;
        inicio = p + 1;
    }
}

// "<destination>.<pid>-<n>.tmp[.XXXXXX]" of older versions: the pid, when
// the name has that form.
std::optional<uint64_t> PidDeNombreAntiguo(std::string_view nombre) {
    size_t p = nombre.rfind(".tmp");
    if (p == std::string_view::npos || !ColaValida(nombre.substr(p + 4))) return std::nullopt;
    const std::string_view antes = nombre.substr(0, p);  // "<destination>.<pid>-<n>"
    const size_t punto = antes.rfind('.');
    if (punto == std::string_view::npos || punto == 0) return std::nullopt;
    const auto pidN = Partes(antes.substr(punto + 1), '-');
    uint64_t pid = 0, n = 0;
    if (pidN.size() != 2 || !Digitos(pidN[0], pid) || !Digitos(pidN[1], n)) return std::nullopt;
    return pid;
}

}  // namespace

fs::path NombreTemporal(const fs::path& carpeta) {
    static std::atomic<uint64_t> contador{0};
    const Identidad& id = Propia();
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap
    // (-Wrestrict) in a chain of + that starts with a literal.
    std::string nombre(kPrefijo);
    nombre += id.host;
    nombre += '.';
    nombre += std::to_string(id.pid);
    nombre += '.';
    nombre += std::to_string(id.inicio);
    nombre += '.';
    nombre += std::to_string(++contador);
    nombre += ".tmp";
    return carpeta / nombre;
}

bool EsTemporalHuerfano(std::string_view nombre) {
    const Identidad& propia = Propia();
    if (nombre.starts_with(kPrefijo)) {
        // host . pid . start . n . tmp [. XXXXXX]
        const auto p = Partes(nombre.substr(kPrefijo.size()), '.');
        uint64_t pid = 0, inicio = 0, n = 0;
        if (p.size() < 5 || p.size() > 6 || p[4] != "tmp" || p[0].size() != 8 ||
            !Digitos(p[1], pid) || !Digitos(p[2], inicio) || !Digitos(p[3], n)) {
            return false;
        }
        if (p.size() == 6 && !ColaValida(std::string(".") + std::string(p[5]))) return false;
        if (p[0] != propia.host) return false;                           // another machine's run
        if (pid == propia.pid && inicio == propia.inicio) return false;  // ours
        return VidaDe(pid, inicio) == Vida::kMuerta;
    }
    const auto pid = PidDeNombreAntiguo(nombre);
    if (!pid || *pid == propia.pid) return false;
    return VidaDe(*pid, 0) == Vida::kMuerta;
}

size_t LimpiarTemporalesHuerfanos(const fs::path& carpeta) {
    size_t quitados = 0;
    std::error_code ec;
    fs::directory_iterator it(carpeta, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& ruta = it->path();
        std::error_code e2;
        // The name first: a store folder holds a file a day, and only a
        // transient's name is worth a look at what the entry is.
        if (!EsTemporalHuerfano(TextoDeRuta(ruta.filename()))) continue;
        if (!fs::is_regular_file(fs::symlink_status(ruta, e2))) continue;
        if (fs::remove(ruta, e2)) ++quitados;
    }
    return quitados;
}

void LimpiarTemporalesHuerfanosUnaVez(const fs::path& carpeta) {
    static std::mutex mutex;
    static std::set<std::string> limpias;
    std::error_code ec;
    fs::path clave = fs::absolute(carpeta, ec);
    if (ec) clave = carpeta;
    {
        std::lock_guard<std::mutex> l(mutex);
        if (!limpias.insert(TextoDeRuta(clave.lexically_normal())).second) return;
    }
    LimpiarTemporalesHuerfanos(carpeta);
}

}  // namespace varn
