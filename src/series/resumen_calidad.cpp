/*
 * Turns the per-measure quality counts (TCalidadMedida) and a job's gap policy into the text of
 * the quality summary, a short table cell and the warning lines. Small formatters (TextoDuracion,
 * TextoDias, PartesPolitica) build phrases that LineasResumenCalidad, LineasHuecos,
 * TextoBreveHuecos and AvisosHuecos join into lines, and measure names and failure causes pass
 * through TextoVisible before they enter any line. MedidaSinValores decides which measures got no
 * value, and both MedidasSinValores and AvisosSinDatos rely on that decision. The functions keep
 * no state of their own and may be called in any order.
 */
#include "series/resumen_calidad.h"

#include <algorithm>
#include <cmath>

#include "support/fechas.h"
#include "support/texto_visible.h"

namespace varn {

std::string TextoDuracion(double dias) {
    // The negated comparison also catches NaN, which fails every comparison, and isfinite catches
    // +infinity, so both give "?" instead of reaching llround.
    if (!(dias >= 0) || !std::isfinite(dias)) return "?";
    // Below one minute the result is rounded to the second, so 59.4 s gives "59 s". A value of
    // 59.6 s rounds to 60, falls through, and becomes "1 min".
    const long long segundos = std::llround(dias * 86400.0);
    if (segundos < 60) return std::to_string(segundos) + " s";
    // The minutes are rounded from the days, not from the seconds. For example, 1 + 59.6/1440 days
    // is 1499.6 minutes, which rounds to 1500, that is 1 d 1 h 0 min. The zero parts are then left
    // out, giving "1 d 1 h".
    const long long minutos = std::llround(dias * 1440.0);
    const long long d = minutos / 1440, h = minutos % 1440 / 60, m = minutos % 60;
    std::string t;
    const auto parte = [&t](long long n, const char* unidad) {
        if (!t.empty()) t += ' ';
        t += std::to_string(n) + " " + unidad;
    };
    if (d > 0) parte(d, "d");
    if (h > 0) parte(h, "h");
    if (m > 0 || t.empty()) parte(m, "min");
    return t;
}

std::string TextoDias(std::vector<int32_t> dias) {
    if (dias.empty()) return "ninguno";
    // The function sorts and removes duplicates on its own by-value copy, so a repeated day is
    // listed once and the caller's vector is left unchanged.
    std::sort(dias.begin(), dias.end());
    dias.erase(std::unique(dias.begin(), dias.end()), dias.end());
    std::string t;
    for (size_t i = 0; i < dias.size();) {
        size_t j = i;
        while (j + 1 < dias.size() && int64_t{dias[j + 1]} == int64_t{dias[j]} + 1) ++j;
        if (!t.empty()) t += ", ";
        t += FechaHoraAIso(dias[i]);
        // A run of a single day prints only its date, with no " a " range.
        if (j > i) t += " a " + FechaHoraAIso(dias[j]);
        i = j + 1;
    }
    return t;
}

std::vector<std::string> PartesPolitica(const TPoliticaTrabajo& politica) {
    std::vector<std::string> partes;
    // Each part appears only when its setting is on (a positive number, or the flag set), always
    // in the same order: age limit, coverage, failed days.
    if (politica.huecoMaximoMinutos > 0) {
        partes.push_back("hueco_maximo_minutos = " + std::to_string(politica.huecoMaximoMinutos) +
                         " (un paso que usa un valor más viejo queda sin datos, -121111)");
    }
    if (politica.coberturaMinima > 0) {
        partes.push_back("cobertura_minima = " + std::to_string(politica.coberturaMinima) +
                         " % (un paso con muestras inválidas se promedia sobre su tiempo válido "
                         "si cubre esa parte del paso)");
    }
    if (politica.marcarDiasFallidos) {
        partes.push_back("dia_fallido = marcar (un día que no se pudo bajar queda sin datos)");
    }
    return partes;
}

std::string TextoPolitica(const TPoliticaTrabajo& politica) {
    // An inactive policy gives an empty string. Otherwise the parts are joined with ", " after the
    // common prefix.
    if (!politica.Activa()) return {};
    std::string t;
    for (const std::string& p : PartesPolitica(politica)) t += (t.empty() ? "" : ", ") + p;
    return "política de huecos: " + t;
}

namespace {

std::string DiasFallidos(const std::vector<TDiaFallido>& fallidos) {
    std::string t;
    for (const TDiaFallido& f : fallidos) {
        if (!t.empty()) t += "; ";
        t += FechaHoraAIso(f.dia) + " (" + TextoVisible(f.causa) + ")";
    }
    return t;
}

std::string NombreYNid(const TCalidadMedida& c) {
    return TextoVisible(c.nombre) + " (" + std::to_string(c.nidMedida) + ")";
}

}  // namespace

std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad) {
    // Delegates with a value-initialised policy, so callers without a policy share one code path
    // with those that have one.
    return LineasResumenCalidad(calidad, TPoliticaTrabajo{});
}

std::vector<std::string> LineasResumenCalidad(const std::vector<TCalidadMedida>& calidad,
                                              const TPoliticaTrabajo& politica) {
    std::vector<std::string> lineas;
    // Only a capacity hint. A measure with holes adds up to four lines, so the vector may still
    // grow.
    lineas.reserve(3 * calidad.size() + 2);
    lineas.push_back("resumen de calidad de los datos:");
    if (politica.Activa()) lineas.push_back("  " + TextoPolitica(politica));
    for (const TCalidadMedida& c : calidad) {
        std::string l = "  " + TextoVisible(c.nombre) + ": " + std::to_string(c.pasos.conValor) +
                        " pasos con valor, " + std::to_string(c.pasos.invalidos) +
                        " inválidos (-555555), " + std::to_string(c.pasos.sinDatos) +
                        " sin datos (-222222 o -121111)";
        // The "sin medida" part is added only when some step is without a measure, which keeps the
        // usual lines shorter.
        if (c.pasos.sinMedida > 0) {
            l += ", " + std::to_string(c.pasos.sinMedida) + " sin medida (-111111)";
        }
        l += "; días bajados: " + std::to_string(c.diasBajados) +
             ", días ya al día: " + std::to_string(c.diasAlDia);
        lineas.push_back(std::move(l));
        // Hole lines get four spaces, two more than their measure's line. LineasHuecos returns
        // them without indent so the table can reuse them.
        for (const std::string& h : LineasHuecos(c)) lineas.push_back("    " + h);
    }
    return lineas;
}

std::vector<std::string> LineasHuecos(const TCalidadMedida& c) {
    std::vector<std::string> lineas;
    if (!c.conHuecos) return lineas;
    const TAnalisisHuecos& h = c.huecos;
    lineas.push_back("días que el índice no lista: " + TextoDias(h.fueraDelIndice) +
                     "; días sin muestras: " + TextoDias(h.sinMuestras) +
                     "; días solo con muestras inválidas: " + TextoDias(h.soloInvalidas));
    // This line appears only for failed days, so a measure has either two or three hole lines.
    if (!c.diasFallidos.empty()) {
        lineas.push_back("días que no se pudieron bajar (sin datos): " +
                         DiasFallidos(c.diasFallidos));
    }
    // HayArrastre chooses between the duration with its sample time and "ninguno". The count of
    // carried steps is printed in both cases.
    lineas.push_back("mayor tiempo sin muestra nueva: " +
                     (h.HayArrastre()
                          ? TextoDuracion(h.arrastreMaximo) + ", desde la muestra del " +
                                FechaHoraConSegundos(h.muestraArrastre)
                          : std::string("ninguno")) +
                     "; pasos con el valor entero de una muestra anterior al paso: " +
                     std::to_string(c.pasosArrastrados));
    return lineas;
}

size_t DiasConHueco(const TCalidadMedida& c) {
    if (!c.conHuecos) return 0;
    // The four day lists are merged and counted as distinct days, so a day that both failed and
    // has no samples counts once.
    std::vector<int32_t> dias = c.huecos.fueraDelIndice;
    dias.insert(dias.end(), c.huecos.sinMuestras.begin(), c.huecos.sinMuestras.end());
    dias.insert(dias.end(), c.huecos.soloInvalidas.begin(), c.huecos.soloInvalidas.end());
    for (const TDiaFallido& f : c.diasFallidos) dias.push_back(f.dia);
    std::sort(dias.begin(), dias.end());
    return static_cast<size_t>(std::unique(dias.begin(), dias.end()) - dias.begin());
}

std::string TextoBreveHuecos(const TCalidadMedida& c) {
    if (!c.conHuecos) return {};
    const size_t dias = DiasConHueco(c);
    // Returns "ninguno" only when there are neither days nor a carry. Zero days with a carry still
    // gives "0 días" followed by the duration.
    if (dias == 0 && !c.huecos.HayArrastre()) return "ninguno";
    std::string t = std::to_string(dias) + (dias == 1 ? " día" : " días");
    if (c.huecos.HayArrastre()) {
        t += '\n';
        t += TextoDuracion(c.huecos.arrastreMaximo);
    }
    return t;
}

std::vector<std::string> AvisosHuecos(const std::vector<TCalidadMedida>& calidad,
                                      const TPoliticaTrabajo& politica) {
    std::vector<std::string> avisos;
    // An empty limite means there is no age limit. Both warnings below choose their closing
    // wording on that emptiness.
    const std::string limite = politica.huecoMaximoMinutos > 0
                                   ? "más de " + std::to_string(politica.huecoMaximoMinutos) +
                                         " minutos (hueco_maximo_minutos)"
                                   : std::string();
    for (const TCalidadMedida& c : calidad) {
        if (!c.conHuecos) continue;
        const TAnalisisHuecos& h = c.huecos;
        // A measure without any value has its own warning (AvisosSinDatos).
        if (!h.fueraDelIndice.empty() && c.pasos.conValor > 0) {
            avisos.push_back(
                "aviso: la medida " + NombreYNid(c) + ": el índice del archivo no lista los días " +
                TextoDias(h.fueraDelIndice) +
                (limite.empty() ? "; en la serie esos pasos llevan el último valor anterior (o "
                                  "quedan sin datos si no lo hay)"
                                : "; en la serie esos pasos llevan el último valor anterior "
                                  "mientras no tenga " +
                                      limite + ", y después quedan sin datos"));
        }
        // The comparison is strict, so a carry of exactly one day (1.0) gives no warning.
        if (h.arrastreMaximo > 1.0) {
            avisos.push_back("aviso: la medida " + NombreYNid(c) + " arrastra un valor " +
                             TextoDuracion(h.arrastreMaximo) +
                             " sin muestra nueva, desde la muestra del " +
                             FechaHoraConSegundos(h.muestraArrastre) +
                             (limite.empty() ? "; para escribir esos pasos sin datos, fije "
                                               "hueco_maximo_minutos"
                                             : "; los pasos que usan el valor cuando tiene " +
                                                   limite + " quedaron sin datos"));
        }
        // One warning is written per failed day, whatever the policy's marcarDiasFallidos says.
        for (const TDiaFallido& f : c.diasFallidos) {
            avisos.push_back("aviso: la medida " + NombreYNid(c) + ": no se pudo bajar el día " +
                             FechaHoraAIso(f.dia) + " (" + TextoVisible(f.causa) +
                             "); sus pasos quedaron sin datos (-121111)");
        }
    }
    return avisos;
}

bool MedidaSinValores(const TCalidadMedida& c, TOrigenMedidas origen) {
    // From the catalogue every column counts. From parameters, only ids above 0 count. For
    // example, an id of -1 with no values is true for Catalogo and false for Parametros.
    const bool esMedida = origen == TOrigenMedidas::Catalogo || c.nidMedida > 0;
    return esMedida && c.pasos.conValor == 0;
}

std::vector<std::string> MedidasSinValores(const std::vector<TCalidadMedida>& calidad,
                                           TOrigenMedidas origen) {
    std::vector<std::string> nombres;
    for (const TCalidadMedida& c : calidad) {
        if (MedidaSinValores(c, origen)) nombres.push_back(c.nombre);
    }
    return nombres;
}

std::vector<std::string> AvisosSinDatos(const std::vector<TCalidadMedida>& calidad,
                                        int32_t diaDesde, int32_t diaHasta) {
    std::vector<std::string> avisos;
    for (const TCalidadMedida& c : calidad) {
        // The origin is always Parametros here, so constants and columns without a measure are
        // never warned about.
        if (!MedidaSinValores(c, TOrigenMedidas::Parametros)) continue;
        avisos.push_back("aviso: la medida " + TextoVisible(c.nombre) + " (" +
                         std::to_string(c.nidMedida) + ") no tiene ningún valor entre " +
                         FechaHoraAIso(diaDesde) + " y " + FechaHoraAIso(diaHasta) +
                         ": compruebe el número de medida y que el archivo tenga esos días");
    }
    return avisos;
}

}  // namespace varn
