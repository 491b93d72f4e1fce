// ZIP containers of the XML workbook formats (.ods and .xlsx share the same
// packaging): reading named entries into memory and writing a new archive
// from in-memory entries.
//
// Entries are read whole, capped at kMaxEntradaZip bytes so that a damaged
// or hostile archive cannot exhaust memory. Every failure throws Excepcion
// naming the file and the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/errores.h"

struct zip;
struct zip_file;
struct zip_stat;

namespace varn {

inline constexpr uint64_t kMaxEntradaZip = 1ULL << 30;  // 1 GiB

class TArchivoAtomico;
class TDeflado;
class TZipFlujo;

class TZipLectura {
  public:
    // Opens an existing archive; throws Excepcion when it is not a ZIP file.
    explicit TZipLectura(const std::string& archivo);
    ~TZipLectura();
    TZipLectura(const TZipLectura&) = delete;
    TZipLectura& operator=(const TZipLectura&) = delete;

    bool Existe(const std::string& nombre) const;
    // Opens an entry for reading in pieces (TZipFlujo); throws Excepcion when
    // it is absent or larger than kMaxEntradaZip.
    std::unique_ptr<TZipFlujo> AbrirFlujo(const std::string& nombre) const;
    // Whole entry; throws Excepcion when absent, too large or unreadable.
    std::string Leer(const std::string& nombre) const;

  private:
    struct zip_file* AbrirEntrada(const std::string& nombre, struct zip_stat& st) const;
    Excepcion Fallo(const std::string& motivo) const;

    std::string archivo_;
    zip* zip_ = nullptr;
};

// One entry of an open archive, inflated piece by piece.
class TZipFlujo {
  public:
    ~TZipFlujo();
    TZipFlujo(const TZipFlujo&) = delete;
    TZipFlujo& operator=(const TZipFlujo&) = delete;
    // Up to `n` more bytes at `destino`; 0 at the end. Throws Excepcion when
    // the entry is damaged.
    size_t Leer(char* destino, size_t n);

  private:
    friend class TZipLectura;
    TZipFlujo(struct zip_file* f, std::string descripcion)
        : f_(f), descripcion_(std::move(descripcion)) {}
    struct zip_file* f_;
    std::string descripcion_;
};

class TZipEscritura {
  public:
    // Creates the archive in salida's temporary file (which must not exist
    // yet: nothing was written through salida); the caller installs it after
    // Cerrar. Messages name salida's destination.
    explicit TZipEscritura(TArchivoAtomico& salida);
    // Discards the archive when Cerrar was not reached.
    ~TZipEscritura();
    TZipEscritura(const TZipEscritura&) = delete;
    TZipEscritura& operator=(const TZipEscritura&) = delete;

    // Adds an entry; the archive keeps `contenido` until Cerrar. Stored
    // entries are not compressed (the ODF "mimetype" entry must be).
    void Agregar(const std::string& nombre, std::string contenido, bool comprimir);
    // Adds an entry already deflated by TDeflado (raw deflate data, the CRC
    // and size of the original text); libzip copies it as it is.
    void AgregarDeflado(const std::string& nombre, TDeflado& deflado);
    // Writes the archive to disk; throws Excepcion on failure.
    void Cerrar();

    struct EntradaDeflada {
        std::string datos;
        uint64_t tamano = 0;
        uint32_t crc = 0;
        size_t posicion = 0;
    };

  private:
    std::string archivo_;
    zip* zip_ = nullptr;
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
