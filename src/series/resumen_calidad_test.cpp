#include "series/resumen_calidad.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fechas.h"

namespace varn {
namespace {

// Only a measure read from the store that got no value at all is warned
// about; from a parameters file a column without a measure or with a
// constant holds what was asked, while from the catalogue a measure the
// plant lacks (-1) is one the analyst asked for and got nothing of.
TEST(ResumenCalidad, AvisaSoloDeMedidasSinNingunValor) {
    const struct {
        const char* nombre;
        int32_t nid;
        TCuentaPasos pasos;
        bool aviso;          // from a parameters file
        bool avisoCatalogo;  // from the window's catalogue
    } casos[] = {
        {"sin_datos", 999, {0, 0, 24, 0}, true, true},
        {"solo_invalidos", 998, {0, 24, 0, 0}, true, true},
        {"un_valor", 997, {1, 3, 20, 0}, false, false},
        {"sin_medida", 0, {0, 0, 0, 24}, false, true},
        {"constante", -150, {24, 0, 0, 0}, false, false},
        {"falta_en_central", -1, {0, 0, 0, 24}, false, true},
    };
    std::vector<TCalidadMedida> calidad;
    std::vector<std::string> esperados, nombres, nombresCatalogo;
    for (const auto& c : casos) {
        calidad.push_back({.nombre = c.nombre, .nidMedida = c.nid, .pasos = c.pasos});
        EXPECT_EQ(MedidaSinValores(calidad.back(), TOrigenMedidas::Parametros), c.aviso)
            << c.nombre;
        EXPECT_EQ(MedidaSinValores(calidad.back(), TOrigenMedidas::Catalogo), c.avisoCatalogo)
            << c.nombre;
        if (c.aviso) {
            nombres.push_back(c.nombre);
            esperados.push_back("aviso: la medida " + std::string(c.nombre) + " (" +
                                std::to_string(c.nid) +
                                ") no tiene ningún valor entre 2026-12-01 y 2026-12-09: compruebe "
                                "el número de medida y que el archivo tenga esos días");
        }
        if (c.avisoCatalogo) nombresCatalogo.push_back(c.nombre);
    }
    EXPECT_EQ(AvisosSinDatos(calidad, DiaDeFecha(2026, 12, 1), DiaDeFecha(2026, 12, 9)), esperados);
    EXPECT_EQ(MedidasSinValores(calidad, TOrigenMedidas::Parametros), nombres);
    EXPECT_EQ(MedidasSinValores(calidad, TOrigenMedidas::Catalogo), nombresCatalogo);
    EXPECT_EQ(LineasResumenCalidad(calidad)[4],
              "  sin_medida: 0 pasos con valor, 0 inválidos (-555555), 0 sin datos (-222222 o "
              "-121111), 24 sin medida (-111111); días bajados: 0, días ya al día: 0");
}

TEST(ResumenCalidad, DuracionesYListasDeDias) {
    const struct {
        double dias;
        const char* texto;
    } duraciones[] = {
        {0, "0 s"},
        {20.0 / 86400, "20 s"},
        {59.4 / 86400, "59 s"},
        {10.0 / 1440, "10 min"},
        {1.0 / 24, "1 h"},
        {1 + 2.0 / 24 + 5.0 / 1440, "1 d 2 h 5 min"},
        {2 + 29.6 / 86400, "2 d"},
        {1 + 59.6 / 1440, "1 d 1 h"},  // 59.6 minutes round to the hour
    };
    for (const auto& d : duraciones) EXPECT_EQ(TextoDuracion(d.dias), d.texto) << d.dias;

    const int32_t d = DiaDeFecha(2024, 3, 6);
    EXPECT_EQ(TextoDias({}), "ninguno");
    EXPECT_EQ(TextoDias({d}), "2024-03-06");
    EXPECT_EQ(TextoDias({d + 4, d, d + 2, d + 3, d + 2}), "2024-03-06, 2024-03-08 a 2024-03-10");
}

// A measure of the store gets its holes named under its line, the days that
// could not be downloaded only when any; a policy that is on says so after
// the first line; the warnings name a day missing from the index, a value
// carried for longer than a day and a failed day with its cause.
TEST(ResumenCalidad, HuecosPoliticaYAvisos) {
    const int32_t d = DiaDeFecha(2024, 3, 6);
    TCalidadMedida hueca{.nombre = "Potencia", .nidMedida = 7, .pasos = {.conValor = 48}};
    hueca.conHuecos = true;
    hueca.huecos.fueraDelIndice = {d};
    hueca.huecos.soloInvalidas = {d + 2};
    hueca.huecos.arrastreMaximo = 1 + 1.0 / 24;
    hueca.huecos.muestraArrastre = d - 1 + (23 * 60 + 50) / 1440.0;
    hueca.pasosArrastrados = 25;
    hueca.diasFallidos = {{d + 1, "la respuesta no es un archivo ZIP"}};
    TCalidadMedida limpia{.nombre = "Velocidad", .nidMedida = 8, .pasos = {.conValor = 72}};
    limpia.conHuecos = true;
    limpia.huecos.arrastreMaximo = 10.0 / 1440;
    limpia.huecos.muestraArrastre = d + 0.5;
    const TCalidadMedida constante{.nombre = "K", .nidMedida = -150, .pasos = {.conValor = 72}};
    const std::vector<TCalidadMedida> calidad{hueca, limpia, constante};

    const TPoliticaTrabajo politica{.huecoMaximoMinutos = 90, .marcarDiasFallidos = true};
    const auto lineas = LineasResumenCalidad(calidad, politica);
    ASSERT_EQ(lineas.size(), 1u + 1u + 4u + 3u + 1u);
    EXPECT_EQ(lineas[1],
              "  política de huecos: hueco_maximo_minutos = 90 (un paso que usa un valor más viejo "
              "queda sin datos, -121111), dia_fallido = marcar (un día que no se pudo bajar queda "
              "sin datos)");
    EXPECT_EQ(lineas[3],
              "    días que el índice no lista: 2024-03-06; días sin muestras: ninguno; días solo "
              "con muestras inválidas: 2024-03-08");
    EXPECT_EQ(lineas[4],
              "    días que no se pudieron bajar (sin datos): 2024-03-07 (la respuesta no es un "
              "archivo ZIP)");
    EXPECT_EQ(lineas[5],
              "    mayor tiempo sin muestra nueva: 1 d 1 h, desde la muestra del 2024-03-05 "
              "23:50:00; pasos con el valor entero de una muestra anterior al paso: 25");
    EXPECT_EQ(lineas[8],
              "    mayor tiempo sin muestra nueva: 10 min, desde la muestra del 2024-03-06 "
              "12:00:00; pasos con el valor entero de una muestra anterior al paso: 0");
    EXPECT_EQ(lineas[9].rfind("  K: 72 pasos con valor", 0), 0u);
    // Without a policy, no policy line: the rest is the same.
    const auto sinPolitica = LineasResumenCalidad(calidad);
    ASSERT_EQ(sinPolitica.size(), lineas.size() - 1);
    EXPECT_TRUE(std::equal(sinPolitica.begin() + 1, sinPolitica.end(), lineas.begin() + 2));

    EXPECT_EQ(AvisosHuecos(calidad),
              (std::vector<std::string>{
                  "aviso: la medida Potencia (7): el índice del archivo no lista los días "
                  "2024-03-06; en la serie esos pasos llevan el último valor anterior (o quedan "
                  "sin datos si no lo hay)",
                  "aviso: la medida Potencia (7) arrastra un valor 1 d 1 h sin muestra nueva, "
                  "desde la muestra del 2024-03-05 23:50:00; para escribir esos pasos sin datos, "
                  "fije hueco_maximo_minutos",
                  "aviso: la medida Potencia (7): no se pudo bajar el día 2024-03-07 (la respuesta "
                  "no es un archivo ZIP); sus pasos quedaron sin datos (-121111)"}));
    // Under a limit of age the warnings say what it did instead of
    // suggesting it.
    const auto conLimite = AvisosHuecos(calidad, politica);
    ASSERT_EQ(conLimite.size(), 3u);
    EXPECT_TRUE(conLimite[0].ends_with(
        "; en la serie esos pasos llevan el último valor anterior mientras no tenga más de 90 "
        "minutos (hueco_maximo_minutos), y después quedan sin datos"))
        << conLimite[0];
    EXPECT_TRUE(conLimite[1].ends_with(
        "; los pasos que usan el valor cuando tiene más de 90 minutos (hueco_maximo_minutos) "
        "quedaron sin datos"))
        << conLimite[1];
    // Exactly one day carried is not yet a warning.
    std::vector<TCalidadMedida> unDia{limpia};
    unDia[0].huecos.arrastreMaximo = 1.0;
    EXPECT_TRUE(AvisosHuecos(unDia).empty());

    // The table beside the chart: the same hole lines without their indent,
    // and in a few words the days with a hole (each once) and the longest
    // carry.
    EXPECT_EQ(
        LineasHuecos(hueca),
        (std::vector<std::string>{lineas[3].substr(4), lineas[4].substr(4), lineas[5].substr(4)}));
    EXPECT_TRUE(LineasHuecos(constante).empty());
    TCalidadMedida repetida = hueca;  // a day not downloaded is also not read
    repetida.huecos.sinMuestras = {d + 1};
    TCalidadMedida nada = limpia;
    nada.huecos = {};
    TCalidadMedida unaSola = nada;
    unaSola.huecos.sinMuestras = {d - 1};
    const struct {
        const TCalidadMedida& c;
        size_t dias;
        const char* breve;
    } casos[] = {{hueca, 3, "3 días\n1 d 1 h"}, {repetida, 3, "3 días\n1 d 1 h"},
                 {limpia, 0, "0 días\n10 min"}, {nada, 0, "ninguno"},
                 {unaSola, 1, "1 día"},         {constante, 0, ""}};
    for (const auto& caso : casos) {
        EXPECT_EQ(DiasConHueco(caso.c), caso.dias) << caso.breve;
        EXPECT_EQ(TextoBreveHuecos(caso.c), caso.breve);
    }
}

}  // namespace
}  // namespace varn
