// What differs between Linux and Windows, in one place: the rest of the code
// holds every text (file names included) as UTF-8 bytes and calls these
// helpers where a text meets the operating system.
//
// - File names: Windows reads a narrow name in the ANSI code page, so a
//   folder named "año" would fail or come out garbled. RutaDeTexto turns
//   UTF-8 text into a std::filesystem::path (wide on Windows) and TextoDeRuta
//   turns a path back into UTF-8 for messages, libraries that take UTF-8
//   names (libzip) and files that store paths. On Linux both pass the bytes
//   through unchanged.
// - The command line and the environment arrive as UTF-8 (read wide on
//   Windows and converted).
// - The default folder of the local store: C:\plenix on Windows,
//   $HOME/plenix elsewhere.
// The console's differences (binary output, UTF-8 code page, whether a stream
// is a terminal) are in consola.h.
// Every function is safe to call from any thread, except
// FijarVariableEntorno (the environment is process-wide: call it from the
// main thread before others start).
//
//   std::ifstream f(RutaDeTexto(nombreUtf8), std::ios::binary);
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

// UTF-8 text (as read from a parameters file, an argument, a setting) as a
// path. Invalid UTF-8 on Windows throws ErrorEntradaSalida naming the text.
std::filesystem::path RutaDeTexto(std::string_view texto);

// A path as UTF-8 text (Linux: its bytes as they are).
std::string TextoDeRuta(const std::filesystem::path& ruta);

// std::fopen on a path (wide on Windows); nullptr with errno set on failure.
std::FILE* AbrirArchivoC(const std::filesystem::path& ruta, const char* modo);

// The program's arguments as UTF-8 texts, the program's name first. On
// Windows argc/argv are ignored: the wide command line is read and
// converted, so no character outside the ANSI code page is lost.
std::vector<std::string> ArgumentosPrograma(int argc, char** argv);

// An environment variable as UTF-8 text; nullopt when it is not set.
std::optional<std::string> LeerVariableEntorno(const char* nombre);

// Sets an environment variable (UTF-8 value); nullptr removes it.
void FijarVariableEntorno(const char* nombre, const char* valor);

// Renames `origen` over `destino` in one step, replacing it when it exists.
// On Windows a file that another program holds open cannot be replaced:
// the attempt is repeated for about a second (an indexer or a virus
// scanner lets go soon) and then fails. Returns an empty text on success,
// else the reason (the destination is then untouched).
std::string ReemplazarArchivo(const std::filesystem::path& origen,
                              const std::filesystem::path& destino);

// Today's day number (days since 1899-12-30) by the computer's local clock
// and time zone: the day a person at it calls "hoy".
int32_t DiaDeHoyLocal();

// The home folder of the store when no "home" setting is given:
// C:\plenix on Windows, $HOME/plenix elsewhere (./plenix without HOME).
std::filesystem::path CarpetaPersonalPorDefecto();

// The folder under which the desktop program puts its default output folder
// (modelado_ro): C:\Plenix on Windows whatever the store's home, the
// store's home elsewhere.
std::filesystem::path RaizSalidasPorDefecto(const std::filesystem::path& home);

}  // namespace varn
