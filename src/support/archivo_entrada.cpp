/*
 * Reads small input files named by a user whole, refusing anything that is not a regular file or
 * is larger than a byte cap, and turns their bytes into UTF-8. LeerArchivoEntrada checks the
 * opened descriptor (POSIX) or the filesystem status (Windows) before reading, and every failure
 * goes through Fallo so all messages share one form. TextoUtf8 keeps valid UTF-8, drops a leading
 * byte-order mark and otherwise maps each byte as Windows-1252. LeerTextoEntrada chains the two
 * and warns on standard error in that last case. ExigirSalidaDistintaDeEntrada stops an output
 * path that names the same file as an input.
 */
#include "support/archivo_entrada.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

constexpr const char* kCarpeta = "es una carpeta, no un archivo";
constexpr const char* kNoComun =
    "no es un archivo común (es un dispositivo, una tubería o un socket)";

// Builds "No se puede leer <queEs> <ruta>: <causa>". The path goes through TextoVisible, so
// control bytes in a file name are escaped before they reach a terminal.
ErrorEntradaSalida Fallo(const std::filesystem::path& ruta, std::string_view queEs,
                         const std::string& causa) {
    std::string m = "No se puede leer ";
    m += queEs;
    m += ' ';
    m += TextoVisible(TextoDeRuta(ruta));
    m += ": ";
    m += causa;
    return ErrorEntradaSalida(m);
}

// Cause text for an oversized file. The cap is shown in MiB only when it is a whole number of MiB:
// maximo 1048576 gives "1 MiB", and maximo 1000 gives "1000 bytes".
std::string DemasiadoGrande(uintmax_t tamano, uintmax_t maximo) {
    constexpr uintmax_t kMiB = uintmax_t{1} << 20;
    const std::string tope = maximo >= kMiB && maximo % kMiB == 0
                                 ? std::to_string(maximo / kMiB) + " MiB"
                                 : std::to_string(maximo) + " bytes";
    return "mide " + std::to_string(tamano) + " bytes y se aceptan hasta " + tope +
           " (¿es el archivo correcto?)";
}

#ifndef _WIN32

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // Negative when open failed, and then the destructor closes nothing. Because the descriptor is
    // closed in the destructor, every throw below releases it.
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

#endif

}  // namespace

std::string LeerArchivoEntrada(const std::filesystem::path& ruta, std::string_view queEs,
                               uintmax_t maximo) {
    std::string contenido;
#ifndef _WIN32
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below, once fstat has seen what was opened.
    const Descriptor d{::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (d.fd < 0) throw Fallo(ruta, queEs, CausaEnEspanol({errno, std::generic_category()}));
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) {
        throw Fallo(ruta, queEs, CausaEnEspanol({errno, std::generic_category()}));
    }
    // The folder test comes before the regular-file test, so a folder gets its own message and not
    // the generic one.
    if (S_ISDIR(st.st_mode)) throw Fallo(ruta, queEs, kCarpeta);
    if (!S_ISREG(st.st_mode)) {
        // The null device is the usual way to say "no file" (VARN_CONFIG=
        // /dev/null): it is empty and never blocks.
        struct stat nulo {};
        // Only a character device with the same device number as the real /dev/null reads as
        // empty. Any other device, such as /dev/zero, falls through to the refusal.
        if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &nulo) == 0 && S_ISCHR(nulo.st_mode) &&
            nulo.st_rdev == st.st_rdev) {
            return {};
        }
        throw Fallo(ruta, queEs, kNoComun);
    }
    // The size from fstat is checked before any buffer is allocated, so an oversized file is
    // refused without reading a byte of it.
    if (static_cast<uintmax_t>(st.st_size) > maximo) {
        throw Fallo(ruta, queEs, DemasiadoGrande(static_cast<uintmax_t>(st.st_size), maximo));
    }
    // The file may grow while it is read: never more than maximo + 1 bytes.
    contenido.resize(static_cast<size_t>(st.st_size));
    size_t leido = 0;
    for (;;) {
        // When the buffer is full, the loop stops once it already holds more than maximo bytes;
        // otherwise it grows by 4096 bytes, up to maximo + 1. Example with maximo 1000 and a
        // 10-byte file: the buffer starts at 10, grows to 1001 after the first read, and the next
        // read returns 0.
        if (leido == contenido.size()) {
            if (contenido.size() > maximo) break;
            contenido.resize(std::min<uintmax_t>(contenido.size() + 4096, maximo + 1));
        }
        const ssize_t n = ::read(d.fd, contenido.data() + leido, contenido.size() - leido);
        // A read interrupted by a signal is retried, not reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Fallo(ruta, queEs, CausaEnEspanol({errno, std::generic_category()}));
        if (n == 0) break;
        leido += static_cast<size_t>(n);
    }
    // Cuts off the unused tail left by the last growth.
    contenido.resize(leido);
#else
    std::error_code ec;
    const auto estado = std::filesystem::status(ruta, ec);
    if (ec) throw Fallo(ruta, queEs, CausaEnEspanol(ec));
    // status reports a missing file as not_found without setting ec, so that case is turned into
    // the usual "no such file" cause here.
    if (estado.type() == std::filesystem::file_type::not_found) {
        throw Fallo(ruta, queEs,
                    CausaEnEspanol(std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    if (std::filesystem::is_directory(estado)) throw Fallo(ruta, queEs, kCarpeta);
    if (!std::filesystem::is_regular_file(estado)) throw Fallo(ruta, queEs, kNoComun);
    const uintmax_t tamano = std::filesystem::file_size(ruta, ec);
    if (ec) throw Fallo(ruta, queEs, CausaEnEspanol(ec));
    if (tamano > maximo) throw Fallo(ruta, queEs, DemasiadoGrande(tamano, maximo));
    std::ifstream f(ruta, std::ios::binary);
    if (!f) throw Fallo(ruta, queEs, "no se puede abrir (¿lo usa otro programa o falta permiso?)");
    // Reads up to maximo + 1 bytes, so a file that grew after file_size is still caught by the
    // final check. A short read at end of file sets failbit but not badbit, so only bad() counts
    // as an error.
    contenido.resize(static_cast<size_t>(maximo) + 1);
    f.read(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    if (f.bad()) throw Fallo(ruta, queEs, "error de lectura");
    contenido.resize(static_cast<size_t>(f.gcount()));
#endif
    // Shared final check. On POSIX it catches a file that grew past the cap during the read,
    // because the buffer stopped at maximo + 1 bytes.
    if (contenido.size() > maximo)
        throw Fallo(ruta, queEs, DemasiadoGrande(contenido.size(), maximo));
    return contenido;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, 0 when there is
// none (overlong forms, surrogates and code points past U+10FFFF are not
// valid).
size_t SecuenciaUtf8(std::string_view s) {
    // Precondition: s is not empty, since b(0) is read unchecked. EsUtf8 only calls it on a
    // non-empty view.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t n = 0;
    uint32_t cp = 0;
    // Lead bytes 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms,
    // so two-byte sequences need no overlong check later.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Example: F4 90 80 80 builds cp = 0x110000, past U+10FFFF, so it is refused; ED A0 80 builds
    // 0xD800, a surrogate, also refused.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

bool EsUtf8(std::string_view s) {
    while (!s.empty()) {
        const size_t n = SecuenciaUtf8(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

// Code points of Windows-1252's bytes 0x80 to 0x9F (the rest are Latin-1).
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes cp as UTF-8 in at most three bytes. That is enough because every value passed in is a
// byte or an entry of the uint16_t table, so it is below 0x10000.
void AnexarPunto(std::string& t, uint32_t cp) {
    if (cp < 0x80) {
        t.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        t.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        t.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        t.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string TextoUtf8(std::string_view bytes, TCodificacionEntrada* codificacion) {
    TCodificacionEntrada c = TCodificacionEntrada::Utf8;
    constexpr std::string_view kMarca = "\xEF\xBB\xBF";
    // The mark is removed before validation, so it never reaches the output and the rest is judged
    // on its own. A mark followed by invalid bytes still ends as Windows1252.
    if (bytes.starts_with(kMarca)) {
        bytes.remove_prefix(kMarca.size());
        c = TCodificacionEntrada::Utf8ConMarca;
    }
    std::string r;
    if (EsUtf8(bytes)) {
        r.assign(bytes);
    } else {
        c = TCodificacionEntrada::Windows1252;
        // Only a size hint: each byte at 0x80 or above becomes two or three bytes in UTF-8.
        r.reserve(bytes.size() + bytes.size() / 2);
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            // Only bytes 0x80 to 0x9F go through the table; every other byte is its own code
            // point. Example: "a\xF1o" is not UTF-8, because 0xF1 opens a four-byte sequence and
            // 'o' is no continuation byte. So 0xF1 stays code point 0xF1, which AnexarPunto writes
            // as C3 B1.
            AnexarPunto(r, b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b);
        }
    }
    if (codificacion) *codificacion = c;
    return r;
}

std::string LeerTextoEntrada(const std::filesystem::path& ruta, std::string_view queEs,
                             uintmax_t maximo) {
    TCodificacionEntrada c{};
    std::string texto = TextoUtf8(LeerArchivoEntrada(ruta, queEs, maximo), &c);
    if (c == TCodificacionEntrada::Windows1252) {
        // One write of the whole line: lines of other threads do not cut it.
        std::cerr << ("Aviso: " + std::string(queEs) + " " + TextoVisible(TextoDeRuta(ruta)) +
                      " no está en UTF-8; se leyó como Windows-1252 (ANSI)\n")
                  << std::flush;
    }
    return texto;
}

void ExigirSalidaDistintaDeEntrada(const std::filesystem::path& salida, std::string_view queSalida,
                                   const std::filesystem::path& entrada,
                                   std::string_view queEntrada, std::string_view remedio) {
    std::error_code ec;
    // Any error from equivalent, such as an output that does not exist yet, counts as "different",
    // and the function returns without throwing.
    if (!std::filesystem::equivalent(salida, entrada, ec) || ec) return;
    std::string m(queSalida);
    // Capitalizes the first byte to start the sentence: "el archivo de series" becomes "El archivo
    // de series".
    if (!m.empty()) m[0] = Mayuscula(m[0]);
    m += " y ";
    m += queEntrada;
    m += " son el mismo archivo (";
    m += TextoVisible(TextoDeRuta(salida));
    m += ", ";
    m += TextoVisible(TextoDeRuta(entrada));
    m += "): escribir uno destruiría el otro; ";
    m += remedio;
    throw Excepcion(m);
}

}  // namespace varn
