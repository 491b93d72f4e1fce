// The SCADA cursor: reads one measure across consecutive daily windows as one
// continuous step signal and resamples it onto a regular grid, giving the
// value at the first instant and then, step by step, the time-weighted
// average over each step (the mean direction for angles in degrees).
//
// A sample holds its value from its own time until the next sample, across
// day boundaries and across days without data. Steps touched by an invalid
// sample (calidad < 0) give -555555.0; where no value exists the cursor gives
// the caller's valorSinDato.
//
// Usage for one series: construct; IniciarPasos once (row 0);
// SiguientePasoPromedio once per further row, in order; destroy.
//   TCursorScada c(1234, kDiaDesde, kDiaHasta, -222222.0, false, false);
//   double v0 = c.IniciarPasos(dtDesde, dtHasta, 10.0 / 1440, estado);
//   double v1 = c.SiguientePasoPromedio(t, estado);
//
// Ownership: the cursor owns its windows (at most two alive at a time: the
// current one and one earlier day with samples). Pointers to samples that it
// returns stay valid until the next call that moves it.
// Errors: opening a daily window may throw (a corrupt daily file, a folder
// that cannot be created); the error propagates and the cursor must then only
// be destroyed. Not thread-safe: one cursor belongs to one thread; separate
// cursors share nothing.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "scada_store/formato_diario.h"
#include "scada_store/ventana_diaria.h"

namespace varn {

// Value of a step (or of the first value) governed by an invalid sample.
inline constexpr double kValorInvalido = -555555.0;
// calidad of the placeholder sample that stands where no sample exists.
inline constexpr int32_t kCalidadMarcador = -1520;
// estado of a step written as no data because of the policy for holes (a
// value older than its limit).
inline constexpr int32_t kEstadoViejo = -4;

// An analyst's policy for holes; both parts off (0) by default, and then the
// cursor gives exactly what it gives without one.
//
// huecoMaximo (days, 0 = no limit): a step that uses, at any instant, the
// value of a sample older than this gives valorSinDato with kEstadoViejo.
// The age at an instant is the instant minus the sample's time; within a
// step it is largest at the end of each piece the sample governs, so each
// piece is checked there (the value at the first instant: at that instant).
// Instants closer than kToleranciaHueco count as equal: the step's length is
// kept in single precision, so step ends drift from the whole minutes by up
// to a second a year.
//
// coberturaMinima (a share from 0 to 1, 0 = off): a step touched by an
// invalid sample is averaged over its valid time when that time reaches this
// share of the step, and gives -555555.0 below it. A step is cut into pieces
// at the times of the samples that start inside it: a piece runs from the
// step's start, or from a sample's time, to the next sample's time, or to
// the step's end, and is governed by the sample held over it. The valid
// time is the sum, in piece order, of the lengths of the pieces governed by
// a sample with calidad >= 0 (the placeholder where no sample exists is not
// valid). The average is the sum of those pieces' length * value, added in
// piece order exactly as a step without invalid samples adds all its pieces,
// divided by the valid time (an angle: the direction of the sum of those
// pieces' vectors). A valid time short of the threshold by less than
// kToleranciaCobertura counts as reaching it. A step without invalid pieces
// is the plain average over the step, as without the policy. The value at
// the first instant has no duration: an invalid sample there gives -555555.0.
//
// When both apply, an invalid step stays -555555.0; a step with a value is
// then checked for age over the pieces that count.
struct TPoliticaHuecos {
    double huecoMaximo = 0.0;
    double coberturaMinima = 0.0;
    bool Activa() const { return huecoMaximo > 0.0 || coberturaMinima > 0.0; }
};
inline constexpr double kToleranciaHueco = 5.0 / 86400.0;  // 5 s
inline constexpr double kToleranciaCobertura = 1e-9;       // days, under 0.1 ms

double CosGrados(double grados);
double SinGrados(double grados);
// Direction of (x, y) in degrees, in [0, 360]: 0 along +x, 90 along +y; a
// vector a hair below +x gives 360; |x| < 1e-10 gives 90, 270 or 0 by y.
double AnguloDeComponentes(double x, double y);

// Daily windows shared by cursors that read the same days in step: when the
// first measure of a series is an angle, the series writer steps a second
// cursor over it (squares, for the deviation column), and with one source
// both get the same window of a day, read once. The source only remembers
// windows that some cursor still holds (weak references): it never keeps a
// day alive by itself, so each cursor still holds at most two windows.
// Windows are never changed after reading, which makes sharing them safe.
// One thread at a time.
class TFuenteVentanas {
  public:
    // The window of (nid_Medida, kDia): one still held by a cursor of this
    // source, else TVentanaDiaria::CreateFromFile (with its errors).
    std::shared_ptr<const TVentanaDiaria> Abrir(int32_t nid_Medida, int32_t kDia);

    // From now on the day kDia of nid_Medida opens as an empty window, its
    // file unread: a day that could not be brought up to date is left out
    // rather than read as it was.
    void Omitir(int32_t nid_Medida, int32_t kDia) { omitidos_.insert({nid_Medida, kDia}); }

    // When set, called with every window this source reads from its file,
    // on the thread that reads it, before any cursor walks it.
    std::function<void(const TVentanaDiaria&)> alLeer;

  private:
    struct Reciente {
        int32_t nid = 0, kDia = 0;
        std::weak_ptr<const TVentanaDiaria> ventana;
    };
    Reciente recientes_[8];
    unsigned siguiente_ = 0;
    std::set<std::pair<int32_t, int32_t>> omitidos_;
};

class TCursorScada {
  public:
    // Opens the window of kDiaDesde as the current window (its folders are
    // created when missing); iMuestra = 0, no earlier window. Throws what
    // TVentanaDiaria::CreateFromFile throws. With a fuente, windows come
    // through it (shared with the other cursors of that source). With
    // kDiaInicial (from kDiaDesde to kDiaHasta) that day's window is opened
    // instead: a cursor that starts at a later step (ContinuarPasos) then
    // reads no day it does not need.
    TCursorScada(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta, double valorSinDato,
                 bool esAngulo, bool alCuadrado, std::shared_ptr<TFuenteVentanas> fuente = {},
                 std::optional<int32_t> kDiaInicial = std::nullopt);
    static std::unique_ptr<TCursorScada> Create(int32_t nid_Medida, int32_t kDiaDesde,
                                                int32_t kDiaHasta, double valorSinDato,
                                                bool esAngulo, bool alCuadrado);
    ~TCursorScada();
    TCursorScada(const TCursorScada&) = delete;
    TCursorScada& operator=(const TCursorScada&) = delete;

    // Places the cursor on the sample at or before t, searching from
    // iMuestra, walking back over days without samples down to kDiaDesde and
    // into the earlier window. estado: 0 found (ventana/iMuestra on it);
    // 1 the day of t is after kDiaHasta; -1 the day of t is before kDiaDesde,
    // or no sample at or before t in the reachable days; -3 no day from
    // kDiaDesde to the day of t has samples. Cursor unchanged for 1 and the
    // first -1 case.
    void Posicionar(double t, int32_t& estado);

    // The sample at or before t (Posicionar), or nullptr with iMuestra = -1.
    const TRecMedida* MuestraEn(double t);

    // The sample after the current one: the next of the current window, else
    // the first sample of the next day with samples, opening day k + 1 only
    // while limite > k (so the last day opened is limite rounded up). The
    // current window, when it has samples, becomes the earlier window.
    // nullptr when no later sample exists up to the limit; the cursor then
    // stays where it is and every later call with that limit gives nullptr.
    const TRecMedida* SiguienteMuestra(double limite);

    // Prepares stepping from dtDesde to dtHasta by dtPaso (days, > 0; else
    // Excepcion) and returns the value of step 0: the value held at dtDesde
    // (squared when alCuadrado), or -555555.0 when no valid sample governs it.
    // estado: 0 samples before and after; -1 none at or before dtDesde;
    // 1 none after it up to dtHasta; -2 neither. kPaso = 0 afterwards.
    double IniciarPasos(double dtDesde, double dtHasta, double dtPaso, int32_t& estado);

    // Prepares stepping as IniciarPasos does, then places the cursor in the
    // state that a walk from step 0 has after step kPaso - 1 (the sample held
    // at that step's time, the next sample, the windows that hold them), so
    // that the following SiguientePasoPromedio calls give steps kPaso,
    // kPaso + 1, ... bit for bit as that walk gives them (PasosArrastrados
    // then counts from kPaso on). A step's average depends only on the
    // samples inside it and on the one held at its start, so a column can be
    // computed in ranges of steps by separate cursors. kPaso <= 1 is
    // IniciarPasos with its value dropped. The day of the time of step
    // kPaso - 1 must not be after kDiaHasta. Throws what IniciarPasos and
    // the windows throw.
    void ContinuarPasos(double dtDesde, double dtHasta, double dtPaso, int32_t kPaso);

    // Advances one step; t := the step's time (end of its interval). Returns
    // the time-weighted mean over (t - dtPaso, t] (values squared when
    // alCuadrado; the mean direction for an angle) with estado 0, -555555.0
    // with estado 0 when an invalid sample governs any part of it, valorSinDato
    // with estado 1 when the samples ran out before t (and for every later
    // step), valorSinDato with estado -1 past the last step (t unchanged).
    double SiguientePasoPromedio(double& t, int32_t& estado);

    // Makes the same walk also average the squared values, for the
    // deviation column of the first measure: after IniciarPasos and each
    // SiguientePasoPromedio, UltimoCuadrado() is what a cursor with
    // alCuadrado over the same measure gives for that step, bit for bit (the
    // same pieces added in the same order, into a sum of their own), for the
    // price of one walk instead of two. Only for a cursor that is neither an
    // angle nor alCuadrado (else Excepcion); call before IniciarPasos.
    void SumarTambienCuadrados();
    double UltimoCuadrado() const { return cuadrado_; }

    // Applies a policy for holes to the steps that follow (call before
    // IniciarPasos). The default policy changes nothing.
    void FijarPolitica(const TPoliticaHuecos& politica) { politica_ = politica; }

    // Steps so far (after step 0) written with a value that came whole from
    // one sample taken before the step began (more than kToleranciaHueco
    // before its start): the steps over which a value was carried.
    int64_t PasosArrastrados() const { return pasosArrastrados_; }

    // Replaces ventanaAnterior by the window of the latest day before the
    // current window's day, down to kDiaDesde, that has samples (none when
    // no such day exists).
    void CargarAnterior();

    // State, readable for inspection and tests.
    const TVentanaDiaria& ventana() const { return *ventana_; }
    const TVentanaDiaria* ventanaAnterior() const { return ventanaAnterior_.get(); }
    int32_t iMuestra() const { return iMuestra_; }
    const TRecMedida& muestraAnt() const { return muestraAnt_; }
    const TRecMedida& muestraSig() const { return muestraSig_; }
    int32_t kPaso() const { return kPaso_; }
    int32_t nPasos() const { return nPasos_; }

  private:
    void PrepararPasos(double dtDesde, double dtHasta, double dtPaso);
    double Valor(const TRecMedida& m) const;
    void AbrirComoActual(int32_t kDia);
    std::shared_ptr<const TVentanaDiaria> Abrir(int32_t kDia);
    static void Liberar(std::shared_ptr<const TVentanaDiaria>& v) { v.reset(); }
    // Windows are read without a pass over their sample times: the cursor
    // checks each time it uses, as its walk reaches it (the samples it walks
    // over, and the ones it keeps as the earlier and next sample), so a
    // damaged file is refused before any step depends on it.
    static const TRecMedida& Comprobada(const TVentanaDiaria& v, int32_t i) {
        const TRecMedida& m = v.muestras[static_cast<std::size_t>(i)];
        if (!std::isfinite(m.dt)) [[unlikely]]
            ErrorTiempoNoFinito(v, static_cast<std::size_t>(i));
        return m;
    }
    bool VentanasValidas() const {
        return ventana_ && (!ventanaAnterior_ || (!ventanaAnterior_->muestras.empty() &&
                                                  ventanaAnterior_->kDia < ventana_->kDia));
    }
    template <bool kAngulo, bool kCuadrado, bool kAmbos = false, bool kPolitica = false>
    double PromediarPiezas(double t, int32_t& estado);
    // True when the value of sample m, used up to instant fin, is older than
    // the policy allows.
    bool Viejo(const TRecMedida& m, double fin) const {
        return politica_.huecoMaximo > 0.0 && m.calidad >= 0 &&
               fin - m.dt > politica_.huecoMaximo + kToleranciaHueco;
    }

    std::shared_ptr<TFuenteVentanas> fuente_;  // may be null
    // Invariants (VentanasValidas, asserted after every move): ventana_ is
    // never null after construction; ventanaAnterior_ is null or a window
    // with samples of a day before ventana_'s.
    std::shared_ptr<const TVentanaDiaria> ventana_;
    std::shared_ptr<const TVentanaDiaria> ventanaAnterior_;
    int32_t nid_Medida_;
    int32_t kDiaDesde_;
    int32_t kDiaHasta_;
    double valorSinDato_;
    bool esAngulo_;
    bool alCuadrado_;
    bool conCuadrados_ = false;
    double cuadrado_ = 0.0;  // the last step's mean of squares, with conCuadrados_
    TPoliticaHuecos politica_;
    int64_t pasosArrastrados_ = 0;
    int32_t iMuestra_ = 0;
    TRecMedida muestraAnt_{};
    TRecMedida muestraSig_{};
    double dtDesde_ = 0.0;
    double dtHasta_ = 0.0;
    double dtPaso_ = 0.0;
    int32_t kPaso_ = 0;
    int32_t nPasos_ = 0;
    // The sine and cosine of the last angle taken (an angle that repeats,
    // as unchanged values stored again do, is not computed again): the bits
    // of the angle, and whether there is one yet.
    uint64_t bitsAngulo_ = 0;
    bool hayAngulo_ = false;
    double cosAngulo_ = 0.0, senoAngulo_ = 0.0;
};

}  // namespace varn
