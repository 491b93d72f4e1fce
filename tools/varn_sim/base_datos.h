// The catalogue database behind the query service, built in memory at start.
//
// Schema "main": tiposdecentrales, centrales, tiposmedidasscada,
// codigosmedidasscada and the daily index tsdb_diarios (stamps as text
// "yyyy-mm-dd hh:nn:ss"). Schema "public": barra_alta and linea_alta, the
// high-voltage buses and lines. Column types are declared with the names the
// query service reports for them (int4, varchar, float8, timestamp).
//
// The result is two serialized SQLite images; the query service loads them
// read-only (consultor_sql.h), so nothing a request sends can change them.
#pragma once

#include <string>

#include "catalogo.h"
#include "indice_diarios.h"

namespace varn::sim {

struct ImagenesBase {
    std::string principal;  // the "main" database
    std::string publica;    // the "public" database
};

// Builds both databases. Throws std::runtime_error with SQLite's message on
// a failure (which would be a fault of this program).
ImagenesBase ConstruirBase(const Catalogo& catalogo, const IndiceDiarios& indice);

}  // namespace varn::sim
