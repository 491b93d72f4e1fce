/*
 * Support for the fuzz harnesses: a private folder made once per process with mkdtemp (under
 * VARN_FUZZ_TMP, else /dev/shm, else the system temp folder) and removed at exit, where inputs are
 * written as files or zip archives and read back. Every writer goes through CarpetaPrivada, so the
 * folder exists before the first file. Comprobar aborts on a broken property, and Partes splits
 * one input at kMarcaParte.
 */
#include "comun_fuzz.h"

#include <stdlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "support/archivo_atomico.h"
#include "support/archivo_zip.h"

namespace varn::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path Base() {
    if (const char* v = std::getenv("VARN_FUZZ_TMP"); v != nullptr && *v != '\0') return v;
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
    return fs::temp_directory_path();
}

// Null until the first CarpetaPrivada call and never freed, so BorrarCarpeta can still reach it at
// exit.
fs::path* carpeta = nullptr;

void BorrarCarpeta() {
    std::error_code ec;
    if (carpeta != nullptr) fs::remove_all(*carpeta, ec);
}

}  // namespace

const fs::path& CarpetaPrivada() {
    if (carpeta == nullptr) {
        std::string plantilla = (Base() / "varn_fuzz_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable buffer. Without the folder no
        // harness can run, so failure aborts.
        if (mkdtemp(plantilla.data()) == nullptr) {
            std::perror("varn fuzz: mkdtemp");
            std::abort();
        }
        carpeta = new fs::path(plantilla);
        std::atexit(BorrarCarpeta);
    }
    return *carpeta;
}

fs::path EscribirArchivo(const std::string& nombre, std::string_view datos) {
    const fs::path ruta = CarpetaPrivada() / nombre;
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(datos.data(), static_cast<std::streamsize>(datos.size()));
    f.close();
    // Checked after close, so that an error raised while flushing also counts.
    Comprobar(static_cast<bool>(f), "the harness could write its temporary file");
    return ruta;
}

void Comprobar(bool condicion, const char* propiedad) {
    if (condicion) return;
    std::fprintf(stderr, "varn fuzz: property violated: %s\n", propiedad);
    std::abort();
}

// Bitwise, so a NaN equals a NaN with the same bits, while 0.0 and -0.0 differ.
bool MismoReal(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

std::filesystem::path EscribirZip(const std::string& nombre,
                                  const std::vector<std::pair<std::string, std::string>>& entradas,
                                  bool comprimir) {
    const std::filesystem::path ruta = CarpetaPrivada() / nombre;
    TArchivoAtomico salida(ruta);
    TZipEscritura zip(salida.Temporal(), "zip: ");
    for (const auto& [entrada, contenido] : entradas) {
        zip.Agregar(entrada, contenido,
                    comprimir ? TCompresionZip::Rapida : TCompresionZip::Ninguna);
    }
    zip.Cerrar();
    // Installed only after Cerrar, so ruta only ever holds a finished archive.
    salida.Instalar();
    return ruta;
}

std::string LeerArchivo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<std::string_view> Partes(std::string_view texto, size_t maximo) {
    std::vector<std::string_view> partes;
    // At most maximo - 1 cuts, and the last part keeps any further marks: with maximo 3, "a|b|c|d"
    // (| the mark) gives "a", "b", "c|d". A maximo of 0 or 1 gives the whole text.
    while (partes.size() + 1 < maximo) {
        const size_t k = texto.find(kMarcaParte);
        if (k == std::string_view::npos) break;
        partes.push_back(texto.substr(0, k));
        texto.remove_prefix(k + kMarcaParte.size());
    }
    partes.push_back(texto);
    return partes;
}

}  // namespace varn::fuzz
