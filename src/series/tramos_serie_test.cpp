#include "series/tramos_serie.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace varn {

// Runs print as "[desde, hasta]" in failures.
void PrintTo(const TTramo& t, std::ostream* os) { *os << "[" << t.desde << ", " << t.hasta << "]"; }

namespace {

TVectR Vector(const std::vector<double>& valores) {
    TVectR v(static_cast<int32_t>(valores.size()));
    for (size_t i = 0; i < valores.size(); ++i) v[static_cast<int32_t>(i + 1)] = valores[i];
    return v;
}

TEST(RecorrerSerie, CortaEnLasMarcasYEnLosGirosPorElNorte) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso {
        const char* que;
        std::vector<double> valores;
        bool angulo;
        TCuentaPasos cuenta;
        std::vector<TTramo> tramos;
    } casos[] = {
        {"sin pasos", {}, false, {}, {}},
        {"un tramo", {1, 2, 3}, false, {.conValor = 3}, {{1, 3}}},
        {"cada marca corta y se cuenta en su clase",
         {-555555, 1, 2, -222222, -121111, 3, -111111},
         false,
         {.conValor = 3, .invalidos = 1, .sinDatos = 2, .sinMedida = 1},
         {{2, 3}, {6, 6}}},
        // Not finite: counted as a value, never drawn.
        {"lo no finito corta",
         {1, nan, 2, inf, 3},
         false,
         {.conValor = 5},
         {{1, 1}, {3, 3}, {5, 5}}},
        // Near a mark is a value; ERROR reads as a value too.
        {"casi una marca", {-555555.5, kValorError}, false, {.conValor = 2}, {{1, 2}}},
        // A turn of more than 180 degrees between steps crosses north.
        {"giro por el norte",
         {350, 10, 20, 210, 20},
         true,
         {.conValor = 5},
         {{1, 1}, {2, 3}, {4, 4}, {5, 5}}},
        {"giro de 180 exactos", {0, 180, 0}, true, {.conValor = 3}, {{1, 3}}},
        {"sin ángulo no corta", {350, 10, 200}, false, {.conValor = 3}, {{1, 3}}},
        // After a gap the next value starts afresh, whatever the last drawn.
        {"tras una marca no compara",
         {350, -555555, 10},
         true,
         {.conValor = 2, .invalidos = 1},
         {{1, 1}, {3, 3}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        const TRecorridoSerie r = RecorrerSerie(Vector(c.valores), c.angulo);
        EXPECT_EQ(r.cuenta, c.cuenta);
        EXPECT_EQ(r.tramos, c.tramos);
    }
}

}  // namespace
}  // namespace varn
