/*
 * Tests the date routines against day numbers of the system scale. It covers reading by fixed
 * positions, impossible days with their exact error text, rounding to the even day, output with
 * and without seconds, strict integer reading and the relative day words. Expected values mostly
 * come from DiaDeFecha, which ties each reader to that one conversion.
 */
#include "support/fechas.h"

#include <gtest/gtest.h>

#include "support/errores.h"

namespace varn {
namespace {

// One millisecond as a fraction of a day.
constexpr double kMs = 1.0 / 86400000.0;

TEST(Fechas, DiaDeFechaEnLaEscalaDelSistema) {
    EXPECT_EQ(DiaDeFecha(1899, 12, 30), 0);
    EXPECT_EQ(DiaDeFecha(2023, 1, 1), 44927);
    EXPECT_EQ(DiaDeFecha(2023, 3, 15), 45000);
}

// Year 0 reads as 1900 with month and day filled in, and "2023/01/05T06" shows that separator
// positions are never checked, its hour 06 adding a quarter day.
TEST(Fechas, IsoAFechaHoraCasos) {
    struct Caso {
        const char* texto;
        double esperado;
    } casos[] = {
        {"2023-01-01", 44927.0},
        {"2024-02-29", 0.0 + DiaDeFecha(2024, 2, 29)},  // leap year
        {"2000-02-29", 0.0 + DiaDeFecha(2000, 2, 29)},  // divisible by 400: leap
        {"2023-04-30", 0.0 + DiaDeFecha(2023, 4, 30)},
        {"2023-12-31", 0.0 + DiaDeFecha(2023, 12, 31)},
        {"2023-07-15 13:45", DiaDeFecha(2023, 7, 15) + (13 * 60 + 45) / 1440.0},
        {"2023-07-15 13:45:30.250",
         DiaDeFecha(2023, 7, 15) + ((13 * 3600 + 45 * 60 + 30) * 1000 + 250) * kMs},
        {"0000-00-00", 0.0 + DiaDeFecha(1900, 1, 1)},
        {"2023/01/05T06", DiaDeFecha(2023, 1, 5) + 0.25},
    };
    for (const auto& c : casos) {
        EXPECT_NEAR(IsoAFechaHora(c.texto), c.esperado, 1e-9) << c.texto;
    }
}

TEST(Fechas, IsoAFechaHoraFallos) {
    // Days their month does not have are errors naming the text, never a
    // value that reads as some other day.
    for (const char* t : {"2026-02-30", "2026-02-29", "2023-02-29", "1900-02-29", "2023-04-31",
                          "2023-06-31 10:00", "0000-02-30", "2023-13-01", "2023-00-10",
                          "2023-01-00", "2023-01-01 25:00", "2023-01-01 10:61"}) {
        try {
            IsoAFechaHora(t);
            ADD_FAILURE() << t << " accepted";
        } catch (const ErrorConversion& e) {
            EXPECT_EQ(e.what(), "Fecha u hora inválida: \"" + std::string(t) + "\"");
        }
    }
    // Texts that fail on a non-numeric part throw TextoAEntero's message instead, so only the type
    // is checked; "2023-1-5" fails because its month field reads "1-".
    for (const char* t : {"", "abcd-01-01", "2023-1-5"}) {
        EXPECT_THROW(IsoAFechaHora(t), ErrorConversion) << t;
    }
}

// 44931.5 and 44932.5 both lie exactly between two days and both give 44932, one rounding up and
// the other down.
TEST(Fechas, IsoADiaRedondeaAlDiaPar) {
    struct Caso {
        const char* texto;
        int32_t dia;
    } casos[] = {
        {"2023-01-05", DiaDeFecha(2023, 1, 5)},
        {"2023-01-05 11:59", DiaDeFecha(2023, 1, 5)},
        {"2023-01-05 18:00", DiaDeFecha(2023, 1, 6)},
        {"2023-01-05 12:00", DiaDeFecha(2023, 1, 6)},  // 44931.5: the even day
        {"2023-01-06 12:00", DiaDeFecha(2023, 1, 6)},  // 44932.5: the even day
    };
    for (const auto& c : casos) EXPECT_EQ(IsoADia(c.texto), c.dia) << c.texto;
    EXPECT_THROW(IsoADia("2026-02-30"), ErrorConversion);
}

TEST(Fechas, FechaHoraAIso) {
    EXPECT_EQ(FechaHoraAIso(DiaDeFecha(2023, 1, 5)), "2023-01-05");
    EXPECT_EQ(FechaHoraAIso(DiaDeFecha(2023, 1, 5) + (6 * 3600 + 30 * 60 + 15) / 86400.0),
              "2023-01-05 06:30");
    // A time a hair below midnight rounds to the next day, not to "24:00".
    EXPECT_EQ(FechaHoraAIso(44927.0 - 1e-12), "2023-01-01");
    // To the second, every part padded.
    EXPECT_EQ(FechaHoraConSegundos(DiaDeFecha(2023, 1, 5) + (6 * 3600 + 30 * 60 + 5) / 86400.0),
              "2023-01-05 06:30:05");
    // With seconds shown, the same near-midnight value gives 00:00:00 of the next day rather than
    // 23:59:59.
    EXPECT_EQ(FechaHoraConSegundos(44927.0 - 1e-12), "2023-01-01 00:00:00");
}

TEST(Fechas, TextoAEntero) {
    EXPECT_EQ(TextoAEntero("-5"), -5);
    EXPECT_EQ(TextoAEntero("+7"), 7);
    EXPECT_EQ(TextoAEntero("2147483647"), 2147483647);
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
    // int.
    EXPECT_EQ(TextoAEntero("-2147483648"), -2147483647 - 1);
    for (const char* t : {"", "-", "1 ", " 1", "1.0", "2147483648", "99999999999999999999"}) {
        EXPECT_THROW(TextoAEntero(t), ErrorConversion) << t;
    }
}

// The days a scheduled job names relative to today; anything else is a date.
TEST(Fechas, DiaRelativoAHoy) {
    const int32_t hoy = DiaDeFecha(2026, 12, 14);  // a Monday
    const struct {
        const char* texto;
        int32_t dia;
    } casos[] = {
        {"hoy", hoy}, {"ayer", hoy - 1},       {"AYER", hoy - 1},       {"-7", hoy - 7},
        {"-0", hoy},  {"-99999", hoy - 99999}, {"2026-12-07", hoy - 7}, {"2026-12-20", hoy + 6},
    };
    for (const auto& c : casos) EXPECT_EQ(DiaRelativo(c.texto, hoy), c.dia) << c.texto;
    // "-999999" has six digits, too many for the relative form, so it is read as a date and fails
    // the aaaa-mm-dd check; "2026-02-30" passes the form and fails as an impossible day.
    const struct {
        const char* texto;
        const char* error;
    } errores[] = {
        {"manana", "\"manana\" no es una fecha aaaa-mm-dd"},
        {"-", "\"-\" no es una fecha aaaa-mm-dd"},
        {"-7d", "\"-7d\" no es una fecha aaaa-mm-dd"},
        {"+7", "\"+7\" no es una fecha aaaa-mm-dd"},
        {"-999999", "\"-999999\" no es una fecha aaaa-mm-dd"},
        {"2026-02-30", "Fecha u hora inválida: \"2026-02-30\""},
    };
    for (const auto& e : errores) {
        try {
            DiaRelativo(e.texto, hoy);
            ADD_FAILURE() << e.texto;
        } catch (const ErrorConversion& x) {
            EXPECT_STREQ(x.what(), e.error);
        }
    }
}

TEST(Fechas, RedondearParMitadesAlPar) {
    EXPECT_EQ(RedondearPar(2.5), 2.0);
    EXPECT_EQ(RedondearPar(3.5), 4.0);
    EXPECT_EQ(RedondearPar(-3.5), -4.0);
    // 44931.75 is not a half, so it simply rounds to the nearest day.
    EXPECT_EQ(RedondearPar(44931.75), 44932.0);
}

}  // namespace
}  // namespace varn
