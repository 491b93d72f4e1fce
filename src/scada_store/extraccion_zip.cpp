/*
 * Extracts one named entry of a ZIP archive, but only after the whole archive has been checked.
 * ExtraerEntradaZip refuses an empty or unreadable file and opens the archive strictly. It then
 * vets every entry name, picks the entry with the wanted name and checks it against the size cap.
 * EscribirEntrada then streams the entry into a TArchivoAtomico and matches the byte count to the
 * recorded size. It runs the caller's check on the closed temporary file before installing it.
 * Every refusal goes through Danado, so each message carries the Contexto prefix.
 */
#include "scada_store/extraccion_zip.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/archivo_atomico.h"
#include "support/archivo_zip.h"
#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

std::string Contexto(const fs::path& archivo) {
    return "Archivo ZIP dañado: " + TextoDeRuta(archivo) + ": ";
}

[[noreturn]] void Danado(const fs::path& archivo, const std::string& motivo) {
    throw Excepcion(Contexto(archivo) + motivo);
}

// Writes one entry to a temporary file beside destino, lets `comprobar`
// examine it, and renames it over destino (through the one output helper:
// a destino that is not a regular file is refused, and a failure leaves it
// as it was).
void EscribirEntrada(const TZipLectura& zip, const fs::path& archivoZip, const TEntradaZip& e,
                     const fs::path& destino,
                     const std::function<void(const fs::path&)>& comprobar) {
    const auto entrada = zip.AbrirFlujo(e);
    TArchivoAtomico salida(destino);
    std::FILE* f = salida.Abrir();
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    for (;;) {
        size_t n = 0;
        try {
            n = entrada->Leer(buf.data(), buf.size());
        } catch (const Excepcion&) {
            // A failed read of the stream is reported as damage to the archive, not as a write
            // error on destino.
            Danado(archivoZip, "la entrada " + e.nombre + " está dañada");
        }
        if (n == 0) break;
        total += n;
        // Checked per chunk, so an overlong stream stops early: with tamano 100 and two 64-byte
        // chunks, the total reaches 128 and the second chunk is never written.
        if (total > e.tamano) Danado(archivoZip, "la entrada " + e.nombre + " excede su tamaño");
        if (std::fwrite(buf.data(), 1, n, f) != n) {
            // errno is captured at once, before building the message can change it.
            const int numero = errno;
            throw ErrorEntradaSalida("No fue posible escribir el archivo: " + TextoDeRuta(destino) +
                                     " (" + CausaDeErrorSistema(numero) + ")");
        }
    }
    if (total != e.tamano) Danado(archivoZip, "la entrada " + e.nombre + " está incompleta");
    salida.Cerrar();
    // A throw from comprobar skips Instalar, so destino is not replaced.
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
    // The `<=` also checks the part after the last '/'. For "a/../b" the parts are "a", ".." and
    // "b", so the name is refused at "..". The final step sets inicio to size + 1, which ends the
    // loop.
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

    const TZipLectura zip(archivo, Contexto(archivo), /*estricto=*/true);
    const uint64_t n = zip.Cantidad();
    if (n > kMaxEntradasZip) Danado(archivo, "cantidad de entradas inválida");

    // Check every entry before writing anything, and find the wanted one.
    std::optional<TEntradaZip> elegida;
    // The loop goes on after a match so later entries are still vetted, and a later duplicate name
    // replaces elegida.
    for (uint64_t i = 0; i < n; ++i) {
        std::optional<TEntradaZip> e = zip.Entrada(i);
        if (!e) Danado(archivo, "entrada ilegible");
        if (!NombreDeEntradaSeguro(e->nombre)) {
            Danado(archivo, "la entrada " + Citar(e->nombre) + " quedaría fuera de la carpeta");
        }
        if (e->nombre == entrada) elegida = std::move(e);
    }
    // Returning here writes nothing at all.
    if (!elegida) return false;
    if (elegida->tamano > kMaxBytesExtraidosZip) {
        Danado(archivo, "la entrada " + entrada + " tiene " + std::to_string(elegida->tamano) +
                            " bytes, más que el límite de " +
                            std::to_string(kMaxBytesExtraidosZip) + " bytes extraídos por archivo");
    }
    EscribirEntrada(zip, archivo, *elegida, destino, comprobar);
    return true;
}

}  // namespace varn
