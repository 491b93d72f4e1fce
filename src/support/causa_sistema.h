// The cause of a system error, in Spanish, for the end of a message: the one
// place that knows the operating system's error numbers (errno values, the
// codes of std::error_code, Windows' own codes, socket errors).
//
// The system's own texts (std::error_code::message(), strerror) come in the
// language of the C library, usually English; users read Spanish. The causes
// a user can act on get a Spanish text of their own; any other falls back to
// the system's text. Three families of messages word some causes their own
// way (a refused file is "no tiene permiso" when it is read or a folder is
// made, "permiso denegado" when a write fails), and each keeps its words.
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <system_error>

namespace varn {

// Why a file or folder could not be opened, examined or created.
//   CausaEnEspanol(std::make_error_code(std::errc::permission_denied))
//   // "no tiene permiso"
std::string CausaEnEspanol(std::error_code ec);

// Why a file could not be written, copied or renamed, for an errno value:
// "no queda espacio en el disco" for ENOSPC, "permiso denegado" for EACCES,
// and so on; the system's own text for the rare ones.
//   CausaDeErrorSistema(ENOSPC)  // "no queda espacio en el disco"
std::string CausaDeErrorSistema(int numero);
// The same for the error of a std::filesystem operation (on Windows it may
// carry a Windows code rather than an errno value).
std::string CausaDeErrorSistema(std::error_code ec);

// Why the operating system refused a network operation, for a socket error
// number of this platform (errno values, WSA codes on Windows), or "" when
// it is not one of the usual ones (the caller then says what it knows).
//   CausaDeRed(ECONNREFUSED)  // "conexión rechazada: ningún servicio atiende en ese puerto"
std::string CausaDeRed(long errorSistema);

}  // namespace varn
