#include "series/escalas_grafico.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "support/fechas.h"

namespace varn {
namespace {

constexpr int64_t kMinutosPorDia = 1440;
// Day 2 (1900-01-01) was a Monday: weeks are counted from it.
constexpr int64_t kLunes = 2 * kMinutosPorDia;

int64_t DivisionAbajo(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t DivisionArriba(int64_t a, int64_t b) { return -DivisionAbajo(-a, b); }

// A date-time in whole minutes, rounded down (arriba: up); a time within a
// second of a whole minute counts as that minute: a step stored in single
// precision drifts by a fraction of a second over a year of samples.
int64_t Minutos(double t, bool arriba) {
    const double m = t * kMinutosPorDia;
    const double cercano = std::round(m);
    if (std::abs(m - cercano) < 1.0 / 60) return static_cast<int64_t>(cercano);
    return static_cast<int64_t>(arriba ? std::ceil(m) : std::floor(m));
}

// Month counted from year 0: year × 12 + month − 1.
int64_t IndiceMes(double t) {
    const PartesFechaHora p = DescomponerFechaHora(t);
    return int64_t{p.anio} * 12 + (p.mes - 1);
}

double InicioDeMes(int64_t indice) {
    return DiaDeFecha(static_cast<int>(indice / 12), static_cast<int>(indice % 12) + 1, 1);
}

// The step's length in minutes, for steps of fixed length; 0 for months and years.
int64_t MinutosDePaso(TPasoMarcas p) {
    switch (p.unidad) {
        case TUnidadPaso::Minuto:
            return p.cantidad;
        case TUnidadPaso::Hora:
            return int64_t{p.cantidad} * 60;
        case TUnidadPaso::Dia:
            return int64_t{p.cantidad} * kMinutosPorDia;
        case TUnidadPaso::Semana:
            return int64_t{p.cantidad} * 7 * kMinutosPorDia;
        default:
            return 0;
    }
}

// The ticks of one step over desde..hasta.
TMarcasTiempo Marcas(TPasoMarcas paso, double desde, double hasta, bool alinear) {
    TMarcasTiempo r;
    r.paso = paso;
    r.desde = desde;
    r.hasta = hasta;
    if (const int64_t k = MinutosDePaso(paso); k > 0) {
        const int64_t origen = paso.unidad == TUnidadPaso::Semana ? kLunes : 0;
        int64_t primero, ultimo;
        if (alinear) {
            primero = DivisionAbajo(Minutos(desde, false) - origen, k);
            ultimo = DivisionArriba(Minutos(hasta, true) - origen, k);
        } else {
            // Inside the range as given: a tick a hair outside is left out.
            primero = DivisionArriba(Minutos(desde, true) - origen, k);
            ultimo = DivisionAbajo(Minutos(hasta, false) - origen, k);
        }
        for (int64_t i = primero; i <= ultimo; ++i) {
            r.marcas.push_back(static_cast<double>(i * k + origen) / kMinutosPorDia);
        }
    } else {
        // Months and years: whole months counted from January of year 0.
        const int64_t meses =
            paso.unidad == TUnidadPaso::Mes ? paso.cantidad : int64_t{paso.cantidad} * 12;
        int64_t a = IndiceMes(desde);  // the month holding desde
        int64_t b = IndiceMes(hasta);
        if (alinear && InicioDeMes(b) < hasta) ++b;   // the first month start at or after hasta
        if (!alinear && InicioDeMes(a) < desde) ++a;  // the first month start at or after desde
        const int64_t primero = alinear ? DivisionAbajo(a, meses) : DivisionArriba(a, meses);
        const int64_t ultimo = alinear ? DivisionArriba(b, meses) : DivisionAbajo(b, meses);
        for (int64_t i = primero; i <= ultimo; ++i) r.marcas.push_back(InicioDeMes(i * meses));
    }
    if (alinear && !r.marcas.empty()) {
        r.desde = r.marcas.front();
        r.hasta = r.marcas.back();
    }
    return r;
}

// The ladder of steps, shortest first; years go on 1, 2, 5 × 10^n.
TPasoMarcas PasoDeEscalon(size_t i) {
    static const TPasoMarcas fijos[] = {
        {TUnidadPaso::Minuto, 1},  {TUnidadPaso::Minuto, 2},  {TUnidadPaso::Minuto, 5},
        {TUnidadPaso::Minuto, 10}, {TUnidadPaso::Minuto, 15}, {TUnidadPaso::Minuto, 30},
        {TUnidadPaso::Hora, 1},    {TUnidadPaso::Hora, 2},    {TUnidadPaso::Hora, 3},
        {TUnidadPaso::Hora, 6},    {TUnidadPaso::Hora, 12},   {TUnidadPaso::Dia, 1},
        {TUnidadPaso::Dia, 2},     {TUnidadPaso::Semana, 1},  {TUnidadPaso::Mes, 1},
        {TUnidadPaso::Mes, 3},     {TUnidadPaso::Mes, 6}};
    if (i < std::size(fijos)) return fijos[i];
    const size_t j = i - std::size(fijos);
    static const int mantisas[] = {1, 2, 5};
    int anios = mantisas[j % 3];
    for (size_t d = 0; d < j / 3 && anios < 100000000; ++d) anios *= 10;
    return {TUnidadPaso::Anio, anios};
}

// printf into a string (GCC 12 warns falsely on long chains of string +).
template <typename... A>
std::string Formato(const char* formato, A... a) {
    char b[64];
    const int n = std::snprintf(b, sizeof b, formato, a...);
    return std::string(b, n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof b - 1));
}

}  // namespace

TMarcasTiempo MarcasDeTiempo(double desde, double hasta, int maxIntervalos, bool alinear) {
    // Outside the calendar's years (or not finite): no ticks.
    if (!std::isfinite(desde) || !std::isfinite(hasta) || desde < -600000 || hasta > 2900000) {
        TMarcasTiempo r;
        r.desde = desde;
        r.hasta = hasta;
        return r;
    }
    const double minuto = 1.0 / kMinutosPorDia;
    if (hasta - desde < minuto) hasta = desde + minuto;
    maxIntervalos = std::max(maxIntervalos, 1);
    for (size_t i = 0;; ++i) {
        const TPasoMarcas paso = PasoDeEscalon(i);
        // Steps far too short are passed over without listing their ticks
        // (a month is taken at its longest, so no fitting step is missed).
        const double diasPaso = paso.unidad == TUnidadPaso::Mes ? 31.0 * paso.cantidad
                                : paso.unidad == TUnidadPaso::Anio
                                    ? 366.0 * paso.cantidad
                                    : static_cast<double>(MinutosDePaso(paso)) / kMinutosPorDia;
        if ((hasta - desde) / diasPaso > maxIntervalos + 2.0) continue;
        TMarcasTiempo r = Marcas(paso, desde, hasta, alinear);
        // Aligned, the range is whole steps from tick to tick; unaligned, it
        // counts the steps (months and years at their mean length) it spans.
        const double medio = paso.unidad == TUnidadPaso::Mes    ? 30.436875 * paso.cantidad
                             : paso.unidad == TUnidadPaso::Anio ? 365.2425 * paso.cantidad
                                                                : diasPaso;
        const double intervalos =
            alinear ? (r.marcas.empty() ? 0.0 : static_cast<double>(r.marcas.size()) - 1.0)
                    : std::ceil((hasta - desde) / medio - 1e-9);
        if (intervalos <= maxIntervalos || paso.cantidad >= 100000000) return r;
    }
}

std::string TextoFechaHora(double fechaHora, bool soloFechaSiMedianoche) {
    const PartesFechaHora p = DescomponerFechaHora(fechaHora);
    if (soloFechaSiMedianoche && p.hora == 0 && p.minuto == 0) {
        return Formato("%02d/%02d/%d", p.dia, p.mes, p.anio);
    }
    return Formato("%02d/%02d/%d %02d:%02d", p.dia, p.mes, p.anio, p.hora, p.minuto);
}

std::string EtiquetaMarca(const TMarcasTiempo& m, size_t indice) {
    static const char* const meses[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                        "jul", "ago", "sep", "oct", "nov", "dic"};
    if (indice >= m.marcas.size()) return {};
    const PartesFechaHora p = DescomponerFechaHora(m.marcas[indice]);
    const bool conAnio = indice == 0 || DescomponerFechaHora(m.marcas[indice - 1]).anio != p.anio;
    const std::string fecha = conAnio ? Formato("%02d/%02d/%d", p.dia, p.mes, p.anio)
                                      : Formato("%02d/%02d", p.dia, p.mes);
    switch (m.paso.unidad) {
        case TUnidadPaso::Minuto:
        case TUnidadPaso::Hora:
            return Formato("%02d:%02d\n%s", p.hora, p.minuto, fecha.c_str());
        case TUnidadPaso::Dia:
        case TUnidadPaso::Semana:
            return fecha;
        case TUnidadPaso::Mes:
            return Formato("%s %d", meses[p.mes - 1], p.anio);
        case TUnidadPaso::Anio:
            return Formato("%d", p.anio);
    }
    return {};
}

std::string UnidadDeNombre(std::string_view nombre) {
    while (!nombre.empty() && (nombre.back() == ' ' || nombre.back() == '_'))
        nombre.remove_suffix(1);
    if (nombre.empty() || nombre.back() != ')') return {};
    const size_t abre = nombre.rfind('(');
    if (abre == std::string_view::npos) return {};
    std::string_view u = nombre.substr(abre + 1, nombre.size() - abre - 2);
    while (!u.empty() && u.front() == ' ') u.remove_prefix(1);
    while (!u.empty() && u.back() == ' ') u.remove_suffix(1);
    return std::string(u);
}

std::vector<int> EjesDeUnidades(const std::vector<TRangoUnidad>& unidades) {
    std::vector<int> ejes(unidades.size(), 0);
    const auto ancho = [](const TRangoUnidad& u) { return u.maximo - u.minimo; };
    std::vector<size_t> orden;
    for (size_t i = 0; i < unidades.size(); ++i) {
        if (unidades[i].minimo <= unidades[i].maximo) orden.push_back(i);
    }
    // Widest first; equal ranges keep their order.
    std::stable_sort(orden.begin(), orden.end(),
                     [&](size_t a, size_t b) { return ancho(unidades[a]) > ancho(unidades[b]); });
    if (orden.empty()) return ejes;
    double minimo = unidades[orden[0]].minimo, maximo = unidades[orden[0]].maximo;
    const double anchoPrincipal = ancho(unidades[orden[0]]);
    for (size_t k = 1; k < orden.size(); ++k) {
        const TRangoUnidad& u = unidades[orden[k]];
        const double nuevoMinimo = std::min(minimo, u.minimo);
        const double nuevoMaximo = std::max(maximo, u.maximo);
        const double anchoNuevo = nuevoMaximo - nuevoMinimo;
        if (ancho(u) * 10 >= anchoNuevo && anchoPrincipal * 10 >= anchoNuevo) {
            minimo = nuevoMinimo;
            maximo = nuevoMaximo;
        } else {
            ejes[orden[k]] = 1;
        }
    }
    return ejes;
}

}  // namespace varn
