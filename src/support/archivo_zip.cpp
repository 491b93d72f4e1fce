/*
 * Wraps libzip to read and write ZIP archives, on disk or in memory, with zlib used to deflate
 * entry data ahead of time. TZipLectura owns an open archive, checks entry sizes against
 * kMaxEntradaZip before opening entries by name, and hands out TZipFlujo objects for reading in
 * pieces. TZipEscritura keeps the bytes of every added entry in its own containers until Cerrar,
 * where zip_close reads and writes them; an in-memory archive is then read back into a string.
 * TDeflado compresses text step by step into raw deflate and tracks its CRC and size, so
 * AgregarDeflado can store that output without compressing it again. Every message starts with the
 * caller's context string.
 */
#include "support/archivo_zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "support/errores.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Turns the error code set by zip_open into libzip's text for it.
std::string TextoErrorZip(int codigo) {
    zip_error_t error;
    zip_error_init_with_code(&error, codigo);
    std::string texto = zip_error_strerror(&error);
    zip_error_fini(&error);
    return texto;
}
#endif

// Opens the archive at `ruta` with libzip's flags `modo`; nullptr, with
// libzip's reason in `motivo`, when it fails. Windows: libzip reads a narrow
// name in the ANSI code page, so the archive is opened through a source
// made from the wide name (what zip_open does with the narrow one).
zip_t* AbrirZip(const fs::path& ruta, int modo, std::string& motivo) {
#ifdef _WIN32
    zip_error_t error;
    zip_error_init(&error);
    zip_t* z = nullptr;
    // The source covers the whole file: offset 0, length -1.
    if (zip_source_t* fuente = zip_source_win32w_create(ruta.c_str(), 0, -1, &error)) {
        z = zip_open_from_source(fuente, modo, &error);
        if (z == nullptr) zip_source_free(fuente);  // not taken by a failed open
    }
    if (z == nullptr) motivo = zip_error_strerror(&error);
    zip_error_fini(&error);
    return z;
#else
    int codigo = 0;
    zip_t* z = zip_open(ruta.c_str(), modo, &codigo);
    if (z == nullptr) motivo = TextoErrorZip(codigo);
    return z;
#endif
}

}  // namespace

// --- Reading ---

TZipLectura::TZipLectura(const fs::path& archivo, std::string contexto, bool estricto)
    : contexto_(std::move(contexto)) {
    std::string motivo;
    // estricto adds ZIP_CHECKCONS, so libzip checks the archive's consistency on open. Either way
    // the archive is opened read-only.
    zip_ = AbrirZip(archivo, ZIP_RDONLY | (estricto ? ZIP_CHECKCONS : 0), motivo);
    if (zip_ == nullptr) throw Excepcion(contexto_ + motivo);
}

TZipLectura::TZipLectura(zip_t* z, std::string contexto)
    : contexto_(std::move(contexto)), zip_(z) {}

// With freep 0 libzip does not take ownership of bytes, so the caller must keep them alive for as
// long as the returned reader.
TZipLectura TZipLectura::DeMemoria(std::string_view bytes, std::string contexto) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* z = nullptr;
    if (zip_source_t* fuente = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error)) {
        z = zip_open_from_source(fuente, ZIP_RDONLY, &error);
        if (z == nullptr) zip_source_free(fuente);
    }
    if (z == nullptr) {
        // The reason is copied before zip_error_fini releases the error.
        const std::string motivo = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Excepcion(contexto + motivo);
    }
    zip_error_fini(&error);
    return TZipLectura(z, std::move(contexto));
}

// exchange leaves the moved-from object with a null zip_, so its destructor does not discard the
// handle a second time.
TZipLectura::TZipLectura(TZipLectura&& otro) noexcept
    : contexto_(std::move(otro.contexto_)), zip_(std::exchange(otro.zip_, nullptr)) {}

TZipLectura::~TZipLectura() {
    // zip_discard closes the archive without writing anything to it.
    if (zip_ != nullptr) zip_discard(zip_);
}

uint64_t TZipLectura::Cantidad() const {
    // Negative only for a null archive, which an object never holds.
    return static_cast<uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(zip_, 0), 0));
}

std::optional<TEntradaZip> TZipLectura::Entrada(uint64_t indice) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // Returns nullopt for an index out of range, or when libzip cannot report both the name and
    // the size.
    if (zip_stat_index(zip_, indice, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
        return std::nullopt;
    }
    return TEntradaZip{indice, st.name, st.size};
}

bool TZipLectura::Existe(const std::string& nombre) const {
    // zip_name_locate returns -1 when no entry has exactly this name.
    return zip_name_locate(zip_, nombre.c_str(), 0) >= 0;
}

// Opens an entry after checking that it exists and is not too large;
// `tamano` receives its size.
zip_file_t* TZipLectura::AbrirConLimite(const std::string& nombre, uint64_t& tamano) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_, nombre.c_str(), 0, &st) != 0) throw Excepcion(contexto_ + "falta " + nombre);
    // An entry whose size libzip cannot report is refused like an oversized one, so Leer can
    // always size its buffer from st.size.
    if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > kMaxEntradaZip) {
        throw Excepcion(contexto_ + nombre + " es demasiado grande");
    }
    zip_file_t* f = zip_fopen(zip_, nombre.c_str(), 0);
    if (f == nullptr) throw Excepcion(contexto_ + zip_strerror(zip_));
    tamano = st.size;
    return f;
}

std::string TZipLectura::Leer(const std::string& nombre) const {
    uint64_t tamano = 0;
    zip_file_t* f = AbrirConLimite(nombre, tamano);
    std::string contenido(static_cast<size_t>(tamano), '\0');
    zip_uint64_t leidos = 0;
    while (leidos < tamano) {
        const zip_int64_t n = zip_fread(f, contenido.data() + leidos, tamano - leidos);
        // An error or an early end stops the loop; the check below reports it.
        if (n <= 0) break;
        leidos += static_cast<zip_uint64_t>(n);
    }
    // One more read reaches the end of the entry, where libzip checks its CRC.
    char resto = 0;
    // An error is set when fewer bytes than the declared size arrived, or when the extra read
    // returns anything but 0, meaning more data or a failure such as a CRC mismatch. The reason is
    // read before zip_fclose frees f.
    const bool error = leidos != tamano || zip_fread(f, &resto, 1) != 0;
    const std::string motivo = error ? std::string(zip_file_strerror(f)) : std::string();
    zip_fclose(f);
    if (error) throw Excepcion(contexto_ + nombre + " dañado: " + motivo);
    return contenido;
}

std::unique_ptr<TZipFlujo> TZipLectura::AbrirFlujo(const std::string& nombre) const {
    uint64_t tamano = 0;
    zip_file_t* f = AbrirConLimite(nombre, tamano);
    // TZipFlujo takes f and closes it in its destructor. Its description is the context followed
    // by the entry's name.
    return std::unique_ptr<TZipFlujo>(new TZipFlujo(f, contexto_ + nombre));
}

std::unique_ptr<TZipFlujo> TZipLectura::AbrirFlujo(const TEntradaZip& entrada) const {
    // Opens by the entry's index, with no stat before it; a null handle is reported under the
    // entry's name.
    zip_file_t* f = zip_fopen_index(zip_, entrada.indice, 0);
    if (f == nullptr) throw Excepcion(contexto_ + "no se puede leer la entrada " + entrada.nombre);
    return std::unique_ptr<TZipFlujo>(new TZipFlujo(f, contexto_ + entrada.nombre));
}

TZipFlujo::~TZipFlujo() { zip_fclose(f_); }

size_t TZipFlujo::Leer(char* destino, size_t n) {
    // May return fewer than n bytes, and 0 at the end of the entry; a negative result throws.
    const zip_int64_t r = zip_fread(f_, destino, n);
    if (r < 0) throw Excepcion(descripcion_ + " dañado: " + zip_file_strerror(f_));
    return static_cast<size_t>(r);
}

// --- Writing ---

TZipEscritura::TZipEscritura(const fs::path& archivo, std::string contexto)
    : contexto_(std::move(contexto)) {
    std::string motivo;
    // ZIP_EXCL makes the open fail when a file already exists at archivo, so an existing archive
    // is never overwritten or extended.
    zip_ = AbrirZip(archivo, ZIP_CREATE | ZIP_EXCL, motivo);
    if (zip_ == nullptr) throw Excepcion(contexto_ + motivo);
}

TZipEscritura::TZipEscritura(std::string contexto) : contexto_(std::move(contexto)) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source receives the archive; ZIP_TRUNCATE starts it with no entries.
    memoria_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (memoria_ != nullptr) {
        zip_ = zip_open_from_source(memoria_, ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) {
            zip_source_free(memoria_);
            memoria_ = nullptr;
        }
    }
    if (zip_ == nullptr) {
        const std::string motivo = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Excepcion(contexto_ + motivo);
    }
    zip_error_fini(&error);
    zip_source_keep(memoria_);  // its bytes are read back after zip_close
}

TZipEscritura::~TZipEscritura() {
    if (zip_ != nullptr) zip_discard(zip_);
    // Releases the extra reference taken by zip_source_keep. memoria_ is null for an archive on
    // disk.
    if (memoria_ != nullptr) zip_source_free(memoria_);
}

void TZipEscritura::Fallar() const { throw Excepcion(contexto_ + zip_strerror(zip_)); }

void TZipEscritura::Agregar(const std::string& nombre, std::string contenido,
                            TCompresionZip compresion, std::optional<int64_t> hora) {
    // Each content sits behind its own unique_ptr, so its data pointer stays fixed when the vector
    // grows. libzip only reads it when Cerrar calls zip_close.
    contenidos_.push_back(std::make_unique<std::string>(std::move(contenido)));
    const std::string& c = *contenidos_.back();
    zip_source_t* fuente = zip_source_buffer(zip_, c.data(), c.size(), 0);
    if (fuente == nullptr) Fallar();
    const zip_int64_t indice = zip_file_add(zip_, nombre.c_str(), fuente, ZIP_FL_ENC_UTF_8);
    if (indice < 0) {
        // A failed zip_file_add leaves the source with the caller, so it is freed here before
        // Fallar throws.
        zip_source_free(fuente);
        Fallar();
    }
    const auto idx = static_cast<zip_uint64_t>(indice);
    // Ninguna stores the entry; Rapida deflates at level 1, and any other value at level 6.
    const int r = compresion == TCompresionZip::Ninguna
                      ? zip_set_file_compression(zip_, idx, ZIP_CM_STORE, 0)
                      : zip_set_file_compression(zip_, idx, ZIP_CM_DEFLATE,
                                                 compresion == TCompresionZip::Rapida ? 1 : 6);
    if (r != 0) Fallar();
    // hora, when given, is set as the entry's modification time, converted to time_t.
    if (hora && zip_file_set_mtime(zip_, idx, static_cast<time_t>(*hora), 0) != 0) Fallar();
}

namespace {

// A libzip source serving deflated bytes with the sizes and CRC of the text
// they came from, so that libzip stores them without recompressing.
zip_int64_t FuenteDeflada(void* usuario, void* datos, zip_uint64_t largo, zip_source_cmd_t orden) {
    // usuario is the EntradaDeflada owned by deflados_, which stays alive until Cerrar has run
    // zip_close.
    auto* e = static_cast<TZipEscritura::EntradaDeflada*>(usuario);
    switch (orden) {
        case ZIP_SOURCE_OPEN:
            // Resetting the position lets libzip open and read the source more than once.
            e->posicion = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // n becomes 0 once all bytes have been served, which ends the data.
            const size_t n =
                std::min<size_t>(static_cast<size_t>(largo), e->datos.size() - e->posicion);
            std::memcpy(datos, e->datos.data() + e->posicion, n);
            e->posicion += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(datos);
            zip_stat_init(st);
            // Reporting the compressed size, method and CRC tells libzip the bytes are already the
            // deflated form of a text of e->tamano bytes.
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = e->tamano;
            st->comp_size = e->datos.size();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = e->crc;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

}  // namespace

void TZipEscritura::AgregarDeflado(const std::string& nombre, TDeflado& deflado) {
    // The deflated output moves into an EntradaDeflada held by pointer, so the address given to
    // the callback stays valid while deflados_ grows.
    deflados_.push_back(std::make_unique<EntradaDeflada>(std::move(deflado.salida_)));
    zip_source_t* fuente = zip_source_function(zip_, FuenteDeflada, deflados_.back().get());
    if (fuente == nullptr) Fallar();
    const zip_int64_t indice = zip_file_add(zip_, nombre.c_str(), fuente, ZIP_FL_ENC_UTF_8);
    if (indice < 0) {
        zip_source_free(fuente);
        Fallar();
    }
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(indice), ZIP_CM_DEFLATE, 1) != 0) {
        Fallar();
    }
}

std::string TZipEscritura::Cerrar() {
    // On failure the reason is read before zip_discard, and zip_ is set to null so the destructor
    // does not discard it again.
    if (zip_close(zip_) != 0) {
        const std::string motivo = zip_strerror(zip_);
        zip_discard(zip_);
        zip_ = nullptr;
        throw Excepcion(contexto_ + motivo);
    }
    zip_ = nullptr;
    // zip_close has read every source, so the kept contents can be freed.
    contenidos_.clear();
    deflados_.clear();
    // An archive on disk has nothing to return.
    if (memoria_ == nullptr) return {};

    const auto fallo = [&] {
        return Excepcion(contexto_ + zip_error_strerror(zip_source_error(memoria_)));
    };
    if (zip_source_open(memoria_) != 0) throw fallo();
    // The size of the archive in memory is found by seeking to its end.
    zip_source_seek(memoria_, 0, SEEK_END);
    const zip_int64_t tamano = zip_source_tell(memoria_);
    zip_source_seek(memoria_, 0, SEEK_SET);
    std::string bytes(static_cast<size_t>(std::max<zip_int64_t>(tamano, 0)), '\0');
    const zip_int64_t leidos = zip_source_read(memoria_, bytes.data(), bytes.size());
    zip_source_close(memoria_);
    // A short read back of the archive throws.
    if (leidos != tamano) throw fallo();
    return bytes;
}

// --- Streaming deflate ---

struct TDeflado::Estado {
    z_stream z{};
};

TDeflado::TDeflado() : e_(std::make_unique<Estado>()) {
    // Level 1 with windowBits -15 gives raw deflate: a 32 KiB window and no zlib header or
    // trailer, the form a ZIP entry holds; memLevel is 8.
    if (deflateInit2(&e_->z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Excepcion("No se puede iniciar la compresión");
    }
    // crc32 with a null buffer returns the starting CRC value.
    salida_.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
}

TDeflado::~TDeflado() { deflateEnd(&e_->z); }

void TDeflado::Vaciar(size_t minimo) {
    // Compresses only once bloque holds at least minimo bytes, so a caller can append small pieces
    // and call this after each one. Terminar is still needed to flush the rest.
    if (bloque.size() >= minimo) Comprimir(Z_NO_FLUSH);
}

void TDeflado::Terminar() { Comprimir(Z_FINISH); }

void TDeflado::Comprimir(int modo) {
    z_stream& z = e_->z;
    // The CRC and size count the uncompressed bytes, taken before deflate consumes them.
    salida_.crc = static_cast<uint32_t>(
        crc32_z(salida_.crc, reinterpret_cast<const Bytef*>(bloque.data()), bloque.size()));
    salida_.tamano += bloque.size();
    z.next_in = reinterpret_cast<Bytef*>(bloque.data());
    z.avail_in = static_cast<uInt>(bloque.size());
    for (;;) {
        const size_t antes = salida_.datos.size();
        // The output grows by half the input or 64 KiB, whichever is larger; for example, a
        // 1,000,000-byte block grows it by 500,000 bytes per step.
        const size_t hueco = std::max<size_t>(bloque.size() / 2, 1 << 16);
        salida_.datos.resize(antes + hueco);
        z.next_out = reinterpret_cast<Bytef*>(salida_.datos.data() + antes);
        z.avail_out = static_cast<uInt>(hueco);
        const int r = deflate(&z, modo);
        // Shrinks the output back to the bytes deflate actually wrote.
        salida_.datos.resize(antes + hueco - z.avail_out);
        if (r == Z_STREAM_ERROR) throw Excepcion("Error de compresión");
        // With Z_FINISH the loop ends when deflate reports the end of the stream. Otherwise it
        // ends once all input is consumed and deflate left output space unused, meaning it had
        // nothing more to emit.
        if (modo == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    // Emptied for the next fill, as all of it has been counted and consumed.
    bloque.clear();
}

}  // namespace varn
