/*
 * Builds, for each measure in service, the sorted list of its archived days with their update and
 * dump stamps. Each value is drawn from a generator seeded by the seed, the measure and the day,
 * so the same inputs give the same index. Buscar then binary-searches a measure's list. The free
 * functions convert the shared count of seconds since 1899-12-30 local time into text, into a
 * fractional-day date-time by way of that text, and read the current local clock into that count.
 */
#include "indice_diarios.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "aleatorio.h"
#include "support/fechas.h"

namespace varn::sim {
namespace {

constexpr int64_t kSegDia = 86400;

}  // namespace

IndiceDiarios::IndiceDiarios(const Catalogo& catalogo, uint64_t semilla, int32_t desde,
                             int32_t hasta, int64_t ahora, const std::set<int32_t>& omitidos) {
    // Integer division gives the day that holds ahora, and ultimo caps the loop there, so a day
    // with no data yet is never listed.
    const int32_t hoy = static_cast<int32_t>(ahora / kSegDia);
    const int32_t ultimo = std::min(hasta, hoy);
    for (const Medida& m : catalogo.medidas) {
        if (m.estado <= 0 || m.codigo == "X") continue;
        const bool esDemo = m.central == catalogo.demo.central;
        // A measure now and then loses a few consecutive days (a remote
        // terminal out of service); the demo plant is spared so that its
        // sample job shows data on every day.
        Xoshiro256 rm(Semilla(semilla, {m.nid, 0x1d1ce}));
        // The range -1..-2 is empty, so no day falls in it unless a cut is drawn. A drawn cut
        // covers 2 to 4 days and may run past ultimo.
        int32_t cortaDesde = -1, cortaHasta = -2;
        if (!esDemo && rm.Bernoulli(0.3) && ultimo >= desde) {
            cortaDesde = static_cast<int32_t>(rm.Entero(desde, ultimo));
            cortaHasta = cortaDesde + static_cast<int32_t>(rm.Entero(1, 3));
        }
        std::vector<EntradaIndice> dias;
        for (int32_t d = desde; d <= ultimo; ++d) {
            // Each day has its own generator, so skipping a day or moving the range does not shift
            // the draws of any other day.
            Xoshiro256 r(Semilla(semilla, {m.nid, d, 0x1d1ce}));
            const bool suelto = r.Bernoulli(0.03);
            if (!esDemo && (suelto || (d >= cortaDesde && d <= cortaHasta))) continue;
            if (omitidos.count(d)) continue;
            int64_t act = (int64_t{d} + 1) * kSegDia + r.Entero(20 * 60, 6 * 3600);
            if (hoy - d <= 3) act += r.Entero(2 * 3600, 20 * 3600);   // dumped again
            if (r.Bernoulli(0.02)) act += r.Entero(1, 10) * kSegDia;  // a late correction
            // For today, (hoy+1)*86400 plus at least 20 minutes is already past ahora, so today's
            // stamp becomes ahora itself.
            act = std::min(act, ahora);
            // The dump follows the update by 1 to 15 minutes but is capped at ahora too, so it is
            // never earlier than act.
            const int64_t volcado = std::min(act + r.Entero(60, 15 * 60), ahora);
            dias.push_back({d, act, volcado});
        }
        if (!dias.empty()) entradas_.emplace(m.nid, std::move(dias));
    }
}

const EntradaIndice* IndiceDiarios::Buscar(int32_t medida, int32_t dia) const {
    const auto it = entradas_.find(medida);
    if (it == entradas_.end()) return nullptr;
    const auto& v = it->second;
    // Days were pushed in increasing order, which lower_bound needs. The returned pointer stays
    // valid for as long as the index lives.
    const auto e = std::lower_bound(v.begin(), v.end(), dia,
                                    [](const EntradaIndice& x, int32_t d) { return x.dia < d; });
    return e != v.end() && e->dia == dia ? &*e : nullptr;
}

size_t IndiceDiarios::Cantidad() const {
    size_t n = 0;
    for (const auto& [m, v] : entradas_) n += v.size();
    return n;
}

std::string SegundosATexto(int64_t segundos) {
    const int64_t dia = segundos / kSegDia;
    // For example, 90000 seconds gives day 1 (1899-12-31) and 3600 seconds into it, so the text
    // ends in 01:00:00.
    const int64_t s = segundos % kSegDia;
    const PartesFechaHora p = DescomponerFechaHora(static_cast<double>(dia));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.anio, p.mes, p.dia,
                  static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    return buf;
}

// Going through the text makes the result equal to what a client parsing that same text computes.
double SegundosAFechaHora(int64_t segundos) { return IsoAFechaHora(SegundosATexto(segundos)); }

int64_t AhoraLocal() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int64_t dia = DiaDeFecha(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // A leap second can make tm_sec 60; clamping to 59 keeps the value inside the same day.
    return dia * kSegDia + tm.tm_hour * 3600 + tm.tm_min * 60 + std::min(tm.tm_sec, 59);
}

}  // namespace varn::sim
