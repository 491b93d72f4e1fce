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
// Threads: the current and the recorded conventions are shared by the whole
// process and guarded by one mutex, so every read sees a whole set and every
// change is atomic. A standard-convention section, with its nesting counter,
// belongs to the thread that opened it: inside it that thread sees the
// standard, whatever other threads do, and no other thread sees it. So a job
// on a worker thread can read and write series files while the window's
// thread formats or opens its own sections. Ending a section (its outermost
// end, or a forced restore) also puts the recorded system conventions into
// the shared set, as a single-threaded program would see it.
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

// Copy of the calling thread's current conventions: the shared set, with the
// standard five in force while the thread is inside a section.
TConvenciones ConvencionesActuales();

// Copy of the recorded system conventions (what RestaurarFormato puts back).
TConvenciones ConvencionesSistema();

// Replaces every shared current convention (used by the store's
// FijarFormatosRegionales). Does not touch the recorded ones or any thread's
// section: a thread inside a section keeps seeing the standard.
void FijarConvenciones(const TConvenciones& c);

// Start-up step: the process runs with `sistema` as given, and a normalised
// copy is recorded as the system conventions: in the short date format, while
// it lacks "yyyy" and holds a 'y', one more 'y' goes right after the first
// 'y' ("d/M/yy" is recorded as "d/M/yyyy"); the recorded date separator is '/'
// when that format holds '/', else '-' when it holds '-', else the given one.
// The calling thread's section ends (its counter returns to 0). Until it is
// called, the system conventions are the defaults of TConvenciones.
void RegistrarConvencionesSistema(const TConvenciones& sistema);

// Enters a standard-convention section on the calling thread: its counter
// + 1, and the five standard conventions in force for it (on every call,
// nested or not).
void ActivarFormatoEstandar();

// Leaves the calling thread's section (forzar false: counter - 1, never below
// 0) and, when the counter is then 0 or forzar is true, ends the standard for
// this thread and puts the five recorded system conventions (thousands,
// decimal, date separator, short and long date) into the shared set. With
// forzar true the counter keeps its value.
void RestaurarFormato(bool forzar);

// When the calling thread's current decimal separator differs from the
// recorded one, calls RestaurarFormato(true) and returns true; otherwise
// changes nothing and returns false.
bool RestaurarFormatoSiCambio();

// Number of sections open on the calling thread.
int ProfundidadFormatoEstandar();

// The calling thread's current conventions, one field each.
// SeparadorDecimal() is lock-free (the evaluator reads it for every number).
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
