// Process-wide number and date conventions and the standard-convention guard.
//
// The process has one current set of conventions (separators and date/time
// formats) that every conversion between numbers or dates and text follows
// where the system says so (the evaluator's decimal separator, date texts).
// At start-up the system's own conventions are recorded; a standard-convention
// section (ActivarFormatoEstandar ... RestaurarFormato(false), or the RAII
// SeccionFormatoEstandar) switches to the fixed standard (decimal ".", dates
// "yyyy-MM-dd") while series files and workbooks are read or written, and the
// outermost end of a section puts the recorded system conventions back.
//
// Thread safety: one mutex guards the current conventions, the recorded ones
// and the nesting counter; every operation here is atomic with respect to the
// others. The mutex does not stop another thread from formatting while a
// section is open (the system runs its jobs on one thread at a time).
#pragma once

#include <string>

namespace varn {

struct TConvenciones {
    char separadorMiles = ',';
    char separadorDecimal = '.';
    char separadorFecha = '/';
    char separadorLista = ';';
    std::string formatoFechaCorta = "d/M/yyyy";
    std::string formatoFechaLarga = "d MMMM yyyy";
    std::string formatoHoraCorta = "hh:nn";
    std::string formatoHoraLarga = "hh:nn:ss";

    bool operator==(const TConvenciones&) const = default;
};

// The fixed standard of a section: thousands " ", decimal ".", date "-",
// short date "yyyy-MM-dd", long date "yyyy-MM-dd HH:mm:ss" (the other fields
// are left as they are when a section starts).
TConvenciones ConvencionesEstandar();

// Copy of the current conventions.
TConvenciones ConvencionesActuales();

// Copy of the recorded system conventions (what RestaurarFormato puts back).
TConvenciones ConvencionesSistema();

// Replaces every current convention (used by the store's
// FijarFormatosRegionales). Does not touch the recorded ones or the counter.
void FijarConvenciones(const TConvenciones& c);

// Start-up step: the process runs with `sistema` as given, and a normalised
// copy is recorded as the system conventions: in the short date format, while
// it lacks "yyyy" and holds a 'y', one more 'y' goes right after the first
// 'y' ("d/M/yy" is recorded as "d/M/yyyy"); the recorded date separator is '/'
// when that format holds '/', else '-' when it holds '-', else the given one.
// The nesting counter returns to 0. Until it is called, the system
// conventions are the defaults of TConvenciones.
void RegistrarConvencionesSistema(const TConvenciones& sistema);

// Enters a standard-convention section: counter + 1 and the five standard
// conventions set (on every call, nested or not).
void ActivarFormatoEstandar();

// Leaves a section (forzar false: counter - 1, never below 0) and, when the
// counter is then 0 or forzar is true, puts the five recorded system
// conventions (thousands, decimal, date separator, short and long date) back.
// With forzar true the counter keeps its value.
void RestaurarFormato(bool forzar);

// When the current decimal separator differs from the recorded one, calls
// RestaurarFormato(true) and returns true; otherwise changes nothing and
// returns false.
bool RestaurarFormatoSiCambio();

// Number of open sections.
int ProfundidadFormatoEstandar();

// Current conventions, one field each. SeparadorDecimal() is lock-free (the
// evaluator reads it for every number).
char SeparadorDecimal();
char SeparadorMiles();
char SeparadorFecha();
char SeparadorLista();

// A standard-convention section for a scope: ActivarFormatoEstandar() on
// construction, RestaurarFormato(false) on destruction, so a failure inside
// the section still ends it.
//   { SeccionFormatoEstandar seccion; LeerSeries(...); }
class SeccionFormatoEstandar {
  public:
    SeccionFormatoEstandar() { ActivarFormatoEstandar(); }
    ~SeccionFormatoEstandar() { RestaurarFormato(false); }
    SeccionFormatoEstandar(const SeccionFormatoEstandar&) = delete;
    SeccionFormatoEstandar& operator=(const SeccionFormatoEstandar&) = delete;
};

}  // namespace varn
