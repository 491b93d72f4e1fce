/*
 * Converts between the workbook's double date-time values and ODF date-time text.
 * AnexarFechaHoraOdf splits a value with DescomponerFechaHora and prints
 * "[-]yyyy-mm-ddThh:mm:ss[.mmm]". IsoOdfAFechaHora parses that form back, checks the fields with
 * FechaValida and rebuilds the value from DiaDeFecha plus the time as a fraction of a day.
 */
#include <charconv>
#include <cstdlib>
#include <string>

#include "support/fechas.h"
#include "workbook/ods_formato.h"

namespace varn::detalle {
namespace {

// Appends the last two decimal digits of v, so 7 gives "07".
void Dos(std::string& x, int v) {
    x.push_back(static_cast<char>('0' + v / 10 % 10));
    x.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

void AnexarFechaHoraOdf(std::string& x, double t) {
    const PartesFechaHora p = DescomponerFechaHora(t);
    if (p.anio < 0) x.push_back('-');
    const int a = std::abs(p.anio);
    // Years are padded to four digits after the sign: -45 gives "-0045" and 987 gives "0987".
    if (a < 1000) x.append(a < 10 ? "000" : a < 100 ? "00" : "0");
    char buf[16];
    x.append(buf, std::to_chars(buf, buf + sizeof buf, a).ptr);
    x.push_back('-');
    Dos(x, p.mes);
    x.push_back('-');
    Dos(x, p.dia);
    x.push_back('T');
    Dos(x, p.hora);
    x.push_back(':');
    Dos(x, p.minuto);
    x.push_back(':');
    Dos(x, p.segundo);
    if (p.milisegundo != 0) {
        x.push_back('.');
        // Three digits, hundreds first: 5 ms gives ".005" and 120 ms gives ".120".
        x.push_back(static_cast<char>('0' + p.milisegundo / 100));
        Dos(x, p.milisegundo % 100);
    }
}

bool IsoOdfAFechaHora(std::string_view t, double& r) {
    // Reads at most nine digits, which keeps v inside an int, and fails when fewer than minimo
    // were read; the year needs four, the other fields two.
    const auto numero = [&](size_t& i, size_t minimo, int& v) {
        const size_t ini = i;
        v = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - ini < 9) {
            v = v * 10 + (t[i] - '0');
            ++i;
        }
        return i - ini >= minimo;
    };
    size_t i = 0;
    bool negativo = false;
    if (i < t.size() && t[i] == '-') {
        negativo = true;
        ++i;
    }
    PartesFechaHora p;
    if (!numero(i, 4, p.anio) || i >= t.size() || t[i++] != '-') return false;
    if (negativo) p.anio = -p.anio;
    if (!numero(i, 2, p.mes) || i >= t.size() || t[i++] != '-') return false;
    if (!numero(i, 2, p.dia)) return false;
    double fraccionSegundo = 0;
    if (i < t.size() && t[i] == 'T') {
        ++i;
        if (!numero(i, 2, p.hora) || i >= t.size() || t[i++] != ':') return false;
        if (!numero(i, 2, p.minuto) || i >= t.size() || t[i++] != ':') return false;
        if (!numero(i, 2, p.segundo)) return false;
        if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
            const size_t ini = i;
            ++i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
            // Any number of fraction digits after '.' or ',' become "0.<digits>" and are parsed as
            // a double.
            std::string f = "0." + std::string(t.substr(ini + 1, i - ini - 1));
            std::from_chars(f.data(), f.data() + f.size(), fraccionSegundo);
        }
        if (p.hora == 24 && p.minuto == 0 && p.segundo == 0) return false;
    }
    if (!FechaValida(p.anio, p.mes, p.dia) || p.hora > 23 || p.minuto > 59 || p.segundo > 59) {
        return false;
    }
    // Whatever follows the last field read, such as a time-zone suffix, is not looked at.
    const double dia = DiaDeFecha(p.anio, p.mes, p.dia);
    const double fraccion =
        ((p.hora * 60.0 + p.minuto) * 60.0 + p.segundo + fraccionSegundo) / 86400.0;
    // A negative day number has the time taken away from it: day -2 at 06:00 (21600 / 86400 =
    // 0.25) gives -2.25.
    r = dia < 0 ? dia - fraccion : dia + fraccion;
    return true;
}

}  // namespace varn::detalle
