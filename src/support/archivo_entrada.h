// Small text files that the programs read whole: the parameters file of a
// job, the desktop program's settings file VARN_DATA.cfg, the deployment
// settings varn.ini.
//
// Such files are a few hundred bytes. Whatever a user names is still checked
// before it is read: a folder, a device (/dev/zero never ends), a FIFO (it
// blocks until someone writes into it) or a socket is refused, and so is a
// file larger than the cap, so a wrong name can neither hang a program nor
// fill its memory. The checks are made on the opened file itself, so a file
// swapped for a FIFO between the check and the read is still refused.
// Symbolic links are followed: a link to a regular file is read. The null
// device (/dev/null) reads as an empty file.
//
// Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varn {

// Cap of a small input file: far above any real parameters or settings file.
inline constexpr uintmax_t kMaxArchivoEntrada = uintmax_t{1} << 20;  // 1 MiB

// The whole content of the regular file `ruta`. `queEs` names the file in
// messages ("el archivo de parámetros"). Throws ErrorEntradaSalida
//   "No se puede leer <queEs> <ruta>: <causa>"
// where the cause, in Spanish, says that it does not exist, cannot be read
// (permission), is a folder, is not a regular file, or is larger than
// `maximo` bytes; the path is shown with its control bytes escaped.
//   LeerArchivoEntrada("c25_params.txt", "el archivo de parámetros")
std::string LeerArchivoEntrada(const std::filesystem::path& ruta, std::string_view queEs,
                               uintmax_t maximo = kMaxArchivoEntrada);

// Throws Excepcion when `salida` and `entrada` name the same file: the same
// path written two ways ("P" and "./P"), a symbolic link or a hard link
// (std::filesystem::equivalent). Writing the output would destroy the input.
// Names that do not exist (an output not written yet) never match.
// `queSalida` and `queEntrada` name them in the message, `remedio` says what
// to do:
//   "El archivo de series y el archivo de parámetros son el mismo archivo
//    (s.txt, p.txt): escribir uno destruiría el otro; elija otro nombre para
//    el archivo de series"
// How the bytes of a text file were taken by TextoUtf8.
enum class TCodificacionEntrada {
    Utf8,          // valid UTF-8, kept as it is
    Utf8ConMarca,  // valid UTF-8 after a leading byte-order mark, which is dropped
    Windows1252,   // not valid UTF-8: read as Windows-1252 (Notepad's "ANSI")
};

// The text of a file as UTF-8. A leading UTF-8 byte-order mark (EF BB BF, what
// Notepad writes with "UTF-8 con BOM") is dropped; a text that is not valid
// UTF-8 after that is taken as Windows-1252 and converted, every byte (the
// five that code page leaves undefined map to U+0081, U+008D, U+008F, U+0090
// and U+009D). Says in *codificacion, when given, which of the three it was.
// Pure; safe from any thread.
//   TextoUtf8("a\xF1o")  // "año"
std::string TextoUtf8(std::string_view bytes, TCodificacionEntrada* codificacion = nullptr);

// LeerArchivoEntrada, then TextoUtf8. A file converted from Windows-1252 is
// reported in one line on standard error:
//   Aviso: el archivo de parámetros p.txt no está en UTF-8; se leyó como Windows-1252 (ANSI)
// The same errors as LeerArchivoEntrada.
std::string LeerTextoEntrada(const std::filesystem::path& ruta, std::string_view queEs,
                             uintmax_t maximo = kMaxArchivoEntrada);

void ExigirSalidaDistintaDeEntrada(const std::filesystem::path& salida, std::string_view queSalida,
                                   const std::filesystem::path& entrada,
                                   std::string_view queEntrada, std::string_view remedio);

}  // namespace varn
