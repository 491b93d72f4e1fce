// Byte layout of the daily file (.dat): one measure, one calendar day.
//
// The file is little-endian, fields one after the other with no alignment:
//
//   archivo    := cabecera muestra{max(n, 0)}
//   cabecera   := menos_version:int32   offset  0  format version, negated (< 0)
//                 nid_Medida:int32      offset  4
//                 kDia:int32            offset  8
//                 dtUltimaActualizacion:double  offset 12
//                 dtAuxiliar:double     offset 20
//                 n:int32               offset 28  sample count; negative reads as 0
//   muestra    := dt:double             +0
//                 valor:double          +8
//                 calidad:int32         +16  negative = value not valid
//                 relleno:4 bytes       +20  ignored by readers, zero when written
//
// The header is 32 bytes and every sample 24; a file holds exactly
// 32 + 24 * max(n, 0) bytes. Only the sign of menos_version is meaningful:
// every negative value reads the same. The .dbk backup of a day has the same
// layout.
//
// A file is damaged, and readers refuse it with an error naming it, when it
// is not exactly that size, when its version is not negative, when its
// header names another measure or day than the file's own name
// (m<nid_Medida>d<kDia>.dat), or when a stamp or a sample time is not a
// finite number. Those checks come before anything is sized from the header.
//
// TRecMedida is laid out exactly like one sample record (checked below), so a
// reader on a little-endian machine can copy the sample bytes straight into a
// vector of TRecMedida; otherwise the fields are read and written with
// support/bytes_le.h. This header (with asignador_muestras.h and bytes_le.h)
// depends on nothing else: the store's reader and the daily file writer
// (tests, benchmark, simulator) share it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scada_store/asignador_muestras.h"
#include "support/bytes_le.h"

namespace varn {

// One sample: a date-time, its value and a quality code (negative = invalid).
// A plain aggregate: TRecMedida{} is all zeros, TRecMedida{dt, valor, calidad}
// sets the three fields; a default-initialised one is left unset.
struct TRecMedida {
    double dt;
    double valor;
    int32_t calidad;
};

// The samples of one day, in increasing dt order. Note: resize(n) and the
// count constructor leave the new samples unset (they are meant to be filled
// by a read); give values explicitly otherwise.
using TDAOfRecMedida = std::vector<TRecMedida, AsignadorMuestras<TRecMedida>>;

namespace diario {

inline constexpr std::size_t kTamCabecera = 32;
inline constexpr std::size_t kTamRegistro = 24;

inline constexpr std::size_t kPosMenosVersion = 0;
inline constexpr std::size_t kPosNidMedida = 4;
inline constexpr std::size_t kPosKDia = 8;
inline constexpr std::size_t kPosDtUltimaActualizacion = 12;
inline constexpr std::size_t kPosDtAuxiliar = 20;
inline constexpr std::size_t kPosCantidad = 28;

inline constexpr std::size_t kPosRegDt = 0;
inline constexpr std::size_t kPosRegValor = 8;
inline constexpr std::size_t kPosRegCalidad = 16;

// True when TRecMedida's memory image is the on-disk record (24 bytes,
// same offsets, little-endian IEEE doubles), so samples can be copied whole.
inline constexpr bool kRegistroEsImagenDeMemoria =
    std::endian::native == std::endian::little && sizeof(TRecMedida) == kTamRegistro &&
    offsetof(TRecMedida, dt) == kPosRegDt && offsetof(TRecMedida, valor) == kPosRegValor &&
    offsetof(TRecMedida, calidad) == kPosRegCalidad && sizeof(double) == 8;

}  // namespace diario
}  // namespace varn
