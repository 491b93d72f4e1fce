// The proxy of the saved settings as the window's query connection takes it,
// and the check of a typed proxy port. No Qt: the window and its tests call
// these with the settings' texts.
//
//   if (std::string e = ErrorPuertoProxy(puerto); !e.empty()) show(e);
//   FijarProxyGuardado(conexion, host, puerto, usuario, clave);
//
// The saved values govern the connection from the moment they are saved and
// from the start of every run: there is no separate "apply" step, and a host
// left empty means a direct connection whatever the other three say.
#pragma once

#include <string>
#include <string_view>

namespace varn {

class TDBrosxCon;

// "" when `puerto`, without blanks around it, is empty (the transport's
// default) or a whole decimal number from 1 to 65535; otherwise the message
// for the user, naming the field and what it holds.
std::string ErrorPuertoProxy(std::string_view puerto);

// Puts the saved proxy on the connection, each value without blanks around
// it: an empty host clears all four fields (a direct connection); otherwise
// host, port, user and password go in as they are (a user and password are
// optional, a proxy without authentication has neither).
void FijarProxyGuardado(TDBrosxCon& conexion, const std::string& host, const std::string& puerto,
                        const std::string& usuario, const std::string& clave);

}  // namespace varn
