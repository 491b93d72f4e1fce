// ZIP archives, the one place that calls libzip: reading the entries of an
// archive on disk or in memory, and writing a new archive to a file or to
// memory. The store's daily archives, the .ods and .xlsx workbooks (both are
// ZIP packages), the simulator's answers and the tests' fixtures all go
// through these classes.
//
// Every failure throws Excepcion whose text is the archive's context, given
// by its owner ("No se puede leer el libro \"a.ods\": "), followed by the
// reason: libzip's own text, or one named below. Entry names are given as
// they are stored; a caller that turns them into paths checks them first
// (extraccion_zip.h).
//
// Archives on disk are opened through the name's native form: on Windows
// libzip would read a narrow name in the ANSI code page, so a folder named
// "año" would not open; there the wide name is used.
// An object serves one thread; distinct objects are independent.
//
//   TZipLectura zip(ruta, "No se puede leer el libro \"a.ods\": ");
//   const std::string contenido = zip.Leer("content.xml");
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;
struct zip_source;

namespace varn {

// Most bytes Leer and AbrirFlujo (by name) accept in one entry, so that a
// damaged or hostile archive cannot exhaust memory.
inline constexpr uint64_t kMaxEntradaZip = 1ULL << 30;  // 1 GiB

class TDeflado;
class TZipFlujo;

// One entry of an archive as its central directory records it.
struct TEntradaZip {
    uint64_t indice = 0;
    std::string nombre;   // the stored bytes, unchecked
    uint64_t tamano = 0;  // size once inflated, as recorded
};

class TZipLectura {
  public:
    // Opens the archive at `archivo` for reading; `estricto` adds libzip's
    // consistency checks of the whole archive. Throws Excepcion (contexto
    // and libzip's reason) when it cannot be read or is not a ZIP archive.
    TZipLectura(const std::filesystem::path& archivo, std::string contexto, bool estricto = false);
    // The archive held in `bytes`, which must outlive the object. Throws as
    // the constructor does.
    static TZipLectura DeMemoria(std::string_view bytes, std::string contexto);
    ~TZipLectura();
    TZipLectura(TZipLectura&& otro) noexcept;
    TZipLectura(const TZipLectura&) = delete;
    TZipLectura& operator=(const TZipLectura&) = delete;
    TZipLectura& operator=(TZipLectura&&) = delete;

    // Number of entries.
    uint64_t Cantidad() const;
    // The entry at `indice` (below Cantidad()); nullopt when libzip cannot
    // give its name and size.
    std::optional<TEntradaZip> Entrada(uint64_t indice) const;
    // True when an entry has exactly this name.
    bool Existe(const std::string& nombre) const;
    // The whole entry named `nombre`. Throws Excepcion with the reason
    // "falta <nombre>", "<nombre> es demasiado grande" (over kMaxEntradaZip),
    // libzip's reason when it cannot be opened, or "<nombre> dañado: <why>".
    std::string Leer(const std::string& nombre) const;
    // The entry named `nombre`, to read in pieces; throws as Leer does when
    // it cannot be opened.
    std::unique_ptr<TZipFlujo> AbrirFlujo(const std::string& nombre) const;
    // The entry given by Entrada, to read in pieces, whatever its size.
    // Throws Excepcion with the reason "no se puede leer la entrada <nombre>".
    std::unique_ptr<TZipFlujo> AbrirFlujo(const TEntradaZip& entrada) const;

  private:
    TZipLectura(struct zip* z, std::string contexto);
    struct zip_file* AbrirConLimite(const std::string& nombre, uint64_t& tamano) const;

    std::string contexto_;
    struct zip* zip_ = nullptr;
};

// One entry of an open archive, inflated piece by piece. It must not outlive
// its archive.
class TZipFlujo {
  public:
    ~TZipFlujo();
    TZipFlujo(const TZipFlujo&) = delete;
    TZipFlujo& operator=(const TZipFlujo&) = delete;
    // Up to `n` more bytes at `destino`; 0 at the end. Throws Excepcion
    // (context, then "<nombre> dañado: <why>") when the entry is damaged.
    size_t Leer(char* destino, size_t n);

  private:
    friend class TZipLectura;
    TZipFlujo(struct zip_file* f, std::string descripcion)
        : f_(f), descripcion_(std::move(descripcion)) {}
    struct zip_file* f_;
    std::string descripcion_;  // context and entry name
};

// How an entry is stored by TZipEscritura::Agregar.
enum class TCompresionZip {
    Ninguna,  // stored as it is
    Rapida,   // deflate, level 1: XML texts shrink almost as much as with the
              // default level, several times faster
    Normal,   // deflate, level 6 (zlib's default)
};

class TZipEscritura {
  public:
    // A new archive at `archivo`, which must not exist yet; it is written
    // there by Cerrar. Throws Excepcion (contexto and libzip's reason) when
    // it cannot be created.
    TZipEscritura(const std::filesystem::path& archivo, std::string contexto);
    // A new archive in memory; Cerrar returns its bytes.
    explicit TZipEscritura(std::string contexto);
    // Discards the archive when Cerrar was not reached.
    ~TZipEscritura();
    TZipEscritura(const TZipEscritura&) = delete;
    TZipEscritura& operator=(const TZipEscritura&) = delete;

    // Adds an entry named `nombre` (UTF-8), kept until Cerrar. `hora` is its
    // modification time in seconds since 1970-01-01 UTC; now when not given.
    // Throws Excepcion with libzip's reason (an entry of the same name
    // included).
    void Agregar(const std::string& nombre, std::string contenido, TCompresionZip compresion,
                 std::optional<int64_t> hora = std::nullopt);
    // Adds an entry already deflated by TDeflado (raw deflate data, the CRC
    // and size of the original text); libzip copies it as it is.
    void AgregarDeflado(const std::string& nombre, TDeflado& deflado);
    // Writes the archive; returns its bytes when it was made in memory, an
    // empty text otherwise. Throws Excepcion with libzip's reason.
    std::string Cerrar();

    struct EntradaDeflada {
        std::string datos;
        uint64_t tamano = 0;
        uint32_t crc = 0;
        size_t posicion = 0;
    };

  private:
    [[noreturn]] void Fallar() const;

    std::string contexto_;
    struct zip* zip_ = nullptr;
    struct zip_source* memoria_ = nullptr;  // the buffer of an archive in memory
    // Contents must live until zip_close.
    std::vector<std::unique_ptr<std::string>> contenidos_;
    std::vector<std::unique_ptr<EntradaDeflada>> deflados_;
};

// Streaming raw deflate (level 1) of a text given in pieces, so that a large
// XML part never has to exist whole in memory: append pieces to `bloque`
// and call Vaciar when it has grown; Terminar ends the stream.
class TDeflado {
  public:
    TDeflado();
    ~TDeflado();
    TDeflado(const TDeflado&) = delete;
    TDeflado& operator=(const TDeflado&) = delete;

    std::string bloque;  // text waiting to be compressed
    // Compresses `bloque` when it holds at least `minimo` bytes, and empties it.
    void Vaciar(size_t minimo = 1 << 20);
    void Terminar();

  private:
    friend class TZipEscritura;
    void Comprimir(int modo);
    struct Estado;
    std::unique_ptr<Estado> e_;
    TZipEscritura::EntradaDeflada salida_;
};

}  // namespace varn
