// The series file (.sas): its layouts, its number forms and the marks it can
// hold instead of a measured value, written down once.
//
// A series file is 8-bit text of TAB-separated tokens; every line ends with
// CR LF. The fixed comments carry accented letters in UTF-8 ("ñ" is C3 B1).
// Two layouts exist; readers accept both (and versions 1 and 2 of the
// second):
//
// Plain layout (version 0), written by the series writer (escritor_series.h),
// byte for byte as below (⇥ is one TAB):
//
//   archivo   := nseries fecha periodo npuntos ciclo nombres fila{npuntos}
//   nseries   := entero "⇥NSeries"                         measures + 1
//   fecha     := (entero "⇥"){6} kComentarioFecha           year month day
//                                                           hour minute second
//   periodo   := real_completo "⇥" kComentarioPeriodo       step in hours
//   npuntos   := entero "⇥NPuntos"
//   ciclo     := "1⇥Puntos por ciclo"
//   nombres   := ("⇥" nombre){nseries - 1} "⇥Var(vel)"      starts with a TAB
//   fila      := instante ("⇥" valor){nseries}
//   valor     := real_completo | real_corto | entero_marca
//
// Every line (the six header lines and each fila) ends with CR LF. A value
// is a real in full form, a constant column's value in short form, or one of
// the two marks written as plain integers (-121111, -111111; see the marks
// below). The file holds one chronicle and no series kinds (every series
// reads as SALIDA).
//
// Versioned layout (version 3), written only as a workbook (series/
// series_datos.h), each token one cell and each line one row:
//
//   archivo   := version nseries fecha periodo npuntos ciclo ncronicas tipos
//                cronica{ncronicas}
//   version   := "VERSION_FORMATO_SERIES:" 3 "//" descripcion
//   nseries   := entero
//   fecha     := entero{6} kComentarioFechaVersion
//   periodo   := real kComentarioPeriodoVersion            (ends in a blank)
//   npuntos   := entero kComentarioNPuntos
//   ciclo     := real kComentarioPuntosPorCiclo
//   ncronicas := entero kComentarioNCronicas                only in version > 2
//   tipos     := letras kComentarioTipos                    one y (SALIDA) or
//                                                           x (ENTRADA) per series
//   cronica   := vacia kcron nombres fila{npuntos}
//   vacia     := ""                                          only in version > 2
//   kcron     := "kCron:" k                                  only in version > 2
//   nombres   := "" nombre{nseries}                          first cell empty
//   fila      := instante valor{nseries}
//
// Readers find the version line by "VERSION_FORMATO_SERIES" anywhere in the
// first line (a byte-order mark may come first), take only the leading
// numbers of each header line (the comments are not checked), keep the names
// of the first chronicle only, accept the kind letters together ("yyx") or
// apart ("y, x; y"), and read the token "ERROR" as kValorError.
//
// Number forms (support/formato_real.h writes them):
//   entero         decimal digits, '-' when negative, no leading zeros or blanks
//   real_completo  " 1.5000000000000000E+000": blank or '-', one digit, '.', 16
//                  digits, 'E', exponent sign, 3 exponent digits (17 significant
//                  digits, correctly rounded)
//   real_corto     " 1.500000000E+00": the same shape with 10 significant digits
//                  and 2 exponent digits
//   instante       "45000.25000000": the date-time (days since 1899-12-30) in
//                  fixed point with 8 decimals, right-aligned in 14 characters
//
// This header depends on nothing else, so the series writer, the series
// container, its workbook form and the desktop chart share it. Everything
// here is constant and thread-safe.
#pragma once

#include <cstdint>

namespace varn {

// The marks a series file can hold instead of a measured value. All four
// are far below any real measurement, so a value equal to one is a mark.
inline constexpr double kMarcaInvalida = -555555.0;   // an invalid sample falls in the step
inline constexpr double kMarcaSinDato = -222222.0;    // the samples ran out before the end
inline constexpr int32_t kEnteroSinValor = -121111;   // the cursor gave no value for the step
inline constexpr int32_t kEnteroSinMedida = -111111;  // the column has no measure
// The last two are written as plain integers; as values they read as these.
inline constexpr double kMarcaSinValor = kEnteroSinValor;
inline constexpr double kMarcaSinMedida = kEnteroSinMedida;

// Value given to the token "ERROR" in a series file.
inline constexpr double kValorError = -11111.0;

// What one step of a series column holds.
enum class TClaseValor { Valor, Invalido, SinDatos, SinMedida };

// The class of a value read from a series file: the marks above, anything
// else (kValorError, NaN included) a value.
constexpr TClaseValor ClasificarValor(double v) {
    if (v == kMarcaInvalida) return TClaseValor::Invalido;
    if (v == kMarcaSinDato || v == kMarcaSinValor) return TClaseValor::SinDatos;
    if (v == kMarcaSinMedida) return TClaseValor::SinMedida;
    return TClaseValor::Valor;
}

// How many steps of a column hold each class.
struct TCuentaPasos {
    int64_t conValor = 0;
    int64_t invalidos = 0;  // -555555
    int64_t sinDatos = 0;   // -222222 or -121111
    int64_t sinMedida = 0;  // -111111
    constexpr void Contar(TClaseValor c) {
        switch (c) {
            case TClaseValor::Valor:
                ++conValor;
                return;
            case TClaseValor::Invalido:
                ++invalidos;
                return;
            case TClaseValor::SinDatos:
                ++sinDatos;
                return;
            case TClaseValor::SinMedida:
                ++sinMedida;
                return;
        }
    }
    bool operator==(const TCuentaPasos&) const = default;
};

namespace sas {

inline constexpr const char* kFinLinea = "\r\n";

// Plain layout.
inline constexpr const char* kRotuloNSeries = "NSeries";
inline constexpr const char* kComentarioFecha =
    "// año  mes dia hora minuto segundo  fecha de la primera muestra";
inline constexpr const char* kComentarioPeriodo = "// Período de muestreo en horas";
inline constexpr const char* kRotuloNPuntos = "NPuntos";
inline constexpr int32_t kPuntosPorCiclo = 1;
inline constexpr const char* kRotuloPuntosPorCiclo = "Puntos por ciclo";
// The last column: the standard deviation of the first measure in each step.
inline constexpr const char* kNombreDesvio = "Var(vel)";

// Versioned layout.
inline constexpr const char* kMarcaVersion = "VERSION_FORMATO_SERIES";
inline constexpr const char* kRotuloVersion = "VERSION_FORMATO_SERIES:";
inline constexpr int32_t kVersionEscrita = 3;
inline constexpr const char* kSeparadorDescripcion = "//";
inline constexpr const char* kComentarioFechaVersion =
    "// año mes dia hora minuto segudo de la fecha de primer muestra";
inline constexpr const char* kComentarioPeriodoVersion = "// periodo de muestreo en horas ";
inline constexpr const char* kComentarioNPuntos = "// cantidad de puntos totales por serie";
inline constexpr const char* kComentarioPuntosPorCiclo = "// cantidad de puntos en un ciclo";
inline constexpr const char* kComentarioNCronicas = "// cantidad de cronicas por serie";
inline constexpr const char* kComentarioTipos = "// tipo de cada serie y = SALIDA, x = ENTRADA";
inline constexpr const char* kRotuloCronica = "kCron:";
inline constexpr char kLetraSalida = 'y';
inline constexpr char kLetraEntrada = 'x';
inline constexpr const char* kTokenError = "ERROR";

// What each version holds beyond the plain layout: from version 1 on, the
// version line and the kinds line; from version 3 on, the chronicle count
// and the two lines before each chronicle's names.
constexpr bool TieneTipos(int32_t version) { return version > 0; }
constexpr bool TieneCronicas(int32_t version) { return version > 2; }

}  // namespace sas
}  // namespace varn
