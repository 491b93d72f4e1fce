#include "muestras.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "aleatorio.h"
#include "support/fechas.h"

namespace varn::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSegundo = 1.0 / 86400.0;

// A sum of sines of absolute time (days) with random phases and slightly
// jittered periods: a smooth, bounded signal, the same whatever day asks.
class Ondas {
  public:
    Ondas() = default;
    Ondas(uint64_t semilla, std::initializer_list<std::array<double, 2>> ampPeriodo) {
        Xoshiro256 r(semilla);
        for (const auto& [amp, periodo] : ampPeriodo) {
            if (n_ == amp_.size()) break;
            amp_[n_] = amp;
            omega_[n_] = 2 * kPi / (periodo * r.Uniforme(0.8, 1.25));
            fase_[n_] = r.Uniforme(0, 2 * kPi);
            ++n_;
        }
    }
    double operator()(double t) const {
        double s = 0;
        for (size_t i = 0; i < n_; ++i) s += amp_[i] * std::sin(omega_[i] * t + fase_[i]);
        return s;
    }

  private:
    std::array<double, 5> amp_{}, omega_{}, fase_{};
    size_t n_ = 0;
};

double Campana(double x, double centro, double ancho) {
    const double z = (x - centro) / ancho;
    return std::exp(-0.5 * z * z);
}

// Fraction of rated power a wind turbine gives at speed v (m/s).
double CurvaEolica(double v) {
    if (v < 3.0 || v >= 25.0) return 0.0;
    if (v >= 12.5) return 1.0;
    const double x = (v - 3.0) / 9.5;
    return x * x * x;
}

// Sine of the sun's elevation at date-time t, from the day of the year and the
// latitude; the clock is taken as solar time shifted by half an hour.
double SenoElevacion(double t, double latitud) {
    const PartesFechaHora p = DescomponerFechaHora(std::floor(t));
    const double diaDelAnio = (p.mes - 1) * 30.44 + p.dia;
    const double declinacion = -23.44 * kPi / 180 * std::cos(2 * kPi * (diaDelAnio + 10) / 365.0);
    const double fi = latitud * kPi / 180;
    const double horario = 2 * kPi * (t - std::floor(t) - 0.5 - 0.5 / 24);
    return std::sin(fi) * std::sin(declinacion) +
           std::cos(fi) * std::cos(declinacion) * std::cos(horario);
}

double Redondear(double v, double paso) { return std::round(v / paso) * paso; }

// Level of a dispatch block k (a fraction of installed power), chosen by the
// block's own seed so that neighbouring days agree on it.
double NivelBloque(uint64_t semilla, int64_t k, Senal s) {
    Xoshiro256 r(Semilla(semilla, {k, 0xb10c}));
    switch (s) {
        case Senal::PotenciaHidraulica: {
            static constexpr double kNiveles[] = {0.0, 0.25, 0.5, 0.75, 0.95};
            return kNiveles[r.Entero(0, 4)];
        }
        case Senal::PotenciaTermica:
            return r.Bernoulli(0.45) ? r.Uniforme(0.55, 1.0) : 0.0;
        default:  // availability
            return r.Bernoulli(0.1) ? 0.0 : 1.0;
    }
}

// The smooth part of a measure's signal and its sampling habits.
class Modelo {
  public:
    Modelo(const Medida& m, const Central* c, uint64_t semilla)
        : s_(m.senal),
          escala_(m.escala),
          latitud_(c ? c->latitud : -33.0),
          semillaBloques_(Semilla(semilla, {m.central, m.nid, 0xd15})) {
        // The plant's weather: shared by all its measures.
        const int64_t planta = c ? c->nid : m.nid;
        Xoshiro256 r(Semilla(semilla, {planta, 0xc11a}));
        vientoMedio_ = r.Uniforme(6.0, 9.0);
        direccionBase_ = r.Uniforme(0, 360);
        viento_ = Ondas(Semilla(semilla, {planta, 1}),
                        {{3.0, 3.7}, {2.0, 1.3}, {1.2, 0.41}, {0.6, 0.13}, {0.3, 0.05}});
        direccion_ = Ondas(Semilla(semilla, {planta, 2}), {{150, 4.1}, {60, 0.9}, {15, 0.2}});
        nubes_ = Ondas(Semilla(semilla, {planta, 3}), {{0.5, 2.9}, {0.3, 0.7}, {0.2, 0.08}});
        propia_ = Ondas(Semilla(semilla, {m.nid, 4}), {{0.5, 5.3}, {0.3, 1.7}, {0.2, 0.35}});
        lenta_ = Ondas(Semilla(semilla, {m.nid, 5}), {{1.0, 23.0}, {0.5, 9.0}});
    }

    double Viento(double t) const {
        return std::max(0.3, vientoMedio_ + viento_(t) + 0.8 * std::sin(2 * kPi * (t - 0.3)));
    }

    // Value without noise at date-time t.
    double Lento(double t) const {
        const double frac = t - std::floor(t);
        switch (s_) {
            case Senal::VelocidadViento:
                return Viento(t);
            case Senal::DireccionViento:
                return direccionBase_ + direccion_(t);
            case Senal::PotenciaEolica:
                return escala_ * (0.95 + 0.04 * propia_(t)) * CurvaEolica(Viento(t));
            case Senal::Irradiancia:
                return Irradiancia(t);
            case Senal::PotenciaSolar:
                return std::min(escala_, escala_ * Irradiancia(t) / 1000.0 * 0.9);
            case Senal::Temperatura: {
                const PartesFechaHora p = DescomponerFechaHora(std::floor(t));
                const double estacion =
                    std::cos(2 * kPi * ((p.mes - 1) * 30.44 + p.dia - 15) / 365);
                return 17 + 7 * estacion + 5 * std::sin(2 * kPi * (t - 0.375)) + 2 * propia_(t);
            }
            case Senal::PotenciaHidraulica:
            case Senal::PotenciaTermica:
            case Senal::Disponibilidad:
                return escala_ * Bloque(t);
            case Senal::PotenciaBiomasa:
                return escala_ * (0.8 + 0.08 * propia_(t));
            case Senal::Intercambio:
                return escala_ * 0.5 * propia_(t);
            case Senal::Demanda: {
                const int64_t dia = static_cast<int64_t>(std::floor(t));
                const bool finDeSemana = dia % 7 <= 1;  // day 0 was a Saturday
                const double carga = 0.55 + 0.15 * Campana(frac, 0.45, 0.12) +
                                     0.30 * Campana(frac, 0.83, 0.07) -
                                     0.10 * Campana(frac, 0.17, 0.10) + 0.04 * propia_(t);
                return escala_ * carga * (finDeSemana ? 0.85 : 1.0);
            }
            case Senal::Reactiva:
                return escala_ * 0.12 * propia_(t);
            case Senal::NivelEmbalse:
                return 42 + 1.5 * lenta_(t);
            case Senal::FlujoLinea:
                return escala_ * (0.35 * propia_(t) + 0.15 * std::sin(2 * kPi * (t - 0.4)));
        }
        return 0;
    }

    // One sample's value: the smooth part plus the signal's own noise.
    double Muestra(Xoshiro256& r, double t) const {
        double v = Lento(t);
        switch (s_) {
            case Senal::VelocidadViento:
                v *= 1 + 0.07 * r.Normal();
                if (r.Bernoulli(0.02)) v += r.Uniforme(2.0, 6.0);  // a gust
                return Redondear(std::max(0.0, v), 0.01);
            case Senal::DireccionViento: {
                v = std::fmod(Redondear(v + 6 * r.Normal(), 0.1), 360.0);
                if (v < 0) v += 360.0;
                return v >= 359.95 ? 0.0 : Redondear(v, 0.1);
            }
            case Senal::PotenciaEolica:
                return Redondear(std::clamp(v + 0.015 * escala_ * r.Normal(), 0.0, escala_), 0.001);
            case Senal::Irradiancia:
                return v <= 0 ? 0.0 : Redondear(std::max(0.0, v * (1 + 0.02 * r.Normal())), 0.1);
            case Senal::PotenciaSolar:
                return v <= 0 ? 0.0
                              : Redondear(std::clamp(v * (1 + 0.01 * r.Normal()), 0.0, escala_),
                                          0.001);
            case Senal::Temperatura:
                return Redondear(v + 0.1 * r.Normal(), 0.1);
            case Senal::Disponibilidad:
                return v > 0 ? 1.0 : 0.0;
            case Senal::NivelEmbalse:
                return Redondear(v + 0.005 * r.Normal(), 0.01);
            case Senal::PotenciaHidraulica:
            case Senal::PotenciaTermica:
                return v <= 0 ? 0.0
                              : Redondear(std::max(0.0, v + 0.004 * escala_ * r.Normal()), 0.001);
            default:
                return Redondear(v + 0.006 * escala_ * r.Normal(), 0.001);
        }
    }

    // Mean seconds between samples around a value: busy signals report often,
    // quiet ones (night-time solar, a unit that is off) seldom.
    double PasoMedio(double valor) const {
        switch (s_) {
            case Senal::VelocidadViento:
                return 15;
            case Senal::DireccionViento:
            case Senal::PotenciaEolica:
                return 20;
            case Senal::PotenciaSolar:
            case Senal::Irradiancia:
                return valor > 0 ? 30 : 600;
            case Senal::Temperatura:
                return 120;
            case Senal::PotenciaHidraulica:
            case Senal::PotenciaTermica:
                return valor > 0 ? 45 : 300;
            case Senal::Disponibilidad:
                return 900;
            case Senal::NivelEmbalse:
                return 300;
            default:
                return 30;
        }
    }

  private:
    double Irradiancia(double t) const {
        const double e = SenoElevacion(t, latitud_);
        if (e <= 0) return 0;
        const double nube = std::clamp(0.45 + nubes_(t), 0.0, 1.0);
        return 1050 * std::pow(e, 1.15) * (1 - 0.7 * nube);
    }

    // Dispatch blocks (3 h for hydro, 12 h for thermal, a day for
    // availability) with a linear ramp from the previous block's level.
    double Bloque(double t) const {
        const double porDia = s_ == Senal::PotenciaHidraulica ? 8
                              : s_ == Senal::PotenciaTermica  ? 2
                                                              : 1;
        const double x = t * porDia;
        const auto k = static_cast<int64_t>(std::floor(x));
        const double actual = NivelBloque(semillaBloques_, k, s_);
        if (s_ == Senal::Disponibilidad) return actual;
        const double rampa = (x - std::floor(x)) / porDia * 24 * 60 / 20;  // 20 minutes
        if (rampa >= 1) return actual;
        const double previo = NivelBloque(semillaBloques_, k - 1, s_);
        return previo + (actual - previo) * rampa;
    }

    Senal s_;
    double escala_, latitud_;
    uint64_t semillaBloques_;
    double vientoMedio_ = 0, direccionBase_ = 0;
    Ondas viento_, direccion_, nubes_, propia_, lenta_;
};

}  // namespace

std::vector<TRecMedida> GenerarMuestras(const Medida& m, const Central* central, uint64_t semilla,
                                        int32_t dia, double dtHasta) {
    const Modelo modelo(m, central, semilla);
    Xoshiro256 r(Semilla(semilla, {m.nid, dia, 0x5a3}));
    const double inicio = dia;
    const double fin = std::min(dtHasta, inicio + 1.0);

    // An outage on some days: no samples at all for a while.
    double hueco = -1, finHueco = -1;
    if (r.Bernoulli(0.2)) {
        hueco = inicio + r.Uniforme(0, 22.0 / 24);
        finHueco = hueco + r.Uniforme(15, 90) / 1440;
    }
    // A burst of invalid samples on some days (a transducer fault).
    double rafaga = -1, finRafaga = -1;
    if (r.Bernoulli(0.15)) {
        rafaga = inicio + r.Uniforme(0, 23.0 / 24);
        finRafaga = rafaga + r.Uniforme(2, 10) / 1440;
    }

    std::vector<TRecMedida> muestras;
    muestras.reserve(static_cast<size_t>(86400 / 15 + 16));
    // Many days begin with a sample at midnight exactly; the rest a little later.
    double segundos = r.Bernoulli(0.6) ? 0.0 : std::round(r.Uniforme(0, 30) * 1000) / 1000;
    double previo = -1;
    for (;;) {
        const double t = inicio + segundos * kSegundo;
        if (t >= fin) break;
        if (t >= hueco && t < finHueco) {
            segundos = (finHueco - inicio) * 86400 + r.Uniforme(1, 30);
            continue;
        }
        TRecMedida x{t, modelo.Muestra(r, t), 1};
        if (r.Bernoulli(0.0015) || (t >= rafaga && t < finRafaga)) {
            x.calidad = -1;
            x.valor = r.Bernoulli(0.5) ? 0.0 : x.valor;
        } else if (r.Bernoulli(0.01)) {
            x.calidad = 0;
        }
        // Timestamps go strictly forward even after rounding.
        if (t > previo) {
            muestras.push_back(x);
            previo = t;
        }
        const double media = modelo.PasoMedio(x.valor);
        const double paso = std::clamp(-media * std::log(1.0 - r.Uniforme()), 1.0, 900.0);
        segundos = std::round((segundos + paso) * 1000) / 1000;
    }
    return muestras;
}

}  // namespace varn::sim
