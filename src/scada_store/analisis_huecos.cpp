#include "scada_store/analisis_huecos.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "scada_store/ventana_diaria.h"
#include "support/hilos_trabajo.h"

namespace varn {
namespace {

// The interval of the job: from midnight starting diaDesde to midnight
// ending diaHasta, and the days its walk opens.
struct Intervalo {
    Intervalo(int32_t desde, int32_t hasta)
        : diaHasta(hasta),
          inicio(desde),
          fin(static_cast<double>(hasta) + 1.0),
          primerDia(int64_t{desde} - 1),
          ultimoDia(int64_t{hasta} + 1) {}
    int32_t diaHasta;
    double inicio, fin;
    // Day numbers in 64 bits: no overflow at the ends of the int32 range.
    int64_t primerDia, ultimoDia;
    int64_t Dias() const { return std::max<int64_t>(ultimoDia - primerDia + 1, 0); }
};

// The value being held is known by the time of the valid sample whose value
// it is; nothing held is a hold since +infinity, whose carry (-infinity) is
// never the longest.
constexpr double kNadaSostenido = std::numeric_limits<double>::infinity();

// Ends the carry held since `desde` at `hasta` (a new sample's time), keeping
// it in maximo/muestra when it is the longest so far: only a strictly longer
// carry replaces an earlier one. Carries are cut at the interval's end, and
// one that ends at or before its start does not count.
inline void TerminarArrastre(double& maximo, double& muestra, double& desde, double hasta,
                             const Intervalo& iv) {
    const double corte = std::min(hasta, iv.fin);
    if (corte > iv.inicio && corte - desde > maximo) {
        maximo = corte - desde;
        muestra = desde;
    }
    desde = kNadaSostenido;
}

// What the walk of one day or more finds on its own, starting with nothing
// held: its holes, the longest carry that ends inside it, the first sample
// it walks (which ends the carry coming from the days before) and the value
// held at its end.
struct Tramo {
    TAnalisisHuecos h;
    bool hayMuestra = false;
    double primera = 0.0;
    double sostenidaAlFinal = kNadaSostenido;
};

// Adds to `t` the later days `sig`, as one walk over both would find them:
// the carry held at t's end is ended by sig's first sample, then sig's own
// carries follow, in the walk's order of comparisons.
void Seguir(Tramo& t, const Tramo& sig, const Intervalo& iv) {
    const auto anadir = [](std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
    };
    anadir(t.h.fueraDelIndice, sig.h.fueraDelIndice);
    anadir(t.h.sinMuestras, sig.h.sinMuestras);
    anadir(t.h.soloInvalidas, sig.h.soloInvalidas);
    if (!sig.hayMuestra) return;
    if (!t.hayMuestra) {
        t.hayMuestra = true;
        t.primera = sig.primera;
    }
    TerminarArrastre(t.h.arrastreMaximo, t.h.muestraArrastre, t.sostenidaAlFinal, sig.primera, iv);
    if (sig.h.arrastreMaximo > t.h.arrastreMaximo) {
        t.h.arrastreMaximo = sig.h.arrastreMaximo;
        t.h.muestraArrastre = sig.h.muestraArrastre;
    }
    t.sostenidaAlFinal = sig.sostenidaAlFinal;
}

// One day's window as the analysis sees it.
struct Dia {
    Tramo tramo;  // its walk (no lists)
    bool vacio = true;
    bool soloInvalidas = false;
};

// Walks a day's window; false when a time is not a finite number.
bool ResumirDia(const TVentanaDiaria& v, const Intervalo& iv, Dia& dia) {
    dia.vacio = v.muestras.empty();
    dia.soloInvalidas =
        !dia.vacio && std::all_of(v.muestras.begin(), v.muestras.end(),
                                  [](const TRecMedida& r) { return r.calidad < 0; });
    Tramo& t = dia.tramo;
    if (!dia.vacio) {
        t.hayMuestra = true;
        t.primera = v.muestras.front().dt;
    }
    // The state is kept in locals, so that it stays in registers over the
    // tens of thousands of samples of a day: this runs beside the cursors on
    // every day. x - x is exactly +0 for a finite x and NaN otherwise: a time
    // that is not a finite number is found once the day is walked; it only
    // spoils figures that the error then discards.
    bool malos = false;
    double desde = kNadaSostenido;
    double maximo = 0.0, muestra = 0.0;  // the longest carry ended in the day
    for (const TRecMedida& r : v.muestras) {
        const double dt = r.dt;
        malos |= !(dt - dt == 0.0);
        TerminarArrastre(maximo, muestra, desde, dt, iv);  // any sample, valid or not, is a new one
        if (dt >= iv.fin) break;
        if (r.calidad >= 0) desde = dt;
    }
    t.h.arrastreMaximo = maximo;
    t.h.muestraArrastre = muestra;
    t.sostenidaAlFinal = desde;
    return !malos;
}

}  // namespace

struct TDiasLeidos::Datos {
    explicit Datos(const Intervalo& i) : iv(i) {}
    const Intervalo iv;
    std::mutex mutex;
    std::map<std::pair<int32_t, int32_t>, Dia> dias;  // (nid, day)
};

TDiasLeidos::TDiasLeidos(int32_t diaDesde, int32_t diaHasta)
    : datos_(std::make_unique<Datos>(Intervalo(diaDesde, diaHasta))) {}

TDiasLeidos::~TDiasLeidos() = default;

void TDiasLeidos::Anotar(const TVentanaDiaria& v) {
    const std::pair<int32_t, int32_t> clave{v.nid_Medida, v.kDia};
    {
        const std::lock_guard<std::mutex> cerrojo(datos_->mutex);
        if (datos_->dias.count(clave)) return;
    }
    // Walked outside the lock, on the reader's thread, while the window is
    // fresh in its cache.
    Dia dia;
    if (!ResumirDia(v, datos_->iv, dia)) return;
    const std::lock_guard<std::mutex> cerrojo(datos_->mutex);
    datos_->dias.emplace(clave, std::move(dia));
}

namespace {

// The walk of days d0 .. d1 of a measure, each day taken from `leidos` when
// noted there, else read from its file.
Tramo RecorrerDias(const TPedidoHuecos& m, const Intervalo& iv, int64_t d0, int64_t d1,
                   const TDiasLeidos::Datos* leidos) {
    Tramo t;
    for (int64_t d = d0; d <= d1; ++d) {
        if (std::find(m.diasOmitidos.begin(), m.diasOmitidos.end(), d) != m.diasOmitidos.end()) {
            continue;
        }
        const bool delIntervalo = d <= iv.diaHasta;
        const bool listado = std::binary_search(m.diasListados.begin(), m.diasListados.end(), d);
        if (delIntervalo && !listado) t.h.fueraDelIndice.push_back(static_cast<int32_t>(d));
        const Dia* dia = nullptr;
        if (leidos) {
            const auto it = leidos->dias.find({m.nid_Medida, static_cast<int32_t>(d)});
            if (it != leidos->dias.end()) dia = &it->second;
        }
        Dia propio;
        if (!dia) {
            // The sample times are checked in the walk, not in a pass of the read.
            const auto v =
                TVentanaDiaria::CreateFromFile(m.nid_Medida, static_cast<int32_t>(d), false);
            if (!ResumirDia(*v, iv, propio)) ErrorTiempoNoFinito(*v, 0);
            dia = &propio;
        }
        if (delIntervalo && listado) {
            if (dia->vacio) {
                t.h.sinMuestras.push_back(static_cast<int32_t>(d));
            } else if (dia->soloInvalidas) {
                t.h.soloInvalidas.push_back(static_cast<int32_t>(d));
            }
        }
        Seguir(t, dia->tramo, iv);
    }
    return t;
}

// Joins the ranges of one measure, in day order, into what one walk of all
// their days finds.
TAnalisisHuecos Unir(std::span<Tramo> tramos, const Intervalo& iv) {
    Tramo todo;
    for (const Tramo& t : tramos) Seguir(todo, t, iv);
    // A value with no later sample at all is not carried: the job writes
    // no data after the last sample.
    return std::move(todo.h);
}

// Days of range r of `tramos` over the interval's days.
std::pair<int64_t, int64_t> DiasDelTramo(const Intervalo& iv, int64_t r, int64_t tramos) {
    const int64_t dias = iv.Dias();
    return {iv.primerDia + dias * r / tramos, iv.primerDia + dias * (r + 1) / tramos - 1};
}

}  // namespace

TAnalisisHuecos AnalizarHuecos(int32_t nid_Medida, int32_t diaDesde, int32_t diaHasta,
                               const std::vector<int32_t>& diasListados,
                               const std::vector<int32_t>& diasOmitidos) {
    return AnalizarHuecosEnTramos({nid_Medida, diasListados, diasOmitidos}, diaDesde, diaHasta, 1);
}

TAnalisisHuecos AnalizarHuecosEnTramos(const TPedidoHuecos& medida, int32_t diaDesde,
                                       int32_t diaHasta, int64_t tramos) {
    const Intervalo iv(diaDesde, diaHasta);
    tramos = std::clamp<int64_t>(tramos, 1, std::max<int64_t>(iv.Dias(), 1));
    std::vector<Tramo> partes;
    for (int64_t r = 0; r < tramos; ++r) {
        const auto [d0, d1] = DiasDelTramo(iv, r, tramos);
        partes.push_back(RecorrerDias(medida, iv, d0, d1, nullptr));
    }
    return Unir(partes, iv);
}

std::vector<TAnalisisHuecos> AnalizarHuecosDeMedidas(std::span<const TPedidoHuecos> medidas,
                                                     int32_t diaDesde, int32_t diaHasta, int hilos,
                                                     const TDiasLeidos* leidos) {
    const Intervalo iv(diaDesde, diaHasta);
    // Notes taken for other days than these would not be the same walk.
    const TDiasLeidos::Datos* notas = leidos ? leidos->datos_.get() : nullptr;
    if (notas && !(notas->iv.inicio == iv.inicio && notas->iv.fin == iv.fin)) notas = nullptr;
    // One range a day at most; with one thread, one range a measure.
    const auto tramos =
        static_cast<size_t>(std::clamp<int64_t>(hilos, 1, std::max<int64_t>(iv.Dias(), 1)));
    std::vector<Tramo> partes(medidas.size() * tramos);
    std::vector<std::exception_ptr> errores(partes.size());
    EjecutarEnHilos(partes.size(), hilos, [&](size_t i) {
        const auto [d0, d1] =
            DiasDelTramo(iv, static_cast<int64_t>(i % tramos), static_cast<int64_t>(tramos));
        try {
            partes[i] = RecorrerDias(medidas[i / tramos], iv, d0, d1, notas);
        } catch (...) {
            errores[i] = std::current_exception();
        }
    });
    // Measure by measure, range by range: the first error in the order of
    // one walk after another.
    for (const std::exception_ptr& e : errores) {
        if (e) std::rethrow_exception(e);
    }
    std::vector<TAnalisisHuecos> resultado;
    resultado.reserve(medidas.size());
    for (size_t m = 0; m < medidas.size(); ++m) {
        resultado.push_back(Unir(std::span(partes).subspan(m * tramos, tramos), iv));
    }
    return resultado;
}

}  // namespace varn
