/*
 * Implements the points where UTF-8 text meets the operating system. On Windows every text is
 * converted to or from UTF-16 through Ancho and Estrecho, and the wide API calls are used.
 * Elsewhere the bytes pass unchanged to the POSIX and standard calls. Ancho throws on invalid
 * UTF-8, while Estrecho substitutes. File replacement retries on Windows while another process
 * holds the file, and today's day number comes from the local calendar on both platforms.
 */
#include "support/plataforma.h"

#include <cstdlib>
#include <ctime>
#include <system_error>

#include "support/errores.h"
#include "support/fechas.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace varn {

#ifdef _WIN32
namespace {

// UTF-8 to UTF-16; invalid UTF-8 throws (a name that cannot be converted
// must not silently become another name).
std::wstring Ancho(std::string_view texto) {
    // An empty text is returned directly, because a zero length makes MultiByteToWideChar fail,
    // and that failure would throw below.
    if (texto.empty()) return {};
    // This first call, with no buffer, only measures the UTF-16 length. MB_ERR_INVALID_CHARS makes
    // it return 0 for invalid UTF-8 instead of substituting characters.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(),
                                      static_cast<int>(texto.size()), nullptr, 0);
    if (n <= 0) {
        throw ErrorEntradaSalida("El texto no es UTF-8 válido: " + std::string(texto));
    }
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), static_cast<int>(texto.size()),
                        w.data(), n);
    return w;
}

// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Estrecho(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    // A failed measure (n <= 0) yields an empty text rather than a string built from a negative
    // size.
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                            nullptr);
    }
    return s;
}

}  // namespace

std::filesystem::path RutaDeTexto(std::string_view texto) {
    return std::filesystem::path(Ancho(texto));
}

std::string TextoDeRuta(const std::filesystem::path& ruta) { return Estrecho(ruta.native()); }

std::FILE* AbrirArchivoC(const std::filesystem::path& ruta, const char* modo) {
    // The mode is widened too, since _wfopen takes both of its arguments as wide strings.
    return _wfopen(ruta.c_str(), Ancho(modo).c_str());
}

std::vector<std::string> ArgumentosPrograma(int, char**) {
    std::vector<std::string> args;
    int n = 0;
    // CommandLineToArgvW returns one block that must be released with LocalFree. If the call
    // fails, the returned list is empty.
    if (LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) args.push_back(Estrecho(w[i]));
        LocalFree(w);
    }
    return args;
}

std::optional<std::string> LeerVariableEntorno(const char* nombre) {
    const std::wstring n = Ancho(nombre);
    const DWORD largo = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
    // Zero signals a failure. Only ERROR_ENVVAR_NOT_FOUND reads as unset; any other failure is
    // returned as an empty value.
    if (largo == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The measured length counts the terminating NUL, while the second call returns the characters
    // copied without it. Resizing to that count drops the NUL: a value "ab" gives largo 3 and
    // copiados 2.
    std::wstring v(largo, L'\0');
    const DWORD copiados = GetEnvironmentVariableW(n.c_str(), v.data(), largo);
    v.resize(copiados);
    return Estrecho(v);
}

// Both in the C run-time's copy (getenv) and in the process environment
// (GetEnvironmentVariableW, child processes). The run-time cannot hold an
// empty value (it removes the variable), the process environment can.
void FijarVariableEntorno(const char* nombre, const char* valor) {
    const std::wstring n = Ancho(nombre);
    const std::wstring v = valor ? Ancho(valor) : std::wstring();
    _wputenv_s(n.c_str(), v.c_str());
    // A nullptr value deletes the variable from the process environment, while an empty wide text
    // keeps it with an empty value.
    SetEnvironmentVariableW(n.c_str(), valor ? v.c_str() : nullptr);
}

std::string ReemplazarArchivo(const std::filesystem::path& origen,
                              const std::filesystem::path& destino) {
    DWORD error = 0;
    // The loop makes up to 40 attempts 25 ms apart, about one second in all. It continues only
    // while the error is one a file held by another process causes; any other error stops it at
    // once.
    for (int intento = 0; intento < 40; ++intento) {
        if (MoveFileExW(origen.c_str(), destino.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
            error != ERROR_LOCK_VIOLATION) {
            break;
        }
        Sleep(25);
    }
    // After the loop, error holds the last failure. A lock-type error here means every attempt
    // failed, so the user is asked to close the other program; other errors return the system's
    // own text.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
        error == ERROR_LOCK_VIOLATION) {
        return "otro programa lo tiene abierto o no hay permiso para reemplazarlo; "
               "ciérrelo y repita";
    }
    return std::system_category().message(static_cast<int>(error));
}

std::filesystem::path CarpetaPersonalPorDefecto() { return std::filesystem::path(L"C:\\plenix"); }

std::filesystem::path RaizSalidasPorDefecto(const std::filesystem::path&) {
    return std::filesystem::path(L"C:\\Plenix");
}

#else

std::filesystem::path RutaDeTexto(std::string_view texto) {
    return std::filesystem::path(std::string(texto));
}

std::string TextoDeRuta(const std::filesystem::path& ruta) { return ruta.native(); }

std::FILE* AbrirArchivoC(const std::filesystem::path& ruta, const char* modo) {
    return std::fopen(ruta.c_str(), modo);
}

std::vector<std::string> ArgumentosPrograma(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> LeerVariableEntorno(const char* nombre) {
    if (const char* v = std::getenv(nombre)) return std::string(v);
    return std::nullopt;
}

void FijarVariableEntorno(const char* nombre, const char* valor) {
    if (valor) {
        ::setenv(nombre, valor, 1);
    } else {
        ::unsetenv(nombre);
    }
}

std::string ReemplazarArchivo(const std::filesystem::path& origen,
                              const std::filesystem::path& destino) {
    std::error_code ec;
    // std::filesystem::rename replaces an existing destination file, and the error_code overload
    // reports a failure without throwing.
    std::filesystem::rename(origen, destino, ec);
    return ec ? ec.message() : std::string();
}

std::filesystem::path CarpetaPersonalPorDefecto() {
    const char* h = std::getenv("HOME");
    // An unset or empty HOME falls back to the current folder, giving ./plenix.
    return std::filesystem::path(h && *h ? h : ".") / "plenix";
}

std::filesystem::path RaizSalidasPorDefecto(const std::filesystem::path& home) { return home; }

#endif

int32_t DiaDeHoyLocal() {
#ifdef _WIN32
    SYSTEMTIME hoy;
    // GetLocalTime gives the local calendar fields directly, with the month already counted from
    // 1.
    GetLocalTime(&hoy);
    return DiaDeFecha(hoy.wYear, hoy.wMonth, hoy.wDay);
#else
    const std::time_t ahora = std::time(nullptr);
    std::tm partes{};
    // localtime_r fills the caller's own struct rather than a shared one. tm_year counts from 1900
    // and tm_mon from 0, hence the corrections on the next line.
    localtime_r(&ahora, &partes);
    return DiaDeFecha(partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday);
#endif
}

}  // namespace varn
