// The progress of a long job on standard error, on one line rewritten in
// place: "medida 2 de 3 (Velocidad): 5 de 12 días". Shown only while
// standard error is a terminal, so logs of scheduled runs stay clean;
// standard output is never touched.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace varn {

class TProgresoConsola {
  public:
    // Writes to `salida` when `activo` (by default: standard error, when it
    // is a terminal).
    TProgresoConsola();
    TProgresoConsola(std::ostream& salida, bool activo);

    // Measure i (from 1) of n starts its download.
    void Medida(size_t i, size_t n, const std::string& nombre);
    // Days downloaded so far and days to download, over the whole job.
    void Dias(size_t hechos, size_t total);
    // Clears the line, so that other output starts at its beginning.
    void Borrar();

  private:
    void Mostrar();

    std::ostream& salida_;
    bool activo_;
    size_t medida_ = 0, medidas_ = 0, hechos_ = 0, total_ = 0;
    std::string nombre_;
    size_t ancho_ = 0;  // bytes of the line on screen, 0 when none
};

}  // namespace varn
