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
// with its errors); keeps nothing. AnalizarHuecos walks on the caller's
// thread; AnalizarHuecosDeMedidas shares the measures' days among the job's
// threads and gives the very same results.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace varn {

struct TVentanaDiaria;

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

// One measure of AnalizarHuecosDeMedidas: what AnalizarHuecos takes besides
// the interval. The spans must outlive the call.
struct TPedidoHuecos {
    int32_t nid_Medida;
    std::span<const int32_t> diasListados;  // sorted
    std::span<const int32_t> diasOmitidos;
};

// What the analysis of the days diaDesde .. diaHasta needs of each day it
// walks, noted from windows already read (a series job's cursors read the
// same days just before: TOpcionesEscritura::alLeerDia), so that those days
// are not read again. Anotar may be called from several threads at once,
// and more than once for a day, but not while an analysis reads the notes;
// a window whose times are not all finite is not noted (the analysis reads
// that day itself and reports it).
class TDiasLeidos {
  public:
    TDiasLeidos(int32_t diaDesde, int32_t diaHasta);
    ~TDiasLeidos();
    TDiasLeidos(const TDiasLeidos&) = delete;
    TDiasLeidos& operator=(const TDiasLeidos&) = delete;

    void Anotar(const TVentanaDiaria& v);

    struct Datos;  // the notes, private to the analysis

  private:
    std::unique_ptr<Datos> datos_;
    friend std::vector<TAnalisisHuecos> AnalizarHuecosDeMedidas(std::span<const TPedidoHuecos>,
                                                                int32_t, int32_t, int,
                                                                const TDiasLeidos*);
};

// AnalizarHuecos of every measure over the same days, on up to `hilos`
// threads of the job's pool (hilos_trabajo.h): each measure's days are cut
// into contiguous ranges, walked apart and joined in day order, so each
// result equals AnalizarHuecos's bit for bit whatever the cut. The days
// noted in `leidos` (made for the same days) are taken from it instead of
// their files. When days fail, the error raised is that of the first
// measure, then the earliest day, as when the measures are analysed one
// after another.
std::vector<TAnalisisHuecos> AnalizarHuecosDeMedidas(std::span<const TPedidoHuecos> medidas,
                                                     int32_t diaDesde, int32_t diaHasta, int hilos,
                                                     const TDiasLeidos* leidos = nullptr);

// The same for one measure whose days are cut into exactly `tramos` ranges
// (at least one, at most one a day), on the caller's thread: how the cut is
// shown not to change the result.
TAnalisisHuecos AnalizarHuecosEnTramos(const TPedidoHuecos& medida, int32_t diaDesde,
                                       int32_t diaHasta, int64_t tramos);

}  // namespace varn
