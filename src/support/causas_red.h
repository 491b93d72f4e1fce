// Why the operating system refused a network operation, in words a user
// reads: the one place that knows the system's error numbers for sockets
// (errno values elsewhere, WSA codes on Windows).
//
//   CausaDeRed(ECONNREFUSED)  // "conexión rechazada: ningún servicio atiende en ese puerto"
#pragma once

#include <string>

namespace varn {

// The cause for a socket error number of this platform, or "" when it is
// not one of the usual ones (the caller then says what it knows).
std::string CausaDeRed(long errorSistema);

}  // namespace varn
