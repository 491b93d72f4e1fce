#include "scada_store/cursor_scada.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

#include "support/errores.h"

namespace varn {

namespace {
constexpr double kRadianesPorGrado = 0.017453292519943295;
constexpr double kGradosPorRadian = 57.29577951308232;
}  // namespace

double CosGrados(double grados) { return std::cos(grados * kRadianesPorGrado); }
double SinGrados(double grados) { return std::sin(grados * kRadianesPorGrado); }

double AnguloDeComponentes(double x, double y) {
    if (std::fabs(x) < 1e-10) {
        if (y > 1e-10) return 90.0;
        if (y < -1e-10) return 270.0;
        return 0.0;
    }
    double d = std::atan(y / x) * kGradosPorRadian;
    if (x < 0) d += 180.0;
    if (d > 360.0) return d - 360.0;
    if (d < 0.0) return d + 360.0;
    return d;
}

namespace {

// Walks a window forward from sample a (whose dt is at or before t) over the
// samples at or before t, adding to the step's running sum s the piece of
// each sample before them, held until the next one: (d[k].dt - d[k-1].dt) *
// value of d[k-1] (squared when kCuadrado). The pieces go into s one at a
// time and in sample order, never into partial sums: the average must come
// out to the last bit as that order gives it. Their quality codes are OR-ed
// into calidades. Returns the index of the last sample walked (the next one
// is after t, or the window ends). With kAmbos the squared pieces also go
// into s2, in the same order: a second sum that does not wait for the first.
// The times walked (sample a and the ones passed) are checked on the way:
// x - x is exactly +0 for a finite x and NaN otherwise, so `tiempos` stays
// +0 unless one of them is not a finite number (a NaN or +inf time stops the
// walk instead, and the caller checks the sample it stops at).
template <bool kCuadrado, bool kAmbos = false>
inline int32_t SumarHasta(const TRecMedida* d, int32_t a, int32_t ultimo, double t, double& s,
                          double& s2, int32_t& calidades, double& tiempos) {
    auto v = [](const TRecMedida& m) { return kCuadrado ? m.valor * m.valor : m.valor; };
    double suma = s, suma2 = s2;
    double x = d[a].dt - d[a].dt;
    int32_t c = 0;
    auto pieza = [&](int32_t k) {
        const double w = d[k].dt - d[k - 1].dt;
        x += d[k].dt - d[k].dt;
        suma += w * v(d[k - 1]);
        if constexpr (kAmbos) suma2 += w * (d[k - 1].valor * d[k - 1].valor);
        c |= d[k - 1].calidad;
    };
    int32_t k = a + 1;
    // Four samples are tested with one branch; their pieces still go into
    // the sum one after the other.
    for (; k + 3 <= ultimo; k += 4) {
        const bool dentro =
            (d[k].dt <= t) & (d[k + 1].dt <= t) & (d[k + 2].dt <= t) & (d[k + 3].dt <= t);
        if (!dentro) break;
        pieza(k);
        pieza(k + 1);
        pieza(k + 2);
        pieza(k + 3);
    }
    for (; k <= ultimo && d[k].dt <= t; ++k) pieza(k);
    s = suma;
    s2 = suma2;
    calidades |= c;
    tiempos = x;
    return k - 1;
}

}  // namespace

std::shared_ptr<const TVentanaDiaria> TFuenteVentanas::Abrir(int32_t nid_Medida, int32_t kDia) {
    for (Reciente& r : recientes_) {
        if (r.nid == nid_Medida && r.kDia == kDia) {
            if (auto v = r.ventana.lock()) return v;
        }
    }
    std::shared_ptr<const TVentanaDiaria> v;
    if (omitidos_.count({nid_Medida, kDia})) {
        v = TVentanaDiaria::Create(nid_Medida, kDia, {}, -1.0, -1.0);
    } else {
        v = TVentanaDiaria::CreateFromFile(nid_Medida, kDia, false);
        if (alLeer) alLeer(*v);
    }
    recientes_[siguiente_] = Reciente{nid_Medida, kDia, v};
    siguiente_ = (siguiente_ + 1) % (sizeof recientes_ / sizeof recientes_[0]);
    return v;
}

TCursorScada::TCursorScada(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta,
                           double valorSinDato, bool esAngulo, bool alCuadrado,
                           std::shared_ptr<TFuenteVentanas> fuente,
                           std::optional<int32_t> kDiaInicial)
    : fuente_(std::move(fuente)),
      ventana_(fuente_ ? fuente_->Abrir(nid_Medida, kDiaInicial.value_or(kDiaDesde))
                       : TVentanaDiaria::CreateFromFile(nid_Medida, kDiaInicial.value_or(kDiaDesde),
                                                        false)),
      nid_Medida_(nid_Medida),
      kDiaDesde_(kDiaDesde),
      kDiaHasta_(kDiaHasta),
      valorSinDato_(valorSinDato),
      esAngulo_(esAngulo),
      alCuadrado_(alCuadrado) {
    assert(VentanasValidas());
}

std::unique_ptr<TCursorScada> TCursorScada::Create(int32_t nid_Medida, int32_t kDiaDesde,
                                                   int32_t kDiaHasta, double valorSinDato,
                                                   bool esAngulo, bool alCuadrado) {
    return std::make_unique<TCursorScada>(nid_Medida, kDiaDesde, kDiaHasta, valorSinDato, esAngulo,
                                          alCuadrado);
}

TCursorScada::~TCursorScada() = default;

double TCursorScada::Valor(const TRecMedida& m) const {
    return alCuadrado_ && !esAngulo_ ? m.valor * m.valor : m.valor;
}

std::shared_ptr<const TVentanaDiaria> TCursorScada::Abrir(int32_t kDia) {
    if (fuente_) return fuente_->Abrir(nid_Medida_, kDia);
    return TVentanaDiaria::CreateFromFile(nid_Medida_, kDia, false);
}

// Replaces the current window by the window of kDia, releasing the old one
// first so that no more than two windows are ever alive.
void TCursorScada::AbrirComoActual(int32_t kDia) {
    Liberar(ventana_);
    ventana_ = Abrir(kDia);
    iMuestra_ = 0;
}

void TCursorScada::CargarAnterior() {
    Liberar(ventanaAnterior_);
    // Day arithmetic in 64 bits: no overflow at the ends of the int32 range.
    for (int64_t k = int64_t{ventana_->kDia} - 1; k >= kDiaDesde_; --k) {
        auto v = Abrir(static_cast<int32_t>(k));
        if (!v->muestras.empty()) {
            ventanaAnterior_ = std::move(v);
            assert(VentanasValidas());
            return;
        }
        Liberar(v);
    }
}

void TCursorScada::Posicionar(double t, int32_t& estado) {
    assert(VentanasValidas());
    const double dia = std::trunc(t);
    if (!(dia >= kDiaDesde_)) {  // also a NaN time
        estado = -1;
        return;
    }
    if (dia > kDiaHasta_) {
        estado = 1;
        return;
    }
    const auto k = static_cast<int32_t>(dia);
    bool cargada = false;
    if (ventana_->kDia != k) {
        Liberar(ventanaAnterior_);  // refreshed below
        AbrirComoActual(k);
        cargada = true;
    }
    if (ventana_->muestras.empty()) {
        Liberar(ventanaAnterior_);
        for (int64_t kk = int64_t{k} - 1; kk >= kDiaDesde_ && ventana_->muestras.empty(); --kk) {
            AbrirComoActual(static_cast<int32_t>(kk));
            cargada = true;
        }
        if (ventana_->muestras.empty()) {
            estado = -3;
            return;
        }
    }
    if (cargada) CargarAnterior();

    int r = BuscarIndice(iMuestra_, ventana_->muestras, t);
    if (r == -1 && ventanaAnterior_ && !ventanaAnterior_->muestras.empty()) {
        Liberar(ventana_);
        ventana_ = std::move(ventanaAnterior_);
        CargarAnterior();
        iMuestra_ = static_cast<int32_t>(ventana_->muestras.size()) - 1;
        r = BuscarIndice(iMuestra_, ventana_->muestras, t);
    }
    assert(VentanasValidas());
    estado = r == -1 ? -1 : 0;
}

const TRecMedida* TCursorScada::MuestraEn(double t) {
    int32_t estado = 0;
    Posicionar(t, estado);
    if (estado != 0) {
        iMuestra_ = -1;
        return nullptr;
    }
    return &Comprobada(*ventana_, iMuestra_);
}

const TRecMedida* TCursorScada::SiguienteMuestra(double limite) {
    assert(VentanasValidas());
    {
        const TDAOfRecMedida& m = ventana_->muestras;
        if (iMuestra_ + 1 < static_cast<int32_t>(m.size())) {
            return &Comprobada(*ventana_, ++iMuestra_);
        }
    }
    // Walk to later days while the limit allows, keeping the last window
    // with samples as the earlier window.
    while (limite > ventana_->kDia && ventana_->kDia < std::numeric_limits<int32_t>::max()) {
        const int32_t k = ventana_->kDia;
        if (!ventana_->muestras.empty()) {
            Liberar(ventanaAnterior_);
            ventanaAnterior_ = std::move(ventana_);
        } else {
            Liberar(ventana_);
        }
        ventana_ = Abrir(k + 1);
        iMuestra_ = 0;
        assert(VentanasValidas());
        if (!ventana_->muestras.empty()) return &Comprobada(*ventana_, 0);
        // Only a day with no file or no samples is passed over here; a
        // window opened by the walk keeps iMuestra 0 until one has samples.
    }
    // No later day was reached: the cursor stays where it is. (When the
    // walk did not open anything, the current window's own first sample is
    // not "later" and is not given again.)
    return nullptr;
}

void TCursorScada::PrepararPasos(double dtDesde, double dtHasta, double dtPaso) {
    if (!(dtPaso > 0.0) || !std::isfinite(dtPaso)) {
        throw Excepcion("TCursorScada.IniciarPasos: el paso debe ser mayor que cero");
    }
    dtDesde_ = dtDesde;
    dtHasta_ = dtHasta;
    dtPaso_ = dtPaso;
    kPaso_ = 0;
    // Clamped before the conversion, so that an absurd range cannot overflow.
    const double pasos = std::trunc((dtHasta - dtDesde) / dtPaso) + 1.0;
    nPasos_ =
        static_cast<int32_t>(std::clamp(std::isnan(pasos) ? 0.0 : pasos, -1.0,
                                        static_cast<double>(std::numeric_limits<int32_t>::max())));
}

double TCursorScada::IniciarPasos(double dtDesde, double dtHasta, double dtPaso, int32_t& estado) {
    PrepararPasos(dtDesde, dtHasta, dtPaso);
    estado = 0;
    if (const TRecMedida* p = MuestraEn(dtDesde)) {
        muestraAnt_ = *p;
    } else {
        estado = -1;
        muestraAnt_ = TRecMedida{-1.0, valorSinDato_, kCalidadMarcador};
    }
    if (const TRecMedida* q = SiguienteMuestra(dtHasta)) {
        muestraSig_ = *q;
    } else {
        estado = estado == 0 ? 1 : -2;
        muestraSig_.dt = -1.0;
        muestraSig_.calidad = kCalidadMarcador;
    }
    if (muestraAnt_.calidad < 0) {
        cuadrado_ = kValorInvalido;
        return kValorInvalido;
    }
    if (Viejo(muestraAnt_, dtDesde)) {
        estado = kEstadoViejo;
        cuadrado_ = valorSinDato_;
        return valorSinDato_;
    }
    cuadrado_ = muestraAnt_.valor * muestraAnt_.valor;
    return alCuadrado_ ? cuadrado_ : muestraAnt_.valor;
}

// The walk keeps muestraAnt as the last sample with dt <= t of the last step
// (compared exactly: only the first instant's search allows BuscarIndice's
// tolerance) and muestraSig as the next sample, iMuestra on it in the
// current window; once no later sample exists up to dtHasta it gives no data
// for every later step, whatever it holds. That is a function of the time
// of step kPaso - 1 alone, and is rebuilt here from the store.
void TCursorScada::ContinuarPasos(double dtDesde, double dtHasta, double dtPaso, int32_t kPaso) {
    if (kPaso <= 1) {
        int32_t estado = 0;
        IniciarPasos(dtDesde, dtHasta, dtPaso, estado);
        return;
    }
    PrepararPasos(dtDesde, dtHasta, dtPaso);
    kPaso_ = kPaso - 1;
    const double t = kPaso_ * dtPaso_ + dtDesde_;  // as SiguientePasoPromedio computes it
    const TRecMedida marcador{-1.0, valorSinDato_, kCalidadMarcador};
    muestraAnt_ = marcador;
    int32_t estado = 0;
    Posicionar(t, estado);
    bool conAnterior = false;  // muestraAnt is a sample of the store
    if ((estado == 0 || estado == -1) && !ventana_->muestras.empty()) {
        // The search counts a sample up to 0.1 ms after t as at t: go back
        // to the last one at or before t, into the earlier day when none of
        // this day is.
        const TDAOfRecMedida& m = ventana_->muestras;
        if (estado == -1) iMuestra_ = 0;
        while (iMuestra_ > 0 && m[iMuestra_].dt > t) --iMuestra_;
        if (Comprobada(*ventana_, iMuestra_).dt <= t) {
            muestraAnt_ = m[iMuestra_];
            conAnterior = true;
        } else {
            if (!ventanaAnterior_) CargarAnterior();
            if (ventanaAnterior_) {
                muestraAnt_ = Comprobada(
                    *ventanaAnterior_, static_cast<int32_t>(ventanaAnterior_->muestras.size()) - 1);
            }
            // The next sample is this window's first.
            muestraSig_ = Comprobada(*ventana_, 0);
            assert(VentanasValidas());
            return;
        }
    }
    const TRecMedida* q = estado == 1 ? nullptr : SiguienteMuestra(dtHasta_);
    if (q) {
        muestraSig_ = *q;
    } else {
        // No later sample: the walk gives no data from here on.
        muestraSig_ = conAnterior ? muestraAnt_ : marcador;
    }
    assert(VentanasValidas());
}

void TCursorScada::SumarTambienCuadrados() {
    if (esAngulo_ || alCuadrado_) {
        throw Excepcion(
            "TCursorScada.SumarTambienCuadrados: solo para un cursor de valores sin elevar");
    }
    conCuadrados_ = true;
}

double TCursorScada::SiguientePasoPromedio(double& t, int32_t& estado) {
    ++kPaso_;
    if (kPaso_ >= nPasos_) {
        kPaso_ = nPasos_;  // stays past the end on every later call
        estado = -1;
        if (conCuadrados_) cuadrado_ = valorSinDato_;
        return valorSinDato_;
    }
    t = kPaso_ * dtPaso_ + dtDesde_;
    if (muestraSig_.dt > t) {
        estado = 0;
        // The whole step is held by muestraAnt.
        if (muestraAnt_.calidad >= 0) {
            if (Viejo(muestraAnt_, t)) {
                estado = kEstadoViejo;
                if (conCuadrados_) cuadrado_ = valorSinDato_;
                return valorSinDato_;
            }
            if (muestraAnt_.dt < t - dtPaso_ - kToleranciaHueco) ++pasosArrastrados_;
        }
        if (conCuadrados_) {
            cuadrado_ =
                muestraAnt_.calidad < 0 ? kValorInvalido : muestraAnt_.valor * muestraAnt_.valor;
        }
        if (muestraAnt_.calidad < 0) return kValorInvalido;
        return Valor(muestraAnt_);
    }

    if (politica_.Activa()) {
        if (conCuadrados_) return PromediarPiezas<false, false, true, true>(t, estado);
        if (esAngulo_) return PromediarPiezas<true, false, false, true>(t, estado);
        if (alCuadrado_) return PromediarPiezas<false, true, false, true>(t, estado);
        return PromediarPiezas<false, false, false, true>(t, estado);
    }
    if (conCuadrados_) return PromediarPiezas<false, false, true>(t, estado);
    if (esAngulo_) return PromediarPiezas<true, false>(t, estado);
    if (alCuadrado_) return PromediarPiezas<false, true>(t, estado);
    return PromediarPiezas<false, false>(t, estado);
}

// Steps 4 to 6 of a step in which at least one sample starts: each sample
// holds from its time to the next one's, the value held at the interval's
// start from the start, the last one up to t. The samples of the current
// window are walked directly; SiguienteMuestra is called only when the
// window is exhausted. Once an invalid sample has governed a piece the result
// is -555555.0, so the sum may go on without checking (it is then unused):
// the quality codes of the governing samples are OR-ed, and the sign bit
// of the result tells whether any was negative. With kPolitica (a policy for
// holes, TPoliticaHuecos) the pieces of invalid samples are left out of the
// sums, the valid time is added up beside them, and each sample is walked
// one at a time (the same pieces in the same order as SumarHasta adds them).
template <bool kAngulo, bool kCuadrado, bool kAmbos, bool kPolitica>
double TCursorScada::PromediarPiezas(double t, int32_t& estado) {
    int32_t calidades = 0;
    double s = 0.0, s2 = 0.0, x = 0.0, y = 0.0;
    double valido = 0.0;  // with kPolitica: the step's valid time
    bool viejo = false;   // with kPolitica: a counted piece is too old
    double inicio = t - dtPaso_;
    TRecMedida ant = muestraAnt_;
    TRecMedida p = muestraSig_;  // p.dt <= t: it starts inside the interval
    auto pieza = [&](double fin) {
        calidades |= ant.calidad;
        const double w = fin - inicio;
        if constexpr (kPolitica) {
            if (ant.calidad < 0) return;
            viejo = viejo || Viejo(ant, fin);
            valido += w;
        }
        if constexpr (kAngulo) {
            // The same calls in the same order, once per distinct angle.
            const auto bits = std::bit_cast<uint64_t>(ant.valor);
            if (!hayAngulo_ || bits != bitsAngulo_) {
                cosAngulo_ = CosGrados(ant.valor);
                senoAngulo_ = SinGrados(ant.valor);
                bitsAngulo_ = bits;
                hayAngulo_ = true;
            }
            x += w * cosAngulo_;
            y += w * senoAngulo_;
        } else if constexpr (kCuadrado) {
            s += w * (ant.valor * ant.valor);
        } else {
            s += w * ant.valor;
            if constexpr (kAmbos) s2 += w * (ant.valor * ant.valor);
        }
    };
    for (;;) {
        pieza(p.dt);
        ant = p;
        inicio = p.dt;
        // p is sample iMuestra of the current window (or a placeholder when
        // the samples had already run out): walk the window past t.
        const TRecMedida* d = ventana_->muestras.data();
        const auto ultimo = static_cast<int32_t>(ventana_->muestras.size()) - 1;
        const int32_t desde = iMuestra_;
        int32_t i = iMuestra_;
        double tiempos = 0.0;  // +0 while every time walked is finite (see SumarHasta)
        if constexpr (kAngulo || kPolitica) {
            while (i < ultimo && d[i + 1].dt <= t) {
                ++i;
                tiempos += d[i].dt - d[i].dt;
                pieza(d[i].dt);
                ant = d[i];
                inicio = ant.dt;
            }
        } else {
            if (i < ultimo && d[i + 1].dt <= t) {
                pieza(d[i + 1].dt);
                i = SumarHasta<kCuadrado, kAmbos>(d, i + 1, ultimo, t, s, s2, calidades, tiempos);
                ant = d[i];
                inicio = ant.dt;
            }
        }
        if (tiempos != 0.0) [[unlikely]]
            ErrorTiempoNoFinito(*ventana_, static_cast<std::size_t>(std::max(desde, 0)));
        if (i < ultimo) {
            iMuestra_ = i + 1;
            p = Comprobada(*ventana_, iMuestra_);
            break;
        }
        iMuestra_ = i;
        const TRecMedida* q = SiguienteMuestra(dtHasta_);
        if (!q) {
            // The samples ran out: the partial sum is dropped and muestraSig
            // left as it was, so every later step also gives valorSinDato.
            muestraAnt_ = ant;
            estado = 1;
            if constexpr (kAmbos) cuadrado_ = valorSinDato_;
            return valorSinDato_;
        }
        p = *q;
        if (p.dt > t) break;
    }
    pieza(t);
    muestraAnt_ = ant;
    muestraSig_ = p;
    estado = 0;
    double divisor = dtPaso_;
    if constexpr (kPolitica) {
        if (calidades < 0) {
            const double cobertura = politica_.coberturaMinima;
            if (!(cobertura > 0.0 && valido > 0.0 &&
                  valido >= cobertura * dtPaso_ - kToleranciaCobertura)) {
                if constexpr (kAmbos) cuadrado_ = kValorInvalido;
                return kValorInvalido;
            }
            divisor = valido;
        }
        if (viejo) {
            estado = kEstadoViejo;
            if constexpr (kAmbos) cuadrado_ = valorSinDato_;
            return valorSinDato_;
        }
    } else if (calidades < 0) {
        if constexpr (kAmbos) cuadrado_ = kValorInvalido;
        return kValorInvalido;
    }
    if constexpr (kAngulo) {
        return AnguloDeComponentes(x, y);
    } else {
        if constexpr (kAmbos) cuadrado_ = s2 / divisor;
        return s / divisor;
    }
}

}  // namespace varn
