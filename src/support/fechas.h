// Dates and date-times of the system.
//
// A date-time is a double counting days since 1899-12-30 00:00, the fraction
// being the time of day; a day number (kDia) is its whole part as int32
// (2023-01-01 is day 44927). Calendar arithmetic uses <chrono> civil dates:
// no locale and no time zone is ever consulted. Every routine here is pure
// and safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn {

struct PartesFechaHora {
    int anio = 1899, mes = 12, dia = 30;
    int hora = 0, minuto = 0, segundo = 0, milisegundo = 0;
};

// Day number of a calendar date (no range check: callers pass valid dates).
int32_t DiaDeFecha(int anio, int mes, int dia);

// True when (anio, mes, dia) names a real calendar day.
bool FechaValida(int anio, int mes, int dia);

// Date-time of the given parts. Throws ErrorConversion when the date or the
// time of day is out of range.
double ComponerFechaHora(const PartesFechaHora& p);

// Splits a date-time into its calendar parts, the time rounded to the
// millisecond (a time that rounds up to 24:00 moves to the next day).
PartesFechaHora DescomponerFechaHora(double fechaHora);

// Reads "yyyy-mm-dd[ hh[:nn[:ss[.zzz]]]]" by fixed positions; the characters
// at positions 5, 8, 11, 14 and 17 (1-based) may be anything. Year 0 reads as
// 1900 (and then month 0 as 1, day 0 as 1). A part that is not a number
// throws the integer conversion error naming that part ("\"09/1\" no es un
// valor entero válido" for "09/12/2026"); a date that does not exist (month
// 13, "2023-02-29", day 0) or a time of day out of range throws
// ErrorConversion("Fecha u hora inválida: \"<texto>\""). Quoted text has its
// control bytes escaped (Citar).
//   IsoAFechaHora("2023-07-15 13:45:30.250")
double IsoAFechaHora(std::string_view texto);

// The day number of a date text: IsoAFechaHora rounded to the nearest whole
// day, halves to the even day ("2023-01-05 18:00" gives 2023-01-06). Fails
// as IsoAFechaHora does.
int32_t IsoADia(std::string_view texto);

// IsoADia for a date that a person wrote (a parameters file, the command
// line). A text that does not have the form aaaa-mm-dd (digits at positions
// 1-4, 6-7 and 9-10) throws ErrorConversion
// "\"09/12/2026\" no es una fecha aaaa-mm-dd" instead of naming the part that
// is not a number; a date of that form that does not exist fails as
// IsoAFechaHora does ("Fecha u hora inválida: \"2026-02-30\"").
int32_t IsoADiaEscrito(std::string_view texto);

// The day of a date that a scheduled job gives relative to today: "hoy"
// (hoy), "ayer" (hoy - 1), "-N" (N days before hoy, N of one to five
// digits), any letter case; any other text is read by IsoADiaEscrito and
// fails as it does.
//   DiaRelativo("-7", DiaDeFecha(2026, 12, 14))  // the day of 2026-12-07
int32_t DiaRelativo(std::string_view texto, int32_t hoy);

// "2023-01-05", with " 06:30" appended when hour or minute is not zero;
// the year is not padded and seconds never appear.
std::string FechaHoraAIso(double fechaHora);

// "2024-03-05 23:50:00": the instant to the second, every part padded
// (the year to four digits).
std::string FechaHoraConSegundos(double fechaHora);

// Strict decimal integer: an optional sign and digits only, within int32.
// Throws ErrorConversion ("\"x\" no es un valor entero válido") otherwise.
int32_t TextoAEntero(std::string_view texto);

// Rounds to the nearest integer, halves to the even neighbour.
double RedondearPar(double x);

}  // namespace varn
