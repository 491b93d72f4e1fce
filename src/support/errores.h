// The system's error kinds. Every error is an exception whose what() is
// exactly the message the user sees; the console program prints it on
// standard error and exits non-zero.
//
//   Excepcion            base of every error of the system
//   ErrorConversion      text that is not a number, an integer or a date
//   ErrorIndiceLista     an index outside a list (rows, fields, reply lines)
//   ErrorEntradaSalida   a file or folder that cannot be opened, created or read
//
// ConsultaSQLException (query/urosx.h) derives from Excepcion as well.
// All of them are plain values, safe to copy and to throw across threads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace varn {

class Excepcion : public std::runtime_error {
  public:
    explicit Excepcion(const std::string& mensaje) : std::runtime_error(mensaje) {}
};

class ErrorConversion : public Excepcion {
  public:
    using Excepcion::Excepcion;
};

class ErrorIndiceLista : public Excepcion {
  public:
    using Excepcion::Excepcion;
    // "Índice de lista fuera de límites (5)": the wording used for every list.
    static ErrorIndiceLista Fuera(long long indice);
};

class ErrorEntradaSalida : public Excepcion {
  public:
    using Excepcion::Excepcion;
};

// Messages shared by several modules, so the same failure reads the same.
// "\"abc\" no es un valor entero válido"
std::string MensajeEnteroInvalido(const std::string& texto);

// A message as it is shown: without the CR and LF at its end. A service's
// text ends each of its lines with CR LF, and the message that quotes it
// last would otherwise leave blank lines behind it.
//   SinSaltosFinales("TResultadoQuery.ros: permiso denegado\r\n") -> "...denegado"
std::string_view SinSaltosFinales(std::string_view mensaje);

}  // namespace varn
