/*
 * Keeps the latest measure and day counts and redraws them as one line after a carriage return.
 * ancho_ remembers how wide the drawn line is, so a shorter redraw or Borrar can blank what is
 * left.
 */
#include "progreso.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "support/consola.h"

namespace varn {

// Active only when standard error is a terminal; otherwise every call returns without writing.
TProgresoConsola::TProgresoConsola() : TProgresoConsola(std::cerr, EsTerminal(stderr)) {}

TProgresoConsola::TProgresoConsola(std::ostream& salida, bool activo)
    : salida_(salida), activo_(activo) {}

void TProgresoConsola::Medida(size_t i, size_t n, const std::string& nombre) {
    medida_ = i;
    medidas_ = n;
    nombre_ = nombre;
    Mostrar();
}

void TProgresoConsola::Dias(size_t hechos, size_t total) {
    hechos_ = hechos;
    total_ = total;
    Mostrar();
}

void TProgresoConsola::Borrar() {
    if (!activo_ || ancho_ == 0) return;
    // Blanks over the old line: a console without escape sequences clears
    // it as well.
    salida_ << '\r' << std::string(ancho_, ' ') << '\r' << std::flush;
    ancho_ = 0;
}

void TProgresoConsola::Mostrar() {
    if (!activo_) return;
    const std::string linea =
        "medida " + std::to_string(medida_) + " de " + std::to_string(medidas_) + " (" + nombre_ +
        "): " + std::to_string(hechos_) + " de " + std::to_string(total_) + " días";
    const size_t antes = ancho_;
    salida_ << '\r' << linea;
    // Blanks cover the old tail: after a 40-byte line, a 38-byte one gets 2 blanks and ancho_
    // stays 40.
    if (linea.size() < antes) salida_ << std::string(antes - linea.size(), ' ');
    salida_ << std::flush;
    ancho_ = std::max(antes, linea.size());
}

}  // namespace varn
