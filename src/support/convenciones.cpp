#include "support/convenciones.h"

#include <atomic>
#include <mutex>

namespace varn {
namespace {

struct Estado {
    std::mutex cerrojo;
    TConvenciones actuales;
    TConvenciones sistema;
    int anidamiento = 0;
    // Mirror of actuales.separadorDecimal, written under the lock, read
    // without it by the evaluator.
    std::atomic<char> separadorDecimal{'.'};
};

Estado& Global() {
    static Estado estado;
    return estado;
}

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
    c.separadorDecimal = '.';
    c.separadorFecha = '-';
    c.formatoFechaCorta = "yyyy-MM-dd";
    c.formatoFechaLarga = "yyyy-MM-dd HH:mm:ss";
    return c;
}

TConvenciones ConvencionesActuales() {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    return e.actuales;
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
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    e.sistema = registro;
    e.actuales = sistema;
    e.anidamiento = 0;
    Publicar(e);
}

void ActivarFormatoEstandar() {
    Estado& e = Global();
    const TConvenciones estandar = ConvencionesEstandar();
    std::lock_guard<std::mutex> l(e.cerrojo);
    ++e.anidamiento;
    CopiarCinco(e.actuales, estandar);
    Publicar(e);
}

void RestaurarFormato(bool forzar) {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    // An unbalanced call must not push the counter below 0, or every later
    // section would end without restoring the system conventions.
    if (!forzar && e.anidamiento > 0) --e.anidamiento;
    if (e.anidamiento == 0 || forzar) {
        CopiarCinco(e.actuales, e.sistema);
        Publicar(e);
    }
}

bool RestaurarFormatoSiCambio() {
    Estado& e = Global();
    {
        std::lock_guard<std::mutex> l(e.cerrojo);
        if (e.actuales.separadorDecimal == e.sistema.separadorDecimal) return false;
    }
    RestaurarFormato(true);
    return true;
}

int ProfundidadFormatoEstandar() {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    return e.anidamiento;
}

char SeparadorDecimal() { return Global().separadorDecimal.load(std::memory_order_acquire); }

char SeparadorMiles() {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    return e.actuales.separadorMiles;
}

char SeparadorFecha() {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    return e.actuales.separadorFecha;
}

char SeparadorLista() {
    Estado& e = Global();
    std::lock_guard<std::mutex> l(e.cerrojo);
    return e.actuales.separadorLista;
}

}  // namespace varn
