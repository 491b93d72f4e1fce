/*
 * Builds a version-3 compound file in memory around one stream. ContenedorCfb first settles how
 * many stream, FAT and DIFAT sectors are needed, then sizes one zero-filled buffer for the header
 * and all sectors. It then writes, in place and in this order, the header, the stream, the single
 * directory sector, the FAT, and any chained DIFAT sectors. The helpers only overwrite bytes at
 * given positions, so the buffer must be fully sized before any of them runs.
 */
#include "series/xls_cfb.h"

#include <cstdint>
#include <vector>

namespace varn {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kFinCadena = 0xFFFFFFFE;    // ENDOFCHAIN
constexpr uint32_t kLibre = 0xFFFFFFFF;        // FREESECT / NOSTREAM
constexpr uint32_t kSectorFat = 0xFFFFFFFD;    // FATSECT
constexpr uint32_t kSectorDifat = 0xFFFFFFFC;  // DIFSECT
// A FAT or DIFAT sector holds 128 four-byte sector numbers.
constexpr uint32_t kEntradasPorSector = kSector / 4;
constexpr uint32_t kDifatEnCabecera = 109;

// Little-endian writes in place: the bytes at pos must already exist, since b never grows here.
void U16(std::string& b, size_t pos, uint16_t v) {
    b[pos] = static_cast<char>(v & 0xFF);
    b[pos + 1] = static_cast<char>(v >> 8);
}

void U32(std::string& b, size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Ceiling division: Techo(4097, 512) = 9.
uint32_t Techo(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// The name is written as UTF-16LE, one byte widened per character and cut at 31 characters. The
// length field counts bytes including the terminator, so "Workbook" gives 18. Both siblings are
// set to none, so the stream is the root's only child.
void EntradaDirectorio(std::string& b, size_t pos, std::string_view nombre, uint8_t tipo,
                       uint32_t hijo, uint32_t inicio, uint32_t tamano) {
    for (size_t i = 0; i < nombre.size() && i < 31; ++i)
        U16(b, pos + 2 * i, static_cast<uint8_t>(nombre[i]));
    U16(b, pos + 64, static_cast<uint16_t>(nombre.empty() ? 0 : (nombre.size() + 1) * 2));
    b[pos + 66] = static_cast<char>(tipo);
    b[pos + 67] = static_cast<char>(tipo == 0 ? 0 : 1);  // black
    U32(b, pos + 68, kLibre);
    U32(b, pos + 72, kLibre);
    U32(b, pos + 76, hijo);
    U32(b, pos + 116, inicio);
    U32(b, pos + 120, tamano);
}

}  // namespace

std::string ContenedorCfb(std::string_view nombre, std::string_view flujo) {
    // A 100-byte stream is padded to 4096 bytes, which is 8 sectors.
    const uint32_t tamano = std::max<uint32_t>(static_cast<uint32_t>(flujo.size()), 4096);
    const uint32_t nDatos = Techo(tamano, kSector);
    const uint32_t nDirectorio = 1;
    uint32_t nFat = 1, nDifat = 0;
    // The FAT must also map its own sectors and the DIFAT sectors, so adding one can raise the
    // counts; repeat until they stop changing. For a 4096-byte stream: 8 data + 1 directory + 1
    // FAT = 10 entries, which needs 1 FAT sector and no DIFAT, so the loop stops.
    for (;;) {
        const uint32_t fat = Techo(nDatos + nDirectorio + nFat + nDifat, kEntradasPorSector);
        // Each DIFAT sector lists 127 FAT sectors and uses its last slot to link to the next DIFAT
        // sector.
        const uint32_t difat =
            fat <= kDifatEnCabecera ? 0 : Techo(fat - kDifatEnCabecera, kEntradasPorSector - 1);
        if (fat == nFat && difat == nDifat) break;
        nFat = fat;
        nDifat = difat;
    }
    // Sector numbers run as follows: stream 0..nDatos-1, then the directory, the FAT and the
    // DIFAT. With nDatos 8, the directory is sector 8, the FAT is sector 9, and total is 10.
    const uint32_t sectorDirectorio = nDatos;
    const uint32_t primerFat = nDatos + nDirectorio;
    const uint32_t primerDifat = primerFat + nFat;
    const uint32_t total = primerDifat + nDifat;

    // The extra sector is the 512-byte header, which is why sector s starts at byte 512*(1+s).
    std::string b(static_cast<size_t>(kSector) * (1 + total), '\0');
    // Header.
    const unsigned char firma[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(firma[i]);
    U16(b, 24, 0x003E);
    U16(b, 26, 0x0003);
    U16(b, 28, 0xFFFE);
    U16(b, 30, 9);
    U16(b, 32, 6);
    U32(b, 44, nFat);
    U32(b, 48, sectorDirectorio);
    // This is the same 4096 as the padding floor above, so the padded stream is always large
    // enough to stay out of the mini stream.
    U32(b, 56, 4096);
    U32(b, 60, kFinCadena);
    U32(b, 68, nDifat > 0 ? primerDifat : kFinCadena);
    U32(b, 72, nDifat);
    // The header lists the first min(nFat, 109) FAT sectors; the rest of its slots are free.
    for (uint32_t i = 0; i < kDifatEnCabecera; ++i) {
        U32(b, 76 + 4 * i, i < nFat ? primerFat + i : kLibre);
    }
    const auto sector = [&](uint32_t s) { return static_cast<size_t>(kSector) * (1 + s); };
    // Stream.
    b.replace(sector(0), flujo.size(), flujo);
    // Directory: root storage, the stream, two unused entries.
    const size_t d = sector(sectorDirectorio);
    // The root's child 1 is the stream entry at index 1. The root itself holds no data, so it gets
    // an end-of-chain start and size 0.
    EntradaDirectorio(b, d, "Root Entry", 5, 1, kFinCadena, 0);
    // The size recorded is tamano, the padded size, so readers see the zero padding as part of the
    // stream.
    EntradaDirectorio(b, d + 128, nombre, 2, kLibre, 0, tamano);
    EntradaDirectorio(b, d + 256, "", 0, kLibre, 0, 0);
    EntradaDirectorio(b, d + 384, "", 0, kLibre, 0, 0);
    // FAT.
    std::vector<uint32_t> fat(static_cast<size_t>(nFat) * kEntradasPorSector, kLibre);
    // The stream sectors are chained one after another, and the last one ends the chain.
    for (uint32_t s = 0; s < nDatos; ++s) fat[s] = s + 1 < nDatos ? s + 1 : kFinCadena;
    fat[sectorDirectorio] = kFinCadena;
    for (uint32_t i = 0; i < nFat; ++i) fat[primerFat + i] = kSectorFat;
    for (uint32_t i = 0; i < nDifat; ++i) fat[primerDifat + i] = kSectorDifat;
    for (size_t i = 0; i < fat.size(); ++i) U32(b, sector(primerFat) + 4 * i, fat[i]);
    // DIFAT sectors: the FAT sectors beyond the header's 109, chained.
    for (uint32_t k = 0; k < nDifat; ++k) {
        const size_t base = sector(primerDifat + k);
        for (uint32_t i = 0; i < kEntradasPorSector - 1; ++i) {
            // DIFAT sector k covers FAT sectors 109+127k onward; slots past nFat stay free.
            const uint32_t n = kDifatEnCabecera + k * (kEntradasPorSector - 1) + i;
            U32(b, base + 4 * i, n < nFat ? primerFat + n : kLibre);
        }
        U32(b, base + 4 * (kEntradasPorSector - 1),
            k + 1 < nDifat ? primerDifat + k + 1 : kFinCadena);
    }
    return b;
}

}  // namespace varn
