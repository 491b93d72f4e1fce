/*
 * Turns series of values into a widget-free chart plan: axis ranges, round ticks and labels, and
 * per-pixel-column envelopes of each series. PrepararGrafico builds each series' TResumenSerie
 * once. That summary holds the runs of consecutive values and a tree of block minima and maxima,
 * and AsignarEjes then derives the axes from the series' ranges. PlanDeGrafico maps the current
 * view onto pixel columns and asks each summary for each column's extremes. FijarAngulo rebuilds
 * one summary and reassigns the axes, since both runs and axis membership depend on whether a
 * series is in degrees.
 */
#include "series/plan_grafico.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "series/formato_series.h"

namespace varn {
namespace {

// Empty accumulations start at +inf and -inf, so a minimum above its maximum means no value was
// met.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A step counts as a value only when the classifier calls it a value and it is also finite, so
// marks, NaN and infinities are left out alike.
bool EsValor(double v) { return ClasificarValor(v) == TClaseValor::Valor && std::isfinite(v); }

// Lower-case ASCII, and the accented vowels of Spanish names folded to plain
// ones (UTF-8), so that "Dirección" and "DIRECCION" compare alike.
std::string Plegar(std::string_view s) {
    // Bytes are handled one at a time; only a two-byte sequence led by 0xC3 can become one plain
    // vowel.
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0xC3 && i + 1 < s.size()) {
            // OR-ing 0x20 lets two second bytes that differ only in that bit fold to the same
            // vowel; unmatched sequences fall through byte by byte.
            const unsigned char d = static_cast<unsigned char>(s[i + 1]) | 0x20;
            const char* const plano = d == 0xA1   ? "a"
                                      : d == 0xA9 ? "e"
                                      : d == 0xAD ? "i"
                                      : d == 0xB3 ? "o"
                                      : d == 0xBA ? "u"
                                                  : nullptr;
            if (plano) {
                r += plano;
                ++i;
                continue;
            }
        }
        // tolower works on single bytes, so letters outside ASCII other than the folded vowels
        // pass through unchanged.
        r += static_cast<char>(std::tolower(c));
    }
    return r;
}

// The words of a name: runs of letters and digits.
std::vector<std::string> Palabras(const std::string& s) {
    std::vector<std::string> r;
    std::string actual;
    for (const char c : s) {
        // Bytes of 0x80 and above stay inside a word, so a multi-byte letter never splits a name
        // into two words.
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            actual += c;
        } else if (!actual.empty()) {
            r.push_back(std::move(actual));
            actual.clear();
        }
    }
    if (!actual.empty()) r.push_back(std::move(actual));
    return r;
}

template <typename... A>
std::string Formato(const char* formato, A... a) {
    char b[64];
    const int n = std::snprintf(b, sizeof b, formato, a...);
    // snprintf returns the length it wanted, so the copy is clamped to the 63 characters the
    // buffer holds, and a negative return yields an empty string.
    return std::string(b, n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof b - 1));
}

// The decimals a step needs for its multiples to print exactly.
int Decimales(double paso) {
    // Returns the first power of ten that makes the step whole within a relative 1e-6; for example
    // 2.5 gives 1 decimal and 0.25 gives 2.
    for (int d = 0; d < 12; ++d) {
        const double e = paso * std::pow(10.0, d);
        if (std::abs(e - std::round(e)) < 1e-6 * std::max(1.0, std::abs(e))) return d;
    }
    return 12;
}

// The ladder of value steps from the smallest one at or above `minimo`.
double PasoDeValor(double ancho, int maxIntervalos, bool grados) {
    // A zero, negative, NaN or infinite width falls back to a step of 1.
    if (!(ancho > 0) || !std::isfinite(ancho)) return 1;
    const double minimo = ancho / maxIntervalos;
    // Degrees only use their own ladder when steps under 1 are not needed; for example 360 degrees
    // over 10 intervals needs 36, so 45 is chosen.
    if (grados && minimo > 1) {
        for (const double p : {2.0, 5.0, 10.0, 15.0, 30.0, 45.0, 90.0, 180.0}) {
            if (p >= minimo * (1 - 1e-12)) return p;
        }
    }
    // For width 37 and 10 intervals the minimum step is 3.7 and the power is 1; the multiplier 2.5
    // is still short, so 5 is chosen. The 1e-12 slack lets an exact fit survive rounding.
    const double potencia = std::pow(10.0, std::floor(std::log10(minimo)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * potencia >= minimo * (1 - 1e-12)) return m * potencia;
    }
    return 10 * potencia;
}

// Assigns the axes of every series and the whole range of each axis.
void AsignarEjes(TDatosGrafico& d) {
    // Each unit is recorded once with the union of its series' ranges; rangos and unidades stay
    // index-aligned.
    std::vector<TRangoUnidad> rangos;
    std::vector<std::string> unidades;
    for (const TSerieGrafico& s : d.series) {
        // Angle series and series without any value take no part in sizing a value axis.
        if (s.angulo || !s.conValores) continue;
        const auto k = std::find(unidades.begin(), unidades.end(), s.unidad) - unidades.begin();
        if (static_cast<size_t>(k) == unidades.size()) {
            unidades.push_back(s.unidad);
            rangos.push_back({s.unidad, s.minimo, s.maximo});
        } else {
            TRangoUnidad& r = rangos[static_cast<size_t>(k)];
            r.minimo = std::min(r.minimo, s.minimo);
            r.maximo = std::max(r.maximo, s.maximo);
        }
    }
    // The result is read per unit index and used directly as the series' axis index.
    const std::vector<int> ejeDeUnidad = EjesDeUnidades(rangos);
    double minimo[2] = {kInf, kInf}, maximo[2] = {-kInf, -kInf};
    std::vector<std::string> titulos[2];
    for (bool& h : d.hayEje) h = false;
    for (TSerieGrafico& s : d.series) {
        if (s.angulo) {
            s.eje = 2;
            d.hayEje[2] = true;
            continue;
        }
        const auto k = std::find(unidades.begin(), unidades.end(), s.unidad) - unidades.begin();
        const bool conRango = static_cast<size_t>(k) < unidades.size();
        // A series without values has no range entry and goes to axis 0, yet it still marks that
        // axis used and adds its unit to the title.
        s.eje = conRango ? ejeDeUnidad[static_cast<size_t>(k)] : 0;
        d.hayEje[s.eje] = true;
        if (!s.unidad.empty() && std::find(titulos[s.eje].begin(), titulos[s.eje].end(),
                                           s.unidad) == titulos[s.eje].end())
            titulos[s.eje].push_back(s.unidad);
        if (conRango) {
            minimo[s.eje] = std::min(minimo[s.eje], rangos[static_cast<size_t>(k)].minimo);
            maximo[s.eje] = std::max(maximo[s.eje], rangos[static_cast<size_t>(k)].maximo);
        }
    }
    for (int e = 0; e < 2; ++e) {
        std::string t;
        for (const std::string& u : titulos[e]) t += (t.empty() ? "" : ", ") + u;
        d.tituloEje[e] = t.empty() ? "Valor" : t;
        // An axis with no ranged series keeps minimo at +inf above maximo at -inf, and falls to
        // 0..1.
        if (minimo[e] <= maximo[e]) {
            // For example, data from 2 to 12 gives a margin of 0.5 and a range of 1.5..12.5;
            // RedondearRango then picks a step of 2 and widens it to 0..14.
            const double margen = minimo[e] == maximo[e] ? 1.0 : (maximo[e] - minimo[e]) * 0.05;
            // Values that are never negative keep the axis from going below zero.
            double desde = minimo[e] >= 0 ? std::max(0.0, minimo[e] - margen) : minimo[e] - margen;
            double hasta = maximo[e] + margen;
            RedondearRango(desde, hasta, 10);
            d.desdeEje[e] = desde;
            d.hastaEje[e] = hasta;
        } else {
            d.desdeEje[e] = 0;
            d.hastaEje[e] = 1;
        }
    }
    // The degrees axis is fixed at 0..360 whatever the data.
    d.tituloEje[2] = "Grados (°)";
    d.desdeEje[2] = 0;
    d.hastaEje[2] = 360;
}

// A range kept within limits, its width kept when it fits.
void Acotar(double& a, double& b, double desde, double hasta) {
    // A range at least as wide as the limits, or with a non-finite end, becomes the limits. For
    // example, 5..15 within 0..10 becomes 0..10.
    if (!(b - a < hasta - desde) || !std::isfinite(a) || !std::isfinite(b)) {
        a = desde;
        b = hasta;
        return;
    }
    // Shifting rather than clipping keeps the width: 8..12 within 0..10 becomes 6..10.
    if (a < desde) {
        b += desde - a;
        a = desde;
    }
    if (b > hasta) {
        a -= b - hasta;
        b = hasta;
    }
}

}  // namespace

TResumenSerie::TResumenSerie(const std::vector<double>& valores, bool angulo) : valores_(valores) {
    const auto n = static_cast<int32_t>(valores_.size());
    bool enTramo = false;
    // Runs are maximal stretches of consecutive values, pushed in step order, so tramos_ is sorted
    // by both desde and hasta.
    for (int32_t i = 0; i < n; ++i) {
        const double v = valores_[static_cast<size_t>(i)];
        if (!EsValor(v)) {
            enTramo = false;
            continue;
        }
        // A turn across north is a gap, as RecorrerSerie draws it.
        if (enTramo && angulo && std::abs(v - valores_[static_cast<size_t>(i) - 1]) > 180)
            enTramo = false;
        // Reading the previous step is sound here because enTramo is only true when step i-1 held
        // a value.
        if (enTramo) {
            tramos_.back().hasta = i;
        } else {
            tramos_.push_back({i, i});
            enTramo = true;
        }
    }
    // Level 0: pairs of steps; each level above pairs the blocks below.
    size_t tamano = valores_.size();
    // Null while level 0 is built from the raw steps; afterwards it points to the level below.
    const std::vector<double>* abajo = nullptr;
    while (tamano > 1) {
        // An odd count leaves a last block with a single child; for example 5 steps give 3, 2 and
        // then 1 block.
        const size_t bloques = (tamano + 1) / 2;
        std::vector<double> nivel(2 * bloques);
        for (size_t b = 0; b < bloques; ++b) {
            double lo = kInf, hi = -kInf;
            for (size_t k = 2 * b; k < std::min(2 * b + 2, tamano); ++k) {
                // Upper levels combine the min/max pairs of the two blocks below; the raw level
                // skips steps that hold no value, so empty blocks stay +inf, -inf.
                if (abajo) {
                    lo = std::min(lo, (*abajo)[2 * k]);
                    hi = std::max(hi, (*abajo)[2 * k + 1]);
                } else if (EsValor(valores_[k])) {
                    lo = std::min(lo, valores_[k]);
                    hi = std::max(hi, valores_[k]);
                }
            }
            nivel[2 * b] = lo;
            nivel[2 * b + 1] = hi;
        }
        niveles_.push_back(std::move(nivel));
        // Taken only after push_back, because growing niveles_ may move its elements.
        abajo = &niveles_.back();
        tamano = bloques;
    }
}

bool TResumenSerie::Extremos(int32_t a, int32_t b, double& minimo, double& maximo) const {
    // Ends outside 0..n() are clamped; for example a=0, b=5 reads step 4 alone, then level 1 block
    // 0 for steps 0..3.
    a = std::max(a, 0);
    b = std::min(b, n());
    double lo = kInf, hi = -kInf;
    int64_t i = a, j = b;
    // The steps at odd ends first, then the blocks level by level: at most
    // two blocks a level.
    const auto paso = [&](int64_t k) {
        const double v = valores_[static_cast<size_t>(k)];
        if (EsValor(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    // Odd ends are taken singly so that the remaining i..j pairs up evenly into level-0 blocks.
    if (i < j) {
        if (i & 1) paso(i++);
        if (j & 1) paso(--j);
        i >>= 1;
        j >>= 1;
    }
    // Like a bottom-up segment tree, each level consumes at most one block at each end and halves
    // the range, so the cost is O(log n).
    for (size_t nivel = 0; i < j; ++nivel) {
        const double* l = niveles_[nivel].data();
        if (i & 1) {
            lo = std::min(lo, l[2 * i]);
            hi = std::max(hi, l[2 * i + 1]);
            ++i;
        }
        if (j & 1) {
            --j;
            lo = std::min(lo, l[2 * j]);
            hi = std::max(hi, l[2 * j + 1]);
        }
        i >>= 1;
        j >>= 1;
    }
    // No value anywhere in a..b-1 leaves lo at +inf, which is above hi, so the outputs are left
    // untouched.
    if (lo > hi) return false;
    minimo = lo;
    maximo = hi;
    return true;
}

// Binary search on the run ends: the first run whose end is at or past i.
size_t TResumenSerie::TramoDesde(int32_t i) const {
    return static_cast<size_t>(
        std::lower_bound(tramos_.begin(), tramos_.end(), i,
                         [](const TTramo& t, int32_t x) { return t.hasta < x; }) -
        tramos_.begin());
}

int32_t TResumenSerie::PrimeroDesde(int32_t i) const {
    const size_t k = TramoDesde(i);
    if (k >= tramos_.size()) return n();
    // Step i itself when it lies inside run k; otherwise the start of the next run.
    return std::max(i, tramos_[k].desde);
}

int32_t TResumenSerie::UltimoHasta(int32_t i) const {
    // k counts the runs starting at or before i; the last of them ends at or before i, or contains
    // i.
    const auto k = std::upper_bound(tramos_.begin(), tramos_.end(), i,
                                    [](int32_t x, const TTramo& t) { return x < t.desde; }) -
                   tramos_.begin();
    if (k == 0) return -1;
    return std::min(i, tramos_[static_cast<size_t>(k) - 1].hasta);
}

bool TResumenSerie::MismoTramo(int32_t i, int32_t j) const {
    const size_t k = TramoDesde(i);
    // Run k is the first ending at or after i; it must also start by i and reach j.
    return k < tramos_.size() && tramos_[k].desde <= i && tramos_[k].hasta >= j;
}

bool EsNombreDeAngulo(std::string_view nombre) {
    // Both sides are folded, so case and accented vowels do not matter for the unit or for the
    // words.
    const std::string unidad = Plegar(UnidadDeNombre(nombre));
    if (unidad == "°" || unidad == "grados" || unidad == "deg" || unidad == "º") return true;
    for (const std::string& p : Palabras(Plegar(nombre))) {
        if (p == "dir" || p == "direccion" || p == "direction" || p == "rumbo" || p == "azimut" ||
            p == "azimuth" || p == "wd")
            return true;
    }
    return false;
}

TDatosGrafico PrepararGrafico(const std::vector<std::string>& nombres,
                              const std::vector<std::vector<double>>& valores,
                              const std::vector<bool>& angulo, double primeraMuestra, double dt) {
    TDatosGrafico d;
    d.primeraMuestra = primeraMuestra;
    d.dt = dt;
    for (size_t j = 0; j < valores.size(); ++j) {
        TSerieGrafico s;
        s.nombre =
            j < nombres.size() && !nombres[j].empty() ? nombres[j] : Formato("Serie %zu", j + 1);
        // An explicit flag wins over the guess from the name.
        s.angulo = j < angulo.size() ? angulo[j] : EsNombreDeAngulo(s.nombre);
        // The deviation column is in the units of the first measure.
        s.unidad = s.nombre == sas::kNombreDesvio && !d.series.empty() ? d.series.front().unidad
                                                                       : UnidadDeNombre(s.nombre);
        s.resumen = TResumenSerie(valores[j], s.angulo);
        // A series without any value keeps minimo and maximo at 0 and is left out of axis sizing.
        s.conValores = s.resumen.Extremos(0, s.resumen.n(), s.minimo, s.maximo);
        // Series may differ in length; the chart spans the longest.
        d.nPuntos = std::max(d.nPuntos, s.resumen.n());
        d.series.push_back(std::move(s));
    }
    AsignarEjes(d);
    return d;
}

void FijarAngulo(TDatosGrafico& datos, size_t j, bool angulo) {
    if (j >= datos.series.size() || datos.series[j].angulo == angulo) return;
    TSerieGrafico& s = datos.series[j];
    // The values are copied out first because the summary being replaced holds the only copy.
    std::vector<double> v(static_cast<size_t>(s.resumen.n()));
    for (int32_t i = 0; i < s.resumen.n(); ++i) v[static_cast<size_t>(i)] = s.resumen.valor(i);
    s.angulo = angulo;
    // Rebuilt because the runs depend on the angle flag, which splits turns across north.
    s.resumen = TResumenSerie(v, angulo);
    AsignarEjes(datos);
}

TVistaGrafico VistaCompleta(const TDatosGrafico& d) {
    TVistaGrafico v;
    v.desde = d.primeraMuestra;
    v.hasta = d.Instante(std::max(d.nPuntos - 1, 0));
    // With one step or dt of 0 the range is empty, so a span of 1/24 day is centered on the first
    // instant.
    if (!(v.hasta > v.desde)) {
        v.desde -= 1.0 / 48;
        v.hasta = v.desde + 1.0 / 24;
    }
    for (int e = 0; e < 3; ++e) {
        v.desdeEje[e] = d.desdeEje[e];
        v.hastaEje[e] = d.hastaEje[e];
    }
    return v;
}

TVistaGrafico AcotarVista(const TDatosGrafico& d, TVistaGrafico v) {
    const TVistaGrafico todo = VistaCompleta(d);
    Acotar(v.desde, v.hasta, todo.desde, todo.hasta);
    for (int e = 0; e < 3; ++e)
        Acotar(v.desdeEje[e], v.hastaEje[e], todo.desdeEje[e], todo.hastaEje[e]);
    return v;
}

TMarcasValor MarcasDeValor(double desde, double hasta, int maxIntervalos, bool grados) {
    TMarcasValor r;
    // At least one interval, so the division inside PasoDeValor stays defined.
    maxIntervalos = std::max(maxIntervalos, 1);
    // The step is set before the validity check, so even an invalid range returns a usable paso
    // with no ticks.
    r.paso = PasoDeValor(hasta - desde, maxIntervalos, grados);
    if (!std::isfinite(desde) || !std::isfinite(hasta) || !(hasta > desde)) return r;
    const int decimales = Decimales(r.paso);
    // The 1e-9 slack keeps ticks at the range ends despite rounding; for example 0..14 with step 2
    // gives ticks 0, 2, ..., 14.
    const double primero = std::ceil(desde / r.paso - 1e-9);
    const double ultimo = std::floor(hasta / r.paso + 1e-9);
    for (double k = primero; k <= ultimo; ++k) {
        // Each tick a whole multiple of the step: no sum drifts off round values.
        const double m = k * r.paso;
        r.marcas.push_back(m);
        // A negative zero is replaced, so printf never writes "-0".
        r.etiquetas.push_back(Formato("%.*f", decimales, m == 0 ? 0.0 : m));
    }
    return r;
}

void RedondearRango(double& desde, double& hasta, int maxIntervalos) {
    if (!std::isfinite(desde) || !std::isfinite(hasta)) return;
    if (!(hasta > desde)) {
        desde -= 1;
        hasta += 1;
    }
    const double paso = PasoDeValor(hasta - desde, std::max(maxIntervalos, 1), false);
    // The 1e-9 slack keeps an end already on a multiple from moving out by a whole step.
    desde = std::floor(desde / paso + 1e-9) * paso;
    hasta = std::ceil(hasta / paso - 1e-9) * paso;
}

double TPlanGrafico::XDeTiempo(double t) const {
    // A linear map: vista.desde is at x=0 and vista.hasta is at x=ancho.
    return (t - vista.desde) / (vista.hasta - vista.desde) * medidas.ancho;
}

double TPlanGrafico::TiempoDeX(double x) const {
    return vista.desde + x / medidas.ancho * (vista.hasta - vista.desde);
}

double TPlanGrafico::YDeValor(int eje, double v) const {
    const double a = vista.desdeEje[eje], b = vista.hastaEje[eje];
    // y grows downward, so hastaEje sits at y=0; with an axis of 0..10 and alto 100, the value 2.5
    // lands at y=75.
    return (b - v) / (b - a) * medidas.alto;
}

double TPlanGrafico::ValorDeY(int eje, double y) const {
    const double a = vista.desdeEje[eje], b = vista.hastaEje[eje];
    return b - y / medidas.alto * (b - a);
}

TPlanGrafico PlanDeGrafico(const TDatosGrafico& d, const TVistaGrafico& vista,
                           const TMedidasGrafico& medidas, bool soloEjes) {
    TPlanGrafico p;
    p.medidas = medidas;
    // At least one pixel each way, so the later divisions by width and height stay defined.
    p.medidas.ancho = std::max(medidas.ancho, 1);
    p.medidas.alto = std::max(medidas.alto, 1);
    p.vista = vista;
    const int w = p.medidas.ancho;

    p.tiempo = MarcasDeTiempo(vista.desde, vista.hasta,
                              std::max(1, w / std::max(medidas.anchoEtiqueta, 1)), false);
    for (size_t i = 0; i < p.tiempo.marcas.size(); ++i)
        p.etiquetasTiempo.push_back(EtiquetaMarca(p.tiempo, i));
    // Labels are spaced two label heights apart; for example, alto 380 with altoEtiqueta 16 allows
    // 11 intervals.
    const int maxValores = std::max(1, p.medidas.alto / std::max(2 * medidas.altoEtiqueta, 1));
    for (int e = 0; e < 3; ++e) {
        TEjePlan& eje = p.ejes[e];
        eje.existe = d.hayEje[e];
        eje.titulo = d.tituloEje[e];
        eje.desde = vista.desdeEje[e];
        eje.hasta = vista.hastaEje[e];
        if (eje.existe) eje.marcas = MarcasDeValor(eje.desde, eje.hasta, maxValores, e == 2);
    }

    if (soloEjes) return p;

    // Column c holds the steps whose instants fall in [c, c + 1) pixels (the
    // last one also the step at the right edge): from step a(c) to a(c + 1).
    const double ancho = vista.hasta - vista.desde;
    // Step positions are clamped before they become integers: a step of 0
    // or a view far from the data gives no steps, never an overflow.
    const bool conPasos = d.dt > 0 && ancho > 0 && std::isfinite(ancho);
    // NaN and negatives give step 0, and the top is capped at nPuntos before the cast.
    const auto aPaso = [&](double f) {
        if (!(f >= 0)) return int64_t{0};
        return static_cast<int64_t>(std::min(f, static_cast<double>(d.nPuntos)));
    };
    std::vector<int32_t> limites(static_cast<size_t>(w) + 1, 0);
    for (int c = 0; c <= w && conPasos; ++c) {
        // Worked example: t0=0, dt=1, a view of 0..10 and w=5 give limits 0, 2, 4, 6, 8 and then
        // floor(10)+1 = 11, capped at nPuntos.
        const int64_t a =
            c < w ? aPaso(std::ceil((vista.desde - d.primeraMuestra + c * ancho / w) / d.dt - 1e-9))
                  : aPaso(std::floor((vista.desde - d.primeraMuestra + ancho) / d.dt + 1e-9) + 1);
        limites[static_cast<size_t>(c)] = static_cast<int32_t>(a);
    }
    // The running max keeps the limits non-decreasing after clamping, so a column range is never
    // negative.
    for (size_t c = 1; c < limites.size(); ++c) limites[c] = std::max(limites[c], limites[c - 1]);

    for (size_t j = 0; j < d.series.size(); ++j) {
        const TSerieGrafico& s = d.series[j];
        TTrazoSerie t;
        t.serie = j;
        t.eje = s.eje;
        if (s.visible && d.dt > 0 && ancho > 0) {
            const TResumenSerie& r = s.resumen;
            const int32_t n = r.n();
            const int32_t inicio = std::min(limites.front(), n);
            const int32_t fin = std::min(limites.back(), n);
            // Enters at the left edge: the run of the last value before the
            // view goes on past it.
            const int32_t q = r.UltimoHasta(inicio - 1);
            // The edge value is read by linear interpolation at x=0 between steps q and q+1, which
            // lie either side of the left edge.
            if (q >= 0 && q + 1 < n && r.MismoTramo(q, q + 1)) {
                t.conAntes = true;
                const double x0 = p.XDeTiempo(d.Instante(q)), x1 = p.XDeTiempo(d.Instante(q + 1));
                t.valorAntes = r.valor(q) + (r.valor(q + 1) - r.valor(q)) * (0 - x0) / (x1 - x0);
            }
            const int32_t u = r.PrimeroDesde(fin);
            // Mirrors the left edge: u is the first value at or after the end of view, joined to
            // u-1 and interpolated at x=w.
            if (u < n && u > 0 && r.MismoTramo(u - 1, u)) {
                t.conDespues = true;
                const double x0 = p.XDeTiempo(d.Instante(u - 1)), x1 = p.XDeTiempo(d.Instante(u));
                t.valorDespues =
                    r.valor(u - 1) + (r.valor(u) - r.valor(u - 1)) * (w - x0) / (x1 - x0);
            }
            t.columnas.resize(static_cast<size_t>(w));
            // The columns go left to right: the run at hand only moves on.
            const std::vector<TTramo>& tramos = r.tramos();
            size_t k = 0;
            for (int c = 0; c < w; ++c) {
                const int32_t a = std::min(limites[static_cast<size_t>(c)], n);
                const int32_t b = std::min(limites[static_cast<size_t>(c) + 1], n);
                TColumnaSerie& col = t.columnas[static_cast<size_t>(c)];
                if (a >= b) continue;
                while (k < tramos.size() && tramos[k].hasta < a) ++k;
                if (k >= tramos.size() || tramos[k].desde >= b) continue;
                // The first value is in run k; the last in the last run
                // starting before b.
                const int32_t primero = std::max(a, tramos[k].desde);
                size_t m = k;
                while (m + 1 < tramos.size() && tramos[m + 1].desde < b) ++m;
                const int32_t ultimo = std::min(b - 1, tramos[m].hasta);
                col.conValor = r.Extremos(a, b, col.minimo, col.maximo);
                col.primero = r.valor(primero);
                col.ultimo = r.valor(ultimo);
                // The first value is joined to an earlier column when the step before it lies in
                // the same run.
                col.unidaAnterior = primero > tramos[k].desde;
                // The next column resumes from the run this one ended in, which may still
                // continue.
                k = m;
            }
        }
        p.trazos.push_back(std::move(t));
    }
    return p;
}

}  // namespace varn
