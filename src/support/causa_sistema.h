// The cause of a failed file operation, in Spanish, for the end of a message.
//
// The system's own texts (std::error_code::message(), strerror) come in the
// language of the C library, usually English; users read Spanish. The causes
// a user can act on get a Spanish text of their own; any other falls back to
// the system's text.
// Pure function, safe from any thread.
#pragma once

#include <string>
#include <system_error>

namespace varn {

//   CausaEnEspanol(std::make_error_code(std::errc::permission_denied))
//   // "no tiene permiso"
std::string CausaEnEspanol(std::error_code ec);

}  // namespace varn
