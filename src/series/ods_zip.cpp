/*
 * Wraps libzip for workbook archives. TZipLectura opens an existing archive read-only and reads
 * entries whole (Leer) or in pieces through TZipFlujo; both paths pass through AbrirEntrada, which
 * checks that the entry exists and respects kMaxEntradaZip. TZipEscritura builds a new archive in
 * the temporary file of a TArchivoAtomico. Agregar adds entries held in memory, and AgregarDeflado
 * adds entries already compressed by TDeflado, which libzip pulls through the FuenteDeflada
 * callback. Every buffer stays owned by contenidos_ or deflados_ until Cerrar, because libzip only
 * reads them when zip_close writes the archive.
 */
#include "series/ods_zip.h"

#include <zip.h>
#include <zlib.h>

#include <cstring>

#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

// zip_open reports failure only as an integer code. The zip_error_t built from it is finalised
// only after its text has been copied into the returned string.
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
    // On failure zip_ stays null and codigo carries the libzip code quoted in the message.
    zip_ = zip_open(archivo.c_str(), ZIP_RDONLY, &codigo);
    if (zip_ == nullptr) {
        throw Excepcion("No se puede leer el libro \"" + archivo + "\": " + TextoErrorZip(codigo));
    }
}

TZipLectura::~TZipLectura() {
    // zip_discard releases the handle without writing, which is all a read-only archive needs.
    if (zip_ != nullptr) zip_discard(zip_);
}

bool TZipLectura::Existe(const std::string& nombre) const {
    // zip_name_locate gives -1 for an absent name; flags 0 ask for an exact, case-sensitive match.
    return zip_name_locate(zip_, nombre.c_str(), 0) >= 0;
}

// Opens an entry after checking that it exists and is not too large; st
// receives its size. Throws Excepcion naming the book otherwise.
struct zip_file* TZipLectura::AbrirEntrada(const std::string& nombre, zip_stat_t& st) const {
    zip_stat_init(&st);
    if (zip_stat(zip_, nombre.c_str(), 0, &st) != 0) throw Fallo("falta " + nombre);
    // An entry whose size libzip cannot report is refused like one over the cap, so Leer can size
    // its buffer from st.size before reading.
    if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > kMaxEntradaZip) {
        throw Fallo(nombre + " es demasiado grande");
    }
    zip_file_t* f = zip_fopen(zip_, nombre.c_str(), 0);
    if (f == nullptr) throw Fallo(std::string(zip_strerror(zip_)));
    return f;
}

Excepcion TZipLectura::Fallo(const std::string& motivo) const {
    return Excepcion("No se puede leer el libro \"" + archivo_ + "\": " + motivo);
}

std::string TZipLectura::Leer(const std::string& nombre) const {
    zip_stat_t st;
    zip_file_t* f = AbrirEntrada(nombre, st);
    // The buffer is allocated once, at most 1 GiB, and zip_fread fills it in place.
    std::string contenido(static_cast<size_t>(st.size), '\0');
    zip_uint64_t leidos = 0;
    while (leidos < st.size) {
        const zip_int64_t n = zip_fread(f, contenido.data() + leidos, st.size - leidos);
        // A zero or negative read ends the loop; a short entry is then caught by comparing leidos
        // with st.size.
        if (n <= 0) break;
        leidos += static_cast<zip_uint64_t>(n);
    }
    const bool error = leidos != st.size;
    // The message belongs to f, so it is taken before zip_fclose releases it.
    std::string motivo = error ? std::string(zip_file_strerror(f)) : std::string();
    zip_fclose(f);
    if (error) throw Fallo(nombre + " dañado: " + motivo);
    return contenido;
}

std::unique_ptr<TZipFlujo> TZipLectura::AbrirFlujo(const std::string& nombre) const {
    zip_stat_t st;
    zip_file_t* f = AbrirEntrada(nombre, st);
    // The TZipFlujo takes f and closes it in its destructor; its description quotes the book and
    // names the entry for later errors.
    return std::unique_ptr<TZipFlujo>(new TZipFlujo(f, "\"" + archivo_ + "\": " + nombre));
}

TZipFlujo::~TZipFlujo() { zip_fclose(f_); }

size_t TZipFlujo::Leer(char* destino, size_t n) {
    // 0 means the entry has ended; only a negative result is damage.
    const zip_int64_t r = zip_fread(f_, destino, n);
    if (r < 0) {
        throw Excepcion("No se puede leer el libro " + descripcion_ +
                        " dañado: " + zip_file_strerror(f_));
    }
    return static_cast<size_t>(r);
}

TZipEscritura::TZipEscritura(TArchivoAtomico& salida) : archivo_(TextoDeRuta(salida.Destino())) {
    int codigo = 0;
    // ZIP_EXCL makes zip_open fail if the temporary file already exists, so nothing there is
    // overwritten.
    zip_ = zip_open(TextoDeRuta(salida.Temporal()).c_str(), ZIP_CREATE | ZIP_EXCL, &codigo);
    if (zip_ == nullptr) {
        throw Excepcion("No se puede escribir el libro \"" + archivo_ +
                        "\": " + TextoErrorZip(codigo));
    }
}

TZipEscritura::~TZipEscritura() {
    if (zip_ != nullptr) zip_discard(zip_);
}

void TZipEscritura::Agregar(const std::string& nombre, std::string contenido, bool comprimir) {
    // Each content gets its own heap string so its data pointer stays put when contenidos_ grows;
    // the buffer source (freep 0) keeps only that pointer.
    contenidos_.push_back(std::make_unique<std::string>(std::move(contenido)));
    const std::string& c = *contenidos_.back();
    zip_source_t* fuente = zip_source_buffer(zip_, c.data(), c.size(), 0);
    if (fuente == nullptr) {
        throw Excepcion("No se puede escribir el libro \"" + archivo_ +
                        "\": " + zip_strerror(zip_));
    }
    const zip_int64_t indice = zip_file_add(zip_, nombre.c_str(), fuente, ZIP_FL_ENC_UTF_8);
    if (indice < 0) {
        // A source that zip_file_add refused still belongs to the caller and must be freed; once
        // added, the archive owns it.
        zip_source_free(fuente);
        throw Excepcion("No se puede escribir el libro \"" + archivo_ +
                        "\": " + zip_strerror(zip_));
    }
    // Level 1 deflate: these XML texts shrink almost as much as with the
    // default level, several times faster.
    const auto idx = static_cast<zip_uint64_t>(indice);
    const int r = comprimir ? zip_set_file_compression(zip_, idx, ZIP_CM_DEFLATE, 1)
                            : zip_set_file_compression(zip_, idx, ZIP_CM_STORE, 0);
    if (r != 0) {
        throw Excepcion("No se puede escribir el libro \"" + archivo_ +
                        "\": " + zip_strerror(zip_));
    }
}

namespace {

// A libzip source serving deflated bytes with the sizes and CRC of the text
// they came from, so that libzip stores them without recompressing.
zip_int64_t FuenteDeflada(void* usuario, void* datos, zip_uint64_t largo, zip_source_cmd_t orden) {
    // usuario is the EntradaDeflada that AgregarDeflado keeps in deflados_, alive until Cerrar.
    auto* e = static_cast<TZipEscritura::EntradaDeflada*>(usuario);
    switch (orden) {
        case ZIP_SOURCE_OPEN:
            // OPEN rewinds, so libzip may read the data again from the start.
            e->posicion = 0;
            return 0;
        case ZIP_SOURCE_READ: {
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
            // Declaring the method, compressed size and CRC is what lets libzip take the bytes as
            // already deflated.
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
    // The deflated output is moved out as it stands, so Terminar must come first for the stream to
    // be complete.
    deflados_.push_back(std::make_unique<EntradaDeflada>(std::move(deflado.salida_)));
    zip_source_t* fuente = zip_source_function(zip_, FuenteDeflada, deflados_.back().get());
    const auto fallo = [&] {
        return Excepcion("No se puede escribir el libro \"" + archivo_ +
                         "\": " + zip_strerror(zip_));
    };
    if (fuente == nullptr) throw fallo();
    const zip_int64_t indice = zip_file_add(zip_, nombre.c_str(), fuente, ZIP_FL_ENC_UTF_8);
    if (indice < 0) {
        zip_source_free(fuente);
        throw fallo();
    }
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(indice), ZIP_CM_DEFLATE, 1) != 0) {
        throw fallo();
    }
}

struct TDeflado::Estado {
    z_stream z{};
};

TDeflado::TDeflado() : e_(std::make_unique<Estado>()) {
    // windowBits -15 selects raw deflate, with no zlib header or trailer, as ZIP entries store it;
    // 8 is zlib's default memory level.
    if (deflateInit2(&e_->z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Excepcion("No se puede iniciar la compresión");
    }
    // crc32 with a null buffer yields the starting CRC value.
    salida_.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
}

TDeflado::~TDeflado() { deflateEnd(&e_->z); }

void TDeflado::Vaciar(size_t minimo) {
    // Below minimo the text keeps accumulating; Vaciar(0) always compresses.
    if (bloque.size() >= minimo) Comprimir(Z_NO_FLUSH);
}

void TDeflado::Terminar() { Comprimir(Z_FINISH); }

void TDeflado::Comprimir(int modo) {
    z_stream& z = e_->z;
    // The CRC and size are of the uncompressed text, as the ZIP directory records them.
    salida_.crc = static_cast<uint32_t>(
        crc32_z(salida_.crc, reinterpret_cast<const Bytef*>(bloque.data()), bloque.size()));
    salida_.tamano += bloque.size();
    z.next_in = reinterpret_cast<Bytef*>(bloque.data());
    z.avail_in = static_cast<uInt>(bloque.size());
    for (;;) {
        const size_t antes = salida_.datos.size();
        // Room grows by half the input or 64 KiB, whichever is larger: a 1 MiB bloque adds 512 KiB
        // per pass, a 10 KiB one adds 64 KiB.
        const size_t hueco = std::max<size_t>(bloque.size() / 2, 1 << 16);
        salida_.datos.resize(antes + hueco);
        z.next_out = reinterpret_cast<Bytef*>(salida_.datos.data() + antes);
        z.avail_out = static_cast<uInt>(hueco);
        const int r = deflate(&z, modo);
        // Trims datos back to the bytes deflate really wrote.
        salida_.datos.resize(antes + hueco - z.avail_out);
        if (r == Z_STREAM_ERROR) throw Excepcion("Error de compresión");
        // With Z_FINISH the loop runs until Z_STREAM_END. Otherwise it stops once all input is
        // consumed and deflate left output room, meaning it holds nothing more to emit now.
        if (modo == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    bloque.clear();
}

void TZipEscritura::Cerrar() {
    // zip_close writes the archive. On failure the handle stays open, so it is discarded and
    // nulled; on success zip_close has freed it, so it is nulled as well, and the destructor does
    // nothing either way.
    if (zip_close(zip_) != 0) {
        const std::string motivo = zip_strerror(zip_);
        zip_discard(zip_);
        zip_ = nullptr;
        throw Excepcion("No se puede escribir el libro \"" + archivo_ + "\": " + motivo);
    }
    zip_ = nullptr;
    // The buffers may go only now that zip_close has read them.
    contenidos_.clear();
    deflados_.clear();
}

}  // namespace varn
