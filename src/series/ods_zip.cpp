#include "series/ods_zip.h"

#include <zip.h>

#include "support/errores.h"

namespace varn {
namespace {

std::string TextoErrorZip(int codigo) {
    zip_error_t error;
    zip_error_init_with_code(&error, codigo);
    std::string texto = zip_error_strerror(&error);
    zip_error_fini(&error);
    return texto;
}

}  // namespace

TZipLectura::TZipLectura(const std::string& archivo) : archivo_(archivo) {
    int codigo = 0;
    zip_ = zip_open(archivo.c_str(), ZIP_RDONLY, &codigo);
    if (zip_ == nullptr) {
        throw Excepcion("No se puede leer el libro \"" + archivo + "\": " + TextoErrorZip(codigo));
    }
}

TZipLectura::~TZipLectura() {
    if (zip_ != nullptr) zip_discard(zip_);
}

bool TZipLectura::Existe(const std::string& nombre) const {
    return zip_name_locate(zip_, nombre.c_str(), 0) >= 0;
}

std::string TZipLectura::Leer(const std::string& nombre) const {
    const auto fallo = [&](const std::string& motivo) {
        return Excepcion("No se puede leer el libro \"" + archivo_ + "\": " + motivo);
    };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, nombre.c_str(), 0, &st) != 0) throw fallo("falta " + nombre);
    if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > kMaxEntradaZip) {
        throw fallo(nombre + " es demasiado grande");
    }
    zip_file_t* f = zip_fopen(zip_, nombre.c_str(), 0);
    if (f == nullptr) throw fallo(std::string(zip_strerror(zip_)));
    std::string contenido(static_cast<size_t>(st.size), '\0');
    zip_uint64_t leidos = 0;
    while (leidos < st.size) {
        const zip_int64_t n = zip_fread(f, contenido.data() + leidos, st.size - leidos);
        if (n <= 0) break;
        leidos += static_cast<zip_uint64_t>(n);
    }
    const bool error = leidos != st.size;
    std::string motivo = error ? std::string(zip_file_strerror(f)) : std::string();
    zip_fclose(f);
    if (error) throw fallo(nombre + " dañado: " + motivo);
    return contenido;
}

TZipEscritura::TZipEscritura(const std::string& archivo) : archivo_(archivo) {
    int codigo = 0;
    zip_ = zip_open(archivo.c_str(), ZIP_CREATE | ZIP_EXCL, &codigo);
    if (zip_ == nullptr) {
        throw Excepcion("No se puede escribir el libro \"" + archivo + "\": " +
                        TextoErrorZip(codigo));
    }
}

TZipEscritura::~TZipEscritura() {
    if (zip_ != nullptr) zip_discard(zip_);
}

void TZipEscritura::Agregar(const std::string& nombre, std::string contenido, bool comprimir) {
    contenidos_.push_back(std::make_unique<std::string>(std::move(contenido)));
    const std::string& c = *contenidos_.back();
    zip_source_t* fuente = zip_source_buffer(zip_, c.data(), c.size(), 0);
    if (fuente == nullptr) {
        throw Excepcion("No se puede escribir el libro \"" + archivo_ + "\": " + zip_strerror(zip_));
    }
    const zip_int64_t indice = zip_file_add(zip_, nombre.c_str(), fuente, ZIP_FL_ENC_UTF_8);
    if (indice < 0) {
        zip_source_free(fuente);
        throw Excepcion("No se puede escribir el libro \"" + archivo_ + "\": " + zip_strerror(zip_));
    }
    // Level 1 deflate: these XML texts shrink almost as much as with the
    // default level, several times faster.
    const auto idx = static_cast<zip_uint64_t>(indice);
    const int r = comprimir ? zip_set_file_compression(zip_, idx, ZIP_CM_DEFLATE, 1)
                            : zip_set_file_compression(zip_, idx, ZIP_CM_STORE, 0);
    if (r != 0) {
        throw Excepcion("No se puede escribir el libro \"" + archivo_ + "\": " + zip_strerror(zip_));
    }
}

void TZipEscritura::Cerrar() {
    if (zip_close(zip_) != 0) {
        const std::string motivo = zip_strerror(zip_);
        zip_discard(zip_);
        zip_ = nullptr;
        throw Excepcion("No se puede escribir el libro \"" + archivo_ + "\": " + motivo);
    }
    zip_ = nullptr;
    contenidos_.clear();
}

}  // namespace varn
