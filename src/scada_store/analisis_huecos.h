// Where a measure's data has holes over a job's interval, found from the
// local daily files once they are up to date: the days the archive index
// does not list, the days whose file holds no sample, the days that hold only
// invalid samples, and the longest time a value was carried with no new
// sample. The series file carries the last value over all of them; this is
// what tells the analyst so.
//
//   TAnalisisHuecos h = AnalizarHuecos(1234, desde, hasta, resumen.diasListados, {});
//   if (h.HayArrastre()) ... h.arrastreMaximo, h.muestraArrastre ...
//
// Reads the same windows a series job reads (TVentanaDiaria::CreateFromFile,
// with its errors); keeps nothing. One thread.
#pragma once

#include <cstdint>
#include <vector>

namespace varn {

struct TAnalisisHuecos {
    // Days of the interval, the day before it included, in increasing order.
    std::vector<int32_t> fueraDelIndice;  // not listed by the archive index
    std::vector<int32_t> sinMuestras;     // listed, but the file holds no sample
    std::vector<int32_t> soloInvalidas;   // every sample has calidad < 0
    // The longest time (days) a valid sample's value was held before the
    // next sample, counted from the sample's time to the next sample's time
    // or to the end of the interval, over the values held at some instant of
    // the interval; 0 when none was held. muestraArrastre is that sample's
    // time.
    double arrastreMaximo = 0.0;
    double muestraArrastre = 0.0;
    bool HayArrastre() const { return arrastreMaximo > 0.0; }
    bool operator==(const TAnalisisHuecos&) const = default;
};

// The holes of measure nid_Medida over the days diaDesde .. diaHasta (both
// included; the interval runs from midnight starting diaDesde to midnight
// ending diaHasta) as a series job reads them: the day before diaDesde gives
// the value at the first instant, and the day after diaHasta may hold the
// sample that ends the last carry. diasListados are the days the index
// lists (sorted); the days in diasOmitidos are left out unread (a day that
// could not be downloaded: it is no hole of the archive, and the job writes
// its steps as no data). Days outside diaDesde - 1 .. diaHasta + 1 are never
// opened.
TAnalisisHuecos AnalizarHuecos(int32_t nid_Medida, int32_t diaDesde, int32_t diaHasta,
                               const std::vector<int32_t>& diasListados,
                               const std::vector<int32_t>& diasOmitidos);

}  // namespace varn
