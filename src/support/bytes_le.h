// Little-endian integers and IEEE doubles over raw bytes, at any alignment:
// the one place where the binary files (the store's daily file, the .xls
// workbook and its compound-file container) turn numbers into bytes and
// back, whatever the machine's own byte order.
//
// Readers and writers at a position do not check bounds: the caller has
// checked that the bytes are there. Pure functions, safe on any thread;
// header only, with no dependency, so that every library may use it.
//
//   const int32_t n = le::LeerI32(cabecera + 28);
//   le::AnadirU16(registro, 0x0809);
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varn::le {

// --- Reading from bytes ---

inline uint16_t LeerU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LeerU32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t LeerU64(const unsigned char* p) {
    return uint64_t{LeerU32(p)} | (uint64_t{LeerU32(p + 4)} << 32);
}
inline int32_t LeerI32(const unsigned char* p) { return static_cast<int32_t>(LeerU32(p)); }
inline double LeerF64(const unsigned char* p) { return std::bit_cast<double>(LeerU64(p)); }

// The same at position `pos` of a text of bytes.
inline const unsigned char* Bytes(std::string_view b, size_t pos) {
    return reinterpret_cast<const unsigned char*>(b.data()) + pos;
}
inline uint16_t LeerU16(std::string_view b, size_t pos) { return LeerU16(Bytes(b, pos)); }
inline uint32_t LeerU32(std::string_view b, size_t pos) { return LeerU32(Bytes(b, pos)); }
inline double LeerF64(std::string_view b, size_t pos) { return LeerF64(Bytes(b, pos)); }

// --- Writing over bytes ---

inline void EscribirU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void EscribirU32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline void EscribirU64(unsigned char* p, uint64_t v) {
    EscribirU32(p, static_cast<uint32_t>(v));
    EscribirU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void EscribirI32(unsigned char* p, int32_t v) { EscribirU32(p, static_cast<uint32_t>(v)); }
inline void EscribirF64(unsigned char* p, double v) { EscribirU64(p, std::bit_cast<uint64_t>(v)); }

// The same at position `pos` of a text of bytes, which must be long enough.
inline unsigned char* Bytes(std::string& b, size_t pos) {
    return reinterpret_cast<unsigned char*>(b.data()) + pos;
}
inline void EscribirU16(std::string& b, size_t pos, uint16_t v) { EscribirU16(Bytes(b, pos), v); }
inline void EscribirU32(std::string& b, size_t pos, uint32_t v) { EscribirU32(Bytes(b, pos), v); }
inline void EscribirI32(std::string& b, size_t pos, int32_t v) { EscribirI32(Bytes(b, pos), v); }
inline void EscribirF64(std::string& b, size_t pos, double v) { EscribirF64(Bytes(b, pos), v); }

// --- Appending to a text of bytes ---

inline void AnadirU16(std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
inline void AnadirU32(std::string& b, uint32_t v) {
    AnadirU16(b, static_cast<uint16_t>(v & 0xFFFF));
    AnadirU16(b, static_cast<uint16_t>(v >> 16));
}
inline void AnadirF64(std::string& b, double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    AnadirU32(b, static_cast<uint32_t>(bits & 0xFFFFFFFFu));
    AnadirU32(b, static_cast<uint32_t>(bits >> 32));
}

}  // namespace varn::le
