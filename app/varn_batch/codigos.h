// The code-list mode of varn_batch: three fixed queries whose results are
// written as tab-separated .xlt files.
#pragma once

#include <string>
#include <string_view>

#include "query/urosx.h"

namespace varn {

// Runs the demand-point and plant queries on primera and the high-voltage
// line query on segunda (the connection with the token), all three before
// any file is written; then writes prefijo + "demandas.xlt", "lineas.xlt"
// and "centrales.xlt" in that order. A failed query throws its own message
// (the connection's ultimoError right after it ran) when its file is due;
// the files written before stay. Writes nothing on standard output.
//   BajarCodigos(*primera, *segunda, "/srv/listas/x_");
void BajarCodigos(TDBrosxCon& primera, TDBrosxCon& segunda, const std::string& prefijo);

// Writes texto and a line end on standard output (the batch mode's progress).
void EscribirLinea(std::string_view texto);

}  // namespace varn
