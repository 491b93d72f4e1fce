/*
 * Builds and parses Compound File Binary containers. ContenedorCfb sizes one zeroed buffer and
 * fills in the header, the stream sectors, one directory sector, the FAT and the DIFAT. It repeats
 * the sector counts until they settle, because FAT and DIFAT sectors must be mapped by the FAT
 * too. LectorCfb reads the header, gathers the FAT through the header slots and the DIFAT chain,
 * and loads the directory chain. Its Flujo method then follows a named stream's chain through the
 * FAT or the mini FAT, with every sector number bounds-checked and every chain walk capped by a
 * step count.
 */
#include "workbook/xls_cfb.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/bytes_le.h"
#include "support/errores.h"
#include "support/texto_ascii.h"

namespace varn {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kFinCadena = 0xFFFFFFFE;    // ENDOFCHAIN
constexpr uint32_t kLibre = 0xFFFFFFFF;        // FREESECT / NOSTREAM
constexpr uint32_t kSectorFat = 0xFFFFFFFD;    // FATSECT
constexpr uint32_t kSectorDifat = 0xFFFFFFFC;  // DIFSECT
constexpr uint32_t kEntradasPorSector = kSector / 4;
constexpr uint32_t kDifatEnCabecera = 109;

using le::EscribirU16;
using le::EscribirU32;

// Ceiling of a/b for b > 0; for example, Techo(4097, 512) = 9.
uint32_t Techo(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// Writes one 128-byte entry: the name as 16-bit units (at most 31), its byte length counting the
// terminator, the type, the colour, no siblings, the child, the start sector and the size. It
// relies on b being zeroed for the terminator and all untouched fields.
void EntradaDirectorio(std::string& b, size_t pos, std::string_view nombre, uint8_t tipo,
                       uint32_t hijo, uint32_t inicio, uint32_t tamano) {
    for (size_t i = 0; i < nombre.size() && i < 31; ++i)
        EscribirU16(b, pos + 2 * i, static_cast<uint8_t>(nombre[i]));
    EscribirU16(b, pos + 64, static_cast<uint16_t>(nombre.empty() ? 0 : (nombre.size() + 1) * 2));
    b[pos + 66] = static_cast<char>(tipo);
    b[pos + 67] = static_cast<char>(tipo == 0 ? 0 : 1);  // black
    EscribirU32(b, pos + 68, kLibre);
    EscribirU32(b, pos + 72, kLibre);
    EscribirU32(b, pos + 76, hijo);
    EscribirU32(b, pos + 116, inicio);
    EscribirU32(b, pos + 120, tamano);
}

}  // namespace

std::string ContenedorCfb(std::string_view nombre, std::string_view flujo) {
    // At least 4096 bytes, so the stream is not below the mini-stream cutoff written at offset 56.
    // The padding is the zeros b starts with.
    const uint32_t tamano = std::max<uint32_t>(static_cast<uint32_t>(flujo.size()), 4096);
    const uint32_t nDatos = Techo(tamano, kSector);
    const uint32_t nDirectorio = 1;
    uint32_t nFat = 1, nDifat = 0;
    // The FAT must map its own sectors and the DIFAT's, so the counts are recomputed until stable.
    // For a 1 MiB stream, 2048 + 1 + 1 entries need 17 FAT sectors; 2048 + 1 + 17 still need 17,
    // so the loop stops with no DIFAT.
    for (;;) {
        const uint32_t fat = Techo(nDatos + nDirectorio + nFat + nDifat, kEntradasPorSector);
        const uint32_t difat =
            fat <= kDifatEnCabecera ? 0 : Techo(fat - kDifatEnCabecera, kEntradasPorSector - 1);
        if (fat == nFat && difat == nDifat) break;
        nFat = fat;
        nDifat = difat;
    }
    const uint32_t sectorDirectorio = nDatos;
    const uint32_t primerFat = nDatos + nDirectorio;
    const uint32_t primerDifat = primerFat + nFat;
    const uint32_t total = primerDifat + nDifat;

    // The header takes the first 512 bytes, so sector s starts at 512 * (1 + s).
    std::string b(static_cast<size_t>(kSector) * (1 + total), '\0');
    // Header.
    const unsigned char firma[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(firma[i]);
    // Minor version 0x3E, major version 3, byte order 0xFFFE, then 512-byte sectors (shift 9) and
    // 64-byte mini sectors (shift 6).
    EscribirU16(b, 24, 0x003E);
    EscribirU16(b, 26, 0x0003);
    EscribirU16(b, 28, 0xFFFE);
    EscribirU16(b, 30, 9);
    EscribirU16(b, 32, 6);
    EscribirU32(b, 44, nFat);
    EscribirU32(b, 48, sectorDirectorio);
    EscribirU32(b, 56, 4096);
    // No mini FAT, since the stream never goes into the mini stream.
    EscribirU32(b, 60, kFinCadena);
    EscribirU32(b, 68, nDifat > 0 ? primerDifat : kFinCadena);
    EscribirU32(b, 72, nDifat);
    // The header lists the first 109 FAT sectors; the remaining slots are marked free.
    for (uint32_t i = 0; i < kDifatEnCabecera; ++i) {
        EscribirU32(b, 76 + 4 * i, i < nFat ? primerFat + i : kLibre);
    }
    const auto sector = [&](uint32_t s) { return static_cast<size_t>(kSector) * (1 + s); };
    // Stream.
    b.replace(sector(0), flujo.size(), flujo);
    // Directory: root storage, the stream, two unused entries.
    const size_t d = sector(sectorDirectorio);
    // The root's child is entry 1, the stream. The root has no mini stream, so its start is
    // end-of-chain and its size is 0.
    EntradaDirectorio(b, d, "Root Entry", 5, 1, kFinCadena, 0);
    EntradaDirectorio(b, d + 128, nombre, 2, kLibre, 0, tamano);
    EntradaDirectorio(b, d + 256, "", 0, kLibre, 0, 0);
    EntradaDirectorio(b, d + 384, "", 0, kLibre, 0, 0);
    // FAT.
    std::vector<uint32_t> fat(static_cast<size_t>(nFat) * kEntradasPorSector, kLibre);
    // The data sectors chain one after another, and the last one ends the chain.
    for (uint32_t s = 0; s < nDatos; ++s) fat[s] = s + 1 < nDatos ? s + 1 : kFinCadena;
    fat[sectorDirectorio] = kFinCadena;
    for (uint32_t i = 0; i < nFat; ++i) fat[primerFat + i] = kSectorFat;
    for (uint32_t i = 0; i < nDifat; ++i) fat[primerDifat + i] = kSectorDifat;
    // Writes every FAT entry, including the free ones that fill the last FAT sector.
    for (size_t i = 0; i < fat.size(); ++i) EscribirU32(b, sector(primerFat) + 4 * i, fat[i]);
    // DIFAT sectors: the FAT sectors beyond the header's 109, chained.
    for (uint32_t k = 0; k < nDifat; ++k) {
        const size_t base = sector(primerDifat + k);
        for (uint32_t i = 0; i < kEntradasPorSector - 1; ++i) {
            // n is the FAT sector's ordinal: DIFAT sector k covers ordinals 109 + 127k through 109
            // + 127k + 126.
            const uint32_t n = kDifatEnCabecera + k * (kEntradasPorSector - 1) + i;
            EscribirU32(b, base + 4 * i, n < nFat ? primerFat + n : kLibre);
        }
        EscribirU32(b, base + 4 * (kEntradasPorSector - 1),
                    k + 1 < nDifat ? primerDifat + k + 1 : kFinCadena);
    }
    return b;
}

}  // namespace varn

namespace varn {
namespace {

using le::LeerU16;
using le::LeerU32;

// Does all header and FAT parsing in the constructor. It keeps a view of the caller's bytes, which
// must outlive it.
class LectorCfb {
  public:
    explicit LectorCfb(std::string_view b) : b_(b) {
        static const unsigned char firma[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        // A file shorter than one header, or without the signature, is rejected.
        if (b.size() < 512 || std::memcmp(b.data(), firma, 8) != 0) {
            throw Excepcion("no es un archivo de Excel 97-2003");
        }
        const uint16_t desplazamiento = LeerU16(b, 30);
        // Only 512-byte (shift 9) and 4096-byte (shift 12) sectors are accepted.
        if (desplazamiento != 9 && desplazamiento != 12) throw Excepcion("sectores inválidos");
        sector_ = size_t{1} << desplazamiento;
        if (LeerU16(b, 32) != 6) throw Excepcion("sectores inválidos");
        const uint32_t nFat = LeerU32(b, 44);
        const size_t nSectores = (b.size() + sector_ - 1) / sector_;
        // Every FAT sector is some sector of the file, so a larger count is rejected before
        // anything is collected.
        if (nFat > nSectores) throw Excepcion("tabla de sectores inválida");
        // FAT sectors: 109 in the header, the rest through the DIFAT chain.
        std::vector<uint32_t> sectoresFat;
        for (uint32_t i = 0; i < 109 && sectoresFat.size() < nFat; ++i) {
            sectoresFat.push_back(LeerU32(b, 76 + 4 * i));
        }
        uint32_t difat = LeerU32(b, 68);
        // Follows the DIFAT chain until nFat numbers are gathered. The step count is bounded by
        // nSectores, so a cyclic chain throws instead of spinning.
        for (size_t pasos = 0; sectoresFat.size() < nFat; ++pasos) {
            if (pasos > nSectores) throw Excepcion("cadena de sectores inválida");
            const size_t base = DesplazamientoEntero(difat);
            const size_t porSector = sector_ / 4 - 1;
            for (size_t i = 0; i < porSector && sectoresFat.size() < nFat; ++i) {
                sectoresFat.push_back(LeerU32(b, base + 4 * i));
            }
            difat = LeerU32(b, base + 4 * porSector);
        }
        // The FAT is the entries of all its sectors in order, 128 per sector at 512 bytes.
        fat_.reserve(sectoresFat.size() * sector_ / 4);
        for (uint32_t s : sectoresFat) {
            const size_t base = DesplazamientoEntero(s);
            for (size_t i = 0; i < sector_ / 4; ++i) fat_.push_back(LeerU32(b, base + 4 * i));
        }
        // The whole directory is read up front, because both Flujo and MiniFlujo need it.
        directorio_ = Cadena(fat_, LeerU32(b, 48), [&](uint32_t s) { return Sector(s); });
        corte_ = LeerU32(b, 56);
        primerMiniFat_ = LeerU32(b, 60);
        version_ = LeerU16(b, 26);
    }

    bool Flujo(std::string_view nombre, std::string& flujo) const {
        // Scans 128-byte entries; only type 2 (stream) entries with a matching name count.
        for (size_t e = 0; e + 128 <= directorio_.size(); e += 128) {
            const std::string_view entrada(directorio_.data() + e, 128);
            if (entrada[66] != 2 || !MismoNombre(entrada, nombre)) continue;
            uint64_t tamano = LeerU32(entrada, 120);
            // Only version 4 files use the upper 32 bits of the size.
            if (version_ == 4) tamano |= static_cast<uint64_t>(LeerU32(entrada, 124)) << 32;
            const uint32_t inicio = LeerU32(entrada, 116);
            // Streams below the header's cutoff live in the mini stream.
            if (tamano < corte_) {
                flujo = MiniFlujo(inicio);
            } else {
                flujo = Cadena(fat_, inicio, [&](uint32_t s) { return Sector(s); });
            }
            // A chain shorter than the declared size throws; a longer one is cut to size.
            if (flujo.size() < tamano) throw Excepcion("flujo truncado");
            flujo.resize(static_cast<size_t>(tamano));
            return true;
        }
        return false;
    }

  private:
    static bool MismoNombre(std::string_view entrada, std::string_view nombre) {
        const size_t largo = LeerU16(entrada, 64);
        // The length counts the terminator in bytes, so "Workbook" must have 18.
        if (largo != (nombre.size() + 1) * 2) return false;
        for (size_t i = 0; i < nombre.size(); ++i) {
            const uint16_t c = LeerU16(entrada, 2 * i);
            // Any unit above 127 never matches; ASCII letters are compared after lowercasing.
            if (c > 127 || Minuscula(static_cast<char>(c)) != Minuscula(nombre[i])) {
                return false;
            }
        }
        return true;
    }

    size_t Desplazamiento(uint32_t s) const {
        const size_t pos = (static_cast<size_t>(s) + 1) * sector_;
        // Values from 0xFFFFFFFA upward are chain markers, not sectors. A sector that starts at or
        // past the end of the file is refused.
        if (s >= 0xFFFFFFFA || pos >= b_.size()) {
            throw Excepcion("sector fuera del archivo");
        }
        return pos;
    }

    // Offset of a sector read as a whole table (FAT, DIFAT): unlike a stream's
    // last sector, it may not be cut short by the end of the file.
    size_t DesplazamientoEntero(uint32_t s) const {
        const size_t pos = Desplazamiento(s);
        if (b_.size() - pos < sector_) throw Excepcion("sector fuera del archivo");
        return pos;
    }

    // A sector; the last one of the file may be short.
    std::string_view Sector(uint32_t s) const {
        const size_t pos = Desplazamiento(s);
        // The last sector of the file may be shorter than sector_.
        return b_.substr(pos, std::min(sector_, b_.size() - pos));
    }

    template <typename F>
    static std::string Cadena(const std::vector<uint32_t>& tabla, uint32_t inicio, F sector) {
        std::string r;
        uint32_t s = inicio;
        // A valid chain visits each table entry at most once, so more steps than entries means a
        // cycle. An index beyond the table also throws.
        for (size_t pasos = 0; s != kFinCadena; ++pasos) {
            if (pasos > tabla.size() || s >= tabla.size())
                throw Excepcion("cadena de sectores inválida");
            r.append(sector(s));
            s = tabla[s];
        }
        return r;
    }

    std::string MiniFlujo(uint32_t inicio) const {
        // An end-of-chain start means an empty stream; no mini tables are read.
        if (inicio == kFinCadena) return {};
        // The mini stream is the root entry's chain; the mini FAT its own chain.
        const std::string miniFatBytes =
            Cadena(fat_, primerMiniFat_, [&](uint32_t s) { return Sector(s); });
        std::vector<uint32_t> miniFat(miniFatBytes.size() / 4);
        for (size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = LeerU32(miniFatBytes, 4 * i);
        if (directorio_.size() < 128) throw Excepcion("directorio inválido");
        const std::string mini =
            Cadena(fat_, LeerU32(directorio_, 116), [&](uint32_t s) { return Sector(s); });
        return Cadena(miniFat, inicio, [&](uint32_t s) {
            // Mini sector s is the 64 bytes at s * 64 within the mini stream.
            const size_t pos = static_cast<size_t>(s) * 64;
            if (pos + 64 > mini.size()) throw Excepcion("sector fuera del archivo");
            return std::string_view(mini).substr(pos, 64);
        });
    }

    std::string_view b_;
    size_t sector_ = 512;
    std::vector<uint32_t> fat_;
    std::string directorio_;
    uint32_t corte_ = 4096;
    uint32_t primerMiniFat_ = kFinCadena;
    uint16_t version_ = 3;
};

}  // namespace

// Parses the header and FAT again on every call.
bool LeerFlujoCfb(std::string_view bytes, std::string_view nombre, std::string& flujo) {
    return LectorCfb(bytes).Flujo(nombre, flujo);
}

}  // namespace varn
