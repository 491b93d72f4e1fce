// The index of daily archives (the table tsdb_diarios): which days of which
// measure exist, and when each was last updated.
//
// Built once at start from the catalogue, the seed, the day range and the
// current time. A day's update stamp is its end plus some hours (the last few
// days were dumped again later, a few old days were corrected days later),
// never after the start time; today's stamp is the start time itself and its
// file holds samples up to that moment only. Some days are missing. The
// archive service serves exactly the days listed here, and stamps each file
// with the same update time, so the index and the archives always agree.
// Read-only after construction; safe to read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogo.h"

namespace varn::sim {

// Times in whole seconds since 1899-12-30 00:00, local time.
struct EntradaIndice {
    int32_t dia;
    int64_t actualizacion;  // dt_ultima_actualizacion
    int64_t volcado;        // dt_ultimo_dump
};

class IndiceDiarios {
  public:
    // Days desde..hasta (inclusive) of every measure in service; days after
    // the one holding `ahora` have no data yet and are left out.
    // The days in `omitidos` are left out for every measure.
    IndiceDiarios(const Catalogo& catalogo, uint64_t semilla, int32_t desde, int32_t hasta,
                  int64_t ahora, const std::set<int32_t>& omitidos = {});

    // The entry of a measure's day, nullptr when that day is not archived.
    const EntradaIndice* Buscar(int32_t medida, int32_t dia) const;

    // Every measure with its days in increasing order.
    const std::map<int32_t, std::vector<EntradaIndice>>& Entradas() const { return entradas_; }

    size_t Cantidad() const;

  private:
    std::map<int32_t, std::vector<EntradaIndice>> entradas_;
};

// "yyyy-mm-dd hh:nn:ss" of a time in seconds.
std::string SegundosATexto(int64_t segundos);

// The date-time (days since 1899-12-30) that a client reading
// SegundosATexto(segundos) gets, bit for bit.
double SegundosAFechaHora(int64_t segundos);

// The current local time in seconds since 1899-12-30 00:00.
int64_t AhoraLocal();

}  // namespace varn::sim
