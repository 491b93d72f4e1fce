/*
 * Converts between calendar parts, day numbers and date-time doubles counted from 1899-12-30, and
 * reads and writes their text forms. Day numbers come from std::chrono sys_days shifted by a fixed
 * offset, and ComponerFechaHora validates the parts and adds the time as a fraction of a day. Text
 * readers chain from DiaRelativo to IsoADiaEscrito to IsoADia to IsoAFechaHora. The last of these
 * slices fixed positions through TextoAEntero and builds the value with ComponerFechaHora. Every
 * failure is an ErrorConversion.
 */
#include "support/fechas.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "support/errores.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

// Days between 1899-12-30 and 1970-01-01, the epoch of sys_days.
constexpr int64_t kDesplazamientoEpoca = 25569;
constexpr int64_t kMsPorDia = 86400000;

ErrorConversion FechaInvalida(std::string_view texto) {
    return ErrorConversion("Fecha u hora inválida: " + Citar(texto));
}

}  // namespace

int32_t DiaDeFecha(int anio, int mes, int dia) {
    using namespace std::chrono;
    // Adds the offset so that chrono's zero, 1970-01-01, becomes day 25569 and 1899-12-30 becomes
    // day 0.
    const sys_days d{year{anio} / month{static_cast<unsigned>(mes)} /
                     day{static_cast<unsigned>(dia)}};
    return static_cast<int32_t>(d.time_since_epoch().count() + kDesplazamientoEpoca);
}

bool FechaValida(int anio, int mes, int dia) {
    using namespace std::chrono;
    // Rejects years outside chrono's supported range and gross month or day overflows before ok()
    // checks month lengths and leap years.
    if (anio < -32767 || anio > 32767 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return false;
    return year_month_day{year{anio}, month{static_cast<unsigned>(mes)},
                          day{static_cast<unsigned>(dia)}}
        .ok();
}

double ComponerFechaHora(const PartesFechaHora& p) {
    if (!FechaValida(p.anio, p.mes, p.dia) || p.hora < 0 || p.hora > 23 || p.minuto < 0 ||
        p.minuto > 59 || p.segundo < 0 || p.segundo > 59 || p.milisegundo < 0 ||
        p.milisegundo > 999) {
        throw ErrorConversion("Fecha u hora inválida");
    }
    const double dia = DiaDeFecha(p.anio, p.mes, p.dia);
    // Computed in 64-bit milliseconds: 06:00 gives 21600000 / 86400000 = 0.25.
    const double fraccion =
        static_cast<double>(((p.hora * 60LL + p.minuto) * 60 + p.segundo) * 1000 + p.milisegundo) /
        static_cast<double>(kMsPorDia);
    // Before the origin the whole part counts backwards and the time forwards.
    return dia < 0 ? dia - fraccion : dia + fraccion;
}

PartesFechaHora DescomponerFechaHora(double fechaHora) {
    using namespace std::chrono;
    double entero = std::trunc(fechaHora);
    int64_t ms = std::llround(std::fabs(fechaHora - entero) * static_cast<double>(kMsPorDia));
    // A fraction within half a millisecond of a whole day rounds to 86400000 and becomes 00:00 of
    // the next day away from zero: 44927 - 1e-12 truncates to 44926, then moves to 44927.
    if (ms >= kMsPorDia) {
        ms -= kMsPorDia;
        entero += fechaHora < 0 ? -1 : 1;
    }
    const sys_days d{days{static_cast<int64_t>(entero) - kDesplazamientoEpoca}};
    const year_month_day ymd{d};
    PartesFechaHora p;
    p.anio = static_cast<int>(ymd.year());
    p.mes = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.dia = static_cast<int>(static_cast<unsigned>(ymd.day()));
    p.hora = static_cast<int>(ms / 3600000);
    p.minuto = static_cast<int>(ms / 60000 % 60);
    p.segundo = static_cast<int>(ms / 1000 % 60);
    p.milisegundo = static_cast<int>(ms % 1000);
    return p;
}

// Accumulates in 64 bits and stops once the magnitude passes 2147483648, so long strings cannot
// overflow; that bound lets -2147483648 through, and the check after negation rejects +2147483648.
int32_t TextoAEntero(std::string_view texto) {
    size_t i = 0;
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) {
        negativo = texto[i] == '-';
        ++i;
    }
    if (i == texto.size()) throw ErrorConversion(MensajeEnteroInvalido(std::string(texto)));
    int64_t v = 0;
    for (; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c < '0' || c > '9') throw ErrorConversion(MensajeEnteroInvalido(std::string(texto)));
        v = v * 10 + (c - '0');
        if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) {
            throw ErrorConversion(MensajeEnteroInvalido(std::string(texto)));
        }
    }
    if (negativo) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) {
        throw ErrorConversion(MensajeEnteroInvalido(std::string(texto)));
    }
    return static_cast<int32_t>(v);
}

// nearbyint follows the current rounding mode, which by default sends halves to even: 2.5 gives 2.
double RedondearPar(double x) { return std::nearbyint(x); }

double IsoAFechaHora(std::string_view texto) {
    // Reads a fixed-width field as a strict integer, so a separator or space inside the field
    // makes TextoAEntero throw.
    auto parte = [&](size_t desde, size_t largo) -> int {
        // Characters beyond the end read as missing, which is not a number.
        const std::string_view s =
            desde < texto.size() ? texto.substr(desde, largo) : std::string_view{};
        return TextoAEntero(s);
    };
    PartesFechaHora p;
    p.anio = parte(0, 4);
    p.mes = parte(5, 2);
    p.dia = parte(8, 2);
    // Month and day are filled in only when the year is 0, so "0000-00-00" gives 1900-01-01 while
    // "2023-01-00" stays invalid.
    if (p.anio == 0) {
        p.anio = 1900;
        if (p.mes == 0) {
            p.mes = 1;
            if (p.dia == 0) p.dia = 1;
        }
    }
    // A day that its month does not have ("2026-02-30") is an error like any
    // other impossible part: read as a number it would become some other day.
    if (!FechaValida(p.anio, p.mes, p.dia)) throw FechaInvalida(texto);
    // A time part is read only if the text reaches its last character, so a truncated tail is
    // ignored.
    if (texto.size() >= 13) p.hora = parte(11, 2);
    if (texto.size() >= 16) p.minuto = parte(14, 2);
    if (texto.size() >= 19) p.segundo = parte(17, 2);
    // All digits after the point form one millisecond count; a point with no digits throws, and a
    // count over 999 fails the range check.
    if (texto.size() > 19 && texto[19] == '.') {
        size_t fin = 20;
        while (fin < texto.size() && texto[fin] >= '0' && texto[fin] <= '9') ++fin;
        p.milisegundo = parte(20, fin - 20);
    }
    // Range errors from ComponerFechaHora carry no text, so they are rethrown quoting the input.
    try {
        return ComponerFechaHora(p);
    } catch (const ErrorConversion&) {
        throw FechaInvalida(texto);
    }
}

int32_t IsoADia(std::string_view texto) {
    return static_cast<int32_t>(RedondearPar(IsoAFechaHora(texto)));
}

int32_t IsoADiaEscrito(std::string_view texto) {
    const auto digito = [&](size_t i) {
        return i < texto.size() && texto[i] >= '0' && texto[i] <= '9';
    };
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (!digito(i)) throw ErrorConversion(Citar(texto) + " no es una fecha aaaa-mm-dd");
    }
    return IsoADia(texto);
}

int32_t DiaRelativo(std::string_view texto, int32_t hoy) {
    // Folds ASCII capitals to lowercase by adding 32 before comparing with the lowercase word.
    const auto igual = [&](std::string_view palabra) {
        if (texto.size() != palabra.size()) return false;
        for (size_t i = 0; i < texto.size(); ++i) {
            const char c =
                texto[i] >= 'A' && texto[i] <= 'Z' ? static_cast<char>(texto[i] + 32) : texto[i];
            if (c != palabra[i]) return false;
        }
        return true;
    };
    if (igual("hoy")) return hoy;
    if (igual("ayer")) return hoy - 1;
    // A minus followed by one to five characters is taken as a day count; non-digits still enter
    // the sum, but the sum is used only when all were digits, so "-7d" goes on to the date reader.
    if (texto.size() >= 2 && texto.size() <= 6 && texto[0] == '-') {
        int32_t n = 0;
        bool digitos = true;
        for (const char c : texto.substr(1)) {
            digitos = digitos && c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        if (digitos) return hoy - n;
    }
    return IsoADiaEscrito(texto);
}

std::string FechaHoraConSegundos(double fechaHora) {
    const PartesFechaHora p = DescomponerFechaHora(fechaHora);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", p.anio, p.mes, p.dia, p.hora,
                  p.minuto, p.segundo);
    return b;
}

std::string FechaHoraAIso(double fechaHora) {
    const PartesFechaHora p = DescomponerFechaHora(fechaHora);
    std::string r = std::to_string(p.anio);
    // Appends a separator and a part of at least two digits. Appended in
    // place: GCC 12 at -O3 sees a false overlap (-Wrestrict) in a chain of +
    // that starts with a literal.
    auto parte = [&r](char separador, int v) {
        r += separador;
        if (v >= 0 && v < 10) r += '0';
        r += std::to_string(v);
    };
    parte('-', p.mes);
    parte('-', p.dia);
    // Midnight prints the date alone, and seconds never appear, so 06:30:15 prints as 06:30.
    if (p.hora != 0 || p.minuto != 0) {
        parte(' ', p.hora);
        parte(':', p.minuto);
    }
    return r;
}

}  // namespace varn
