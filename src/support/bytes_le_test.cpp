/*
 * Checks the little-endian helpers of bytes_le.h against fixed byte images. For each 32-bit
 * integer and each double, it reads the image at offset 1, writes the value over filler bytes and
 * appends it to a one-byte prefix, and all three forms must match the image byte for byte. The
 * 16-bit forms are checked against the first two bytes of each integer image.
 */
#include "support/bytes_le.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace varn {
namespace {

// Known byte images, read and written at an odd position (no alignment),
// written over bytes and appended: every form gives the same bytes.
TEST(BytesLe, ImagenesConocidas) {
    const std::string pre = "\x55";  // makes every field start at an odd offset
    const struct {
        std::string bytes;
        uint32_t u32;
    } enteros[] = {
        {std::string("\x00\x00\x00\x00", 4), 0},
        {std::string("\x09\x08\x00\x00", 4), 0x0809},
        {std::string("\xFE\xFF\xFF\xFF", 4), 0xFFFFFFFE},
        {std::string("\x78\x56\x34\x12", 4), 0x12345678},
        {std::string("\x01\x00\x00\x80", 4), 0x80000001},
    };
    for (const auto& c : enteros) {
        SCOPED_TRACE(c.u32);
        const std::string b = pre + c.bytes;
        // Low byte first: the image stored as 09 08 00 00 must read as 0x0809.
        EXPECT_EQ(le::LeerU32(b, 1), c.u32);
        EXPECT_EQ(le::LeerI32(le::Bytes(b, 1)), static_cast<int32_t>(c.u32));
        // LeerU16 sees only the first two bytes, so it yields the low half of each value, for
        // example 0x5678 for 0x12345678.
        EXPECT_EQ(le::LeerU16(b, 1), static_cast<uint16_t>(c.u32));
        // The filler byte 0xAA appears in none of these images, so a byte the writer skips shows
        // up as a mismatch.
        std::string escrito = pre + std::string(4, '\xAA');
        le::EscribirU32(escrito, 1, c.u32);
        EXPECT_EQ(escrito, b);
        // Writing the same value again as a signed integer must leave the bytes unchanged, since
        // EscribirI32 goes through EscribirU32.
        le::EscribirI32(escrito, 1, static_cast<int32_t>(c.u32));
        EXPECT_EQ(escrito, b);
        std::string anadido = pre;
        le::AnadirU32(anadido, c.u32);
        EXPECT_EQ(anadido, b);
        std::string corto = pre + std::string(2, '\xAA');
        le::EscribirU16(corto, 1, static_cast<uint16_t>(c.u32));
        EXPECT_EQ(corto, b.substr(0, 3));
        corto = pre;
        le::AnadirU16(corto, static_cast<uint16_t>(c.u32));
        EXPECT_EQ(corto, b.substr(0, 3));
    }
    const struct {
        std::string bytes;
        double valor;
    } reales[] = {
        {std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8), 1.0},
        {std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), -0.0},
        {std::string("\x00\x00\x00\x00\xE0\xF9\xE5\x40", 8), 45007.0},
        {std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), 4.9406564584124654e-324},
        {std::string("\x9A\x99\x99\x99\x99\x99\xB9\xBF", 8), -0.1},
    };
    for (const auto& c : reales) {
        SCOPED_TRACE(c.valor);
        const std::string b = pre + c.bytes;
        // Compared as bit patterns, since as doubles -0.0 equals 0.0 and the -0.0 case would pass
        // even if the sign bit were lost.
        EXPECT_EQ(std::bit_cast<uint64_t>(le::LeerF64(b, 1)), std::bit_cast<uint64_t>(c.valor));
        std::string escrito = pre + std::string(8, '\xAA');
        le::EscribirF64(escrito, 1, c.valor);
        EXPECT_EQ(escrito, b);
        std::string anadido = pre;
        le::AnadirF64(anadido, c.valor);
        EXPECT_EQ(anadido, b);
    }
}

}  // namespace
}  // namespace varn
