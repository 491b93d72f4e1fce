// Start-up step of the workbook support, run once when a program starts,
// before any workbook is read or written.
#pragma once

namespace varn {

// Puts the system's number and date conventions back if something changed the
// decimal separator (our formats never do; spreadsheet libraries once did).
// Returns true when it had to.
bool IniciarSoporteLibros();

}  // namespace varn
