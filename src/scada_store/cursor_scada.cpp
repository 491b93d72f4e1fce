#include "scada_store/cursor_scada.h"

#include <algorithm>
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

TCursorScada::TCursorScada(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta,
                           double valorSinDato, bool esAngulo, bool alCuadrado)
    : ventana_(TVentanaDiaria::CreateFromFile(nid_Medida, kDiaDesde)),
      nid_Medida_(nid_Medida),
      kDiaDesde_(kDiaDesde),
      kDiaHasta_(kDiaHasta),
      valorSinDato_(valorSinDato),
      esAngulo_(esAngulo),
      alCuadrado_(alCuadrado) {}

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

// Replaces the current window by the window of kDia, releasing the old one
// first so that no more than two windows are ever alive.
void TCursorScada::AbrirComoActual(int32_t kDia) {
    ventana_.reset();
    ventana_ = TVentanaDiaria::CreateFromFile(nid_Medida_, kDia);
    iMuestra_ = 0;
}

void TCursorScada::CargarAnterior() {
    ventanaAnterior_.reset();
    for (int32_t k = ventana_->kDia - 1; k >= kDiaDesde_; --k) {
        auto v = TVentanaDiaria::CreateFromFile(nid_Medida_, k);
        if (!v->muestras.empty()) {
            ventanaAnterior_ = std::move(v);
            return;
        }
    }
}

void TCursorScada::Posicionar(double t, int32_t& estado) {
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
        ventanaAnterior_.reset();  // refreshed below
        AbrirComoActual(k);
        cargada = true;
    }
    if (ventana_->muestras.empty()) {
        ventanaAnterior_.reset();
        for (int32_t kk = k - 1; kk >= kDiaDesde_ && ventana_->muestras.empty(); --kk) {
            AbrirComoActual(kk);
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
        ventana_ = std::move(ventanaAnterior_);
        CargarAnterior();
        iMuestra_ = static_cast<int32_t>(ventana_->muestras.size()) - 1;
        r = BuscarIndice(iMuestra_, ventana_->muestras, t);
    }
    estado = r == -1 ? -1 : 0;
}

const TRecMedida* TCursorScada::MuestraEn(double t) {
    int32_t estado = 0;
    Posicionar(t, estado);
    if (estado != 0) {
        iMuestra_ = -1;
        return nullptr;
    }
    return &ventana_->muestras[iMuestra_];
}

const TRecMedida* TCursorScada::SiguienteMuestra(double limite) {
    {
        const TDAOfRecMedida& m = ventana_->muestras;
        if (iMuestra_ + 1 < static_cast<int32_t>(m.size())) return &m[++iMuestra_];
    }
    // Walk to later days while the limit allows, keeping the last window
    // with samples as the earlier window.
    while (limite > ventana_->kDia) {
        const int32_t k = ventana_->kDia;
        if (!ventana_->muestras.empty()) {
            ventanaAnterior_ = std::move(ventana_);
        } else {
            ventana_.reset();
        }
        ventana_ = TVentanaDiaria::CreateFromFile(nid_Medida_, k + 1);
        iMuestra_ = 0;
        if (!ventana_->muestras.empty()) return &ventana_->muestras[0];
        // Only a day with no file or no samples is passed over here; a
        // window opened by the walk keeps iMuestra 0 until one has samples.
    }
    // No later day was reached: the cursor stays where it is. (When the
    // walk did not open anything, the current window's own first sample is
    // not "later" and is not given again.)
    return nullptr;
}

double TCursorScada::IniciarPasos(double dtDesde, double dtHasta, double dtPaso, int32_t& estado) {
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
    if (muestraAnt_.calidad < 0) return kValorInvalido;
    return alCuadrado_ ? muestraAnt_.valor * muestraAnt_.valor : muestraAnt_.valor;
}

double TCursorScada::SiguientePasoPromedio(double& t, int32_t& estado) {
    ++kPaso_;
    if (kPaso_ >= nPasos_) {
        kPaso_ = nPasos_;  // stays past the end on every later call
        estado = -1;
        return valorSinDato_;
    }
    t = kPaso_ * dtPaso_ + dtDesde_;
    if (muestraSig_.dt > t) {
        estado = 0;
        if (muestraAnt_.calidad < 0) return kValorInvalido;
        return Valor(muestraAnt_);
    }

    bool valido = true;
    double s = 0.0, x = 0.0, y = 0.0;
    double inicio = t - dtPaso_;
    // Adds the piece [inicio, fin) held by muestraAnt.
    auto acumular = [&](double fin) {
        if (!valido) return;
        if (muestraAnt_.calidad < 0) {
            valido = false;
            return;
        }
        const double w = fin - inicio;
        if (esAngulo_) {
            x += w * CosGrados(muestraAnt_.valor);
            y += w * SinGrados(muestraAnt_.valor);
        } else {
            s += w * Valor(muestraAnt_);
        }
    };

    TRecMedida p = muestraSig_;
    bool existe = true;
    while (p.dt <= t) {
        acumular(p.dt);
        muestraAnt_ = p;
        inicio = p.dt;
        // The next sample: within the current window directly, else through
        // SiguienteMuestra, which opens later days.
        const TDAOfRecMedida& m = ventana_->muestras;
        if (iMuestra_ + 1 < static_cast<int32_t>(m.size())) {
            p = m[++iMuestra_];
        } else if (const TRecMedida* q = SiguienteMuestra(dtHasta_)) {
            p = *q;
        } else {
            existe = false;
            break;
        }
    }
    if (!existe) {
        // The samples ran out: the partial sum is dropped and muestraSig left
        // as it was, so every later step also gives valorSinDato.
        estado = 1;
        return valorSinDato_;
    }
    acumular(t);
    muestraSig_ = p;
    estado = 0;
    if (!valido) return kValorInvalido;
    return esAngulo_ ? AnguloDeComponentes(x, y) : s / dtPaso_;
}

}  // namespace varn
