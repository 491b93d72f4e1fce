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

struct zip;

namespace varn {

inline constexpr uint64_t kMaxEntradaZip = 1ULL << 30;  // 1 GiB

class TZipLectura {
public:
    // Opens an existing archive; throws Excepcion when it is not a ZIP file.
    explicit TZipLectura(const std::string& archivo);
    ~TZipLectura();
    TZipLectura(const TZipLectura&) = delete;
    TZipLectura& operator=(const TZipLectura&) = delete;

    bool Existe(const std::string& nombre) const;
    // Whole entry; throws Excepcion when absent, too large or unreadable.
    std::string Leer(const std::string& nombre) const;

private:
    std::string archivo_;
    zip* zip_ = nullptr;
};

class TZipEscritura {
public:
    // Creates `archivo`, which must not exist yet.
    explicit TZipEscritura(const std::string& archivo);
    // Discards the archive when Cerrar was not reached.
    ~TZipEscritura();
    TZipEscritura(const TZipEscritura&) = delete;
    TZipEscritura& operator=(const TZipEscritura&) = delete;

    // Adds an entry; the archive keeps `contenido` until Cerrar. Stored
    // entries are not compressed (the ODF "mimetype" entry must be).
    void Agregar(const std::string& nombre, std::string contenido, bool comprimir);
    // Writes the archive to disk; throws Excepcion on failure.
    void Cerrar();

private:
    std::string archivo_;
    zip* zip_ = nullptr;
    // Contents must live until zip_close.
    std::vector<std::unique_ptr<std::string>> contenidos_;
};

}  // namespace varn
