/*
 * Opens the workbook with TLibroOpenCalc, checks every text cell's index against the sheet's text
 * table, then reads one line per row; an Excepcion from any step ends the read quietly.
 */
#include "libro_fuzz.h"

#include "comun_fuzz.h"
#include "support/errores.h"
#include "workbook/libro_opencalc.h"

namespace varn::fuzz {

void LeerLibro(const std::filesystem::path& ruta) {
    try {
        TLibroOpenCalc libro(false, ruta.string());
        const THojaLibro& hoja = libro.hoja();
        for (const auto& fila : hoja.filas) {
            for (const TCeldaLibro& c : fila) {
                // Cells of other types are not checked against hoja.textos.
                Comprobar(c.tipo != TTipoCelda::Texto || c.indice < hoja.textos.size(),
                          "a text cell points into the text table");
            }
        }
        std::string linea;
        for (size_t f = 0; f < hoja.filas.size(); ++f) libro.LeerRenglon(linea, 3);
    } catch (const Excepcion&) {
    }
}

}  // namespace varn::fuzz
