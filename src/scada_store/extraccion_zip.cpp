#include "scada_store/extraccion_zip.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/archivo_atomico.h"
#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

struct CerrarZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct CerrarEntrada {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

[[noreturn]] void Danado(const fs::path& archivo, const std::string& motivo) {
    throw Excepcion("Archivo ZIP dañado: " + TextoDeRuta(archivo) + ": " + motivo);
}

struct Entrada {
    zip_uint64_t indice;
    std::string nombre;
    zip_uint64_t tam;  // as recorded; the bytes read must match it
};

// Writes one entry to a temporary file beside destino, lets `comprobar`
// examine it, and renames it over destino (through the one output helper:
// a destino that is not a regular file is refused, and a failure leaves it
// as it was).
void EscribirEntrada(zip_t* z, const fs::path& archivoZip, const Entrada& e,
                     const fs::path& destino,
                     const std::function<void(const fs::path&)>& comprobar) {
    std::unique_ptr<zip_file_t, CerrarEntrada> entrada(zip_fopen_index(z, e.indice, 0));
    if (!entrada) Danado(archivoZip, "no se puede leer la entrada " + e.nombre);
    TArchivoAtomico salida(destino);
    std::FILE* f = salida.Abrir();
    std::vector<char> buf(1 << 16);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entrada.get(), buf.data(), buf.size());
        if (n < 0) Danado(archivoZip, "la entrada " + e.nombre + " está dañada");
        if (n == 0) break;
        total += static_cast<zip_uint64_t>(n);
        if (total > e.tam) Danado(archivoZip, "la entrada " + e.nombre + " excede su tamaño");
        if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
            const int numero = errno;
            throw ErrorEntradaSalida("No fue posible escribir el archivo: " + TextoDeRuta(destino) +
                                     " (" + CausaDeErrorSistema(numero) + ")");
        }
    }
    if (total != e.tam) Danado(archivoZip, "la entrada " + e.nombre + " está incompleta");
    salida.Cerrar();
    if (comprobar) comprobar(salida.Temporal());
    salida.Instalar();
}

}  // namespace

bool NombreDeEntradaSeguro(std::string_view nombre) {
    if (nombre.empty() || nombre.front() == '/') return false;
    if (nombre.find('\\') != std::string_view::npos) return false;
    if (nombre.find(':') != std::string_view::npos) return false;
    if (nombre.find('\0') != std::string_view::npos) return false;
    size_t inicio = 0;
    while (inicio <= nombre.size()) {
        size_t fin = nombre.find('/', inicio);
        if (fin == std::string_view::npos) fin = nombre.size();
        const std::string_view parte = nombre.substr(inicio, fin - inicio);
        if (parte == ".." || parte == ".") return false;
        inicio = fin + 1;
    }
    return true;
}

bool ExtraerEntradaZip(const fs::path& archivo, const std::string& entrada, const fs::path& destino,
                       const std::function<void(const fs::path&)>& comprobar) {
    std::error_code ec;
    const auto tam = fs::file_size(archivo, ec);
    if (ec) Danado(archivo, "no se puede leer");
    // libzip reads an empty file as an empty archive; an empty answer is not one.
    if (tam == 0) Danado(archivo, "el archivo está vacío");

    int error = 0;
    std::unique_ptr<zip_t, CerrarZip> z(
        zip_open(TextoDeRuta(archivo).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string motivo = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        Danado(archivo, motivo);
    }
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    if (n < 0 || static_cast<zip_uint64_t>(n) > kMaxEntradasZip) {
        Danado(archivo, "cantidad de entradas inválida");
    }

    // Check every entry before writing anything, and find the wanted one.
    std::optional<Entrada> elegida;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            Danado(archivo, "entrada ilegible");
        }
        std::string nombre = st.name;
        if (!NombreDeEntradaSeguro(nombre)) {
            Danado(archivo, "la entrada " + Citar(nombre) + " quedaría fuera de la carpeta");
        }
        if (nombre == entrada) elegida = Entrada{i, std::move(nombre), st.size};
    }
    if (!elegida) return false;
    if (elegida->tam > kMaxBytesExtraidosZip) {
        Danado(archivo, "la entrada " + entrada + " tiene " + std::to_string(elegida->tam) +
                            " bytes, más que el límite de " +
                            std::to_string(kMaxBytesExtraidosZip) + " bytes extraídos por archivo");
    }
    EscribirEntrada(z.get(), archivo, *elegida, destino, comprobar);
    return true;
}

}  // namespace varn
