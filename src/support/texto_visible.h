// Text that came from outside (a file's line, a server's reply, a setting, an
// argument) quoted inside a message.
//
// Messages end on a terminal or in a message box. A control byte quoted as it
// came would act there: an escape sequence sets the terminal's title or
// clears the screen, a carriage return hides what came before it. A NUL would
// cut the message short wherever it is read as a C string (what()). So every
// byte that cannot be shown is written as \xNN (two lower-case hexadecimal
// digits; TAB, CR and LF as \t, \r and \n): the control bytes 0x00-0x1F and 0x7F, the C1 control
// characters U+0080-U+009F (byte by byte), and every byte that is not part of a valid UTF-8
// sequence. Printable ASCII and valid UTF-8 letters ("ñ", "°") stay as they are. A backslash is
// kept as it is, so Windows paths read naturally;
// "\x1b" in a message is therefore either an escaped byte or those four
// characters typed by someone, which no one needs to tell apart.
//
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varn {

// How many bytes of a quoted value Citar shows before cutting it short.
inline constexpr size_t kLargoCita = 80;

// `texto` with every byte that cannot be shown written as \xNN. When `maximo`
// is given and `texto` is longer, only its first `maximo` bytes are shown
// (never cutting a UTF-8 letter in two), followed by "...".
//   TextoVisible("a\x1b[2Jb")  // "a\x1b[2Jb" with the ESC as the 4 characters \x1b
std::string TextoVisible(std::string_view texto, size_t maximo = std::string_view::npos);

// A value quoted for a message: `"` + TextoVisible(texto, maximo) + `"`.
//   Citar("09/1") + " no es un valor entero válido"
std::string Citar(std::string_view texto, size_t maximo = kLargoCita);

// A whole message about to be printed: like TextoVisible, but line feeds,
// TABs and the CR of a CR LF are kept, since messages of several lines use
// them. This is the last guard at the console; values quoted inside a message
// go through TextoVisible or Citar when the message is made, so that a NUL
// never reaches what().
std::string MensajeVisible(std::string_view mensaje);

}  // namespace varn
