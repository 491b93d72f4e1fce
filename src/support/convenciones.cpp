#include "support/convenciones.h"

#include <atomic>
#include <mutex>

namespace varn {
namespace {

// What the whole process shares.
struct Estado {
    std::mutex cerrojo;
    TConvenciones actuales;
    TConvenciones sistema;
    // Mirror of actuales.separadorDecimal, written under the lock, read
    // without it by the evaluator.
    std::atomic<char> separadorDecimal{'.'};
};

Estado& Global() {
    static Estado estado;
    return estado;
}

// The calling thread's section: how deep it is nested, and whether the
// standard is in force for this thread (a forced restore ends it while the
// counter keeps its value).
struct Seccion {
    int anidamiento = 0;
    bool estandar = false;
};

thread_local Seccion tSeccion;

constexpr char kDecimalEstandar = '.';

// Copies the five conventions that a section switches.
void CopiarCinco(TConvenciones& destino, const TConvenciones& origen) {
    destino.separadorMiles = origen.separadorMiles;
    destino.separadorDecimal = origen.separadorDecimal;
    destino.separadorFecha = origen.separadorFecha;
    destino.formatoFechaCorta = origen.formatoFechaCorta;
    destino.formatoFechaLarga = origen.formatoFechaLarga;
}

// REQUIRES: e.cerrojo held.
void Publicar(Estado& e) {
    e.separadorDecimal.store(e.actuales.separadorDecimal, std::memory_order_release);
}

}  // namespace

TConvenciones ConvencionesEstandar() {
    TConvenciones c;
    c.separadorMiles = ' ';
    c.separadorDecimal = kDecimalEstandar;
    c.separadorFecha = '-';
    c.formatoFechaCorta = "yyyy-MM-dd";
    c.formatoFechaLarga = "yyyy-MM-dd HH:mm:ss";
    return c;
}

TConvenciones ConvencionesActuales() {
    Estado& e = Global();
    std::unique_lock<std::mutex> l(e.cerrojo);
    TConvenciones c = e.actuales;
    l.unlock();
    // A thread inside its own section sees the standard over the shared set.
    if (tSeccion.estandar) CopiarCinco(c, ConvencionesEstandar());
    return c;
}

TConvenciones ConvencionesSistema() {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    return e.sistema;
}

void FijarConvenciones(const TConvenciones& c) {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    e.actuales = c;
    Publicar(e);
}

void RegistrarConvencionesSistema(const TConvenciones& sistema) {
    TConvenciones registro = sistema;
    std::string& corta = registro.formatoFechaCorta;
    while (corta.find("yyyy") == std::string::npos) {
        const size_t y = corta.find('y');
        if (y == std::string::npos) break;
        corta.insert(y + 1, 1, 'y');
    }
    if (corta.find('/') != std::string::npos) {
        registro.separadorFecha = '/';
    } else if (corta.find('-') != std::string::npos) {
        registro.separadorFecha = '-';
    }
    tSeccion = Seccion{};
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    e.sistema = registro;
    e.actuales = sistema;
    Publicar(e);
}

void ActivarFormatoEstandar() {
    ++tSeccion.anidamiento;
    tSeccion.estandar = true;
}

void RestaurarFormato(bool forzar) {
    // An unbalanced call must not push the counter below 0, or every later
    // section would end without restoring the system conventions.
    if (!forzar && tSeccion.anidamiento > 0) --tSeccion.anidamiento;
    if (tSeccion.anidamiento == 0 || forzar) {
        tSeccion.estandar = false;
        Estado& e = Global();
        std::lock_guard<std::mutex> l(e.cerrojo);
        CopiarCinco(e.actuales, e.sistema);
        Publicar(e);
    }
}

bool RestaurarFormatoSiCambio() {
    Estado& e = Global();
    std::unique_lock<std::mutex> l(e.cerrojo);
    const char recordado = e.sistema.separadorDecimal;
    l.unlock();
    if (SeparadorDecimal() == recordado) return false;
    RestaurarFormato(true);
    return true;
}

int ProfundidadFormatoEstandar() { return tSeccion.anidamiento; }

char SeparadorDecimal() {
    if (tSeccion.estandar) return kDecimalEstandar;
    return Global().separadorDecimal.load(std::memory_order_acquire);
}

char SeparadorMiles() { return ConvencionesActuales().separadorMiles; }
char SeparadorFecha() { return ConvencionesActuales().separadorFecha; }
char SeparadorLista() { return ConvencionesActuales().separadorLista; }

}  // namespace varn
