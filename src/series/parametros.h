// The parameters file of a series job: a small text file that people can read
// and edit, written before every job and read back to run it (the desktop
// program writes it next to the series file; the console program replays it).
//
// Layout (CR LF line ends, labels in UTF-8; TAB between a value and its label):
//   2023-01-01<TAB>Día_Desde.
//   2023-01-31<TAB>Días Hasta (inclusive).
//   10<TAB>minutos entre muestras.
//   1<TAB>Generar ODS.
//   2<TAB>Cantidad de medidas.
//   Para cada medida un renglón con:
//   EsAngulo{0|1}<TAB>nid_Medida<TAB>Nombre_Serie
//   0<TAB>1201<TAB>Potencia activa          (one line per measure)
//
// Reading is positional: labels are never looked at, tokens may be separated
// by TAB, blank, ',' or ';', and the name is the rest of its line with blanks,
// TABs and other control characters turned into '_'.
//
// The file holds a TSolicitudSeries without its workbook format and its
// policy for holes: a request read back has extensionLibro ".ods" and no
// policy, and writing ignores both.
#pragma once

#include <string>
#include <string_view>

#include "series/solicitud_series.h"

namespace varn {

// Creates or replaces the file with the job (TArchivoAtomico: an earlier file
// is replaced only by a complete one). A name holding a TAB, CR or LF
// throws Excepcion (ComprobarNombresSerie) before anything is written. A file
// that cannot be written, or a name that exists and is not a regular file,
// throws ErrorEntradaSalida naming it.
void EscribirParametros(const std::string& archivo, const TSolicitudSeries& solicitud);

// The file's content as EscribirParametros writes it (and with its check of
// the names), for a caller that installs it itself.
std::string TextoParametros(const TSolicitudSeries& solicitud);

// Reads a job back. The file is read whole through LeerArchivoEntrada: a
// missing file, a folder, a device or FIFO, or a file over 1 MiB throws
// ErrorEntradaSalida naming it. Every error in the content names the file,
// the line and what that line must hold, before its own text:
//   p.txt, línea 3 (minutos entre muestras): "abc" no es un valor entero válido
//   p.txt, línea 1 (primer día, una fecha aaaa-mm-dd): "09/12/2026" no es una fecha aaaa-mm-dd
//   p.txt, línea 9 (medida 2 de 2: EsAngulo{0|1} nid_Medida Nombre_Serie): falta esta
//     línea; el archivo termina en la línea 8
// Line 4 and each EsAngulo must be 0 or 1 ("\"2\" debe ser 0 o 1"), and
// after the last measure only blank lines may follow: a further line throws
// naming it ("sobra este renglón: la cantidad de medidas (línea 5) es 2...").
// The file may be UTF-8 with or without a byte-order mark, or Windows-1252
// (converted to UTF-8, and said on standard error: LeerTextoEntrada).
// A value that is not an integer, a line that is missing (lines 6 and 7 may
// be missing when there are no measures) and a malformed or impossible date
// ("Fecha u hora inválida: \"2026-02-30\"") throw ErrorConversion; a
// negative measure count throws Excepcion. Quoted text has its control bytes
// escaped. No range is checked otherwise: a reversed interval passes through
// (the job driver refuses it), and so does an unknown measure.
TSolicitudSeries LeerParametros(const std::string& archivo);

// LeerParametros over a content already in memory (UTF-8); `archivo` names
// it in the errors.
TSolicitudSeries LeerParametrosDeTexto(const std::string& archivo, std::string_view texto);

}  // namespace varn
