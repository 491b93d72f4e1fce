// What the Wine-side tests share: a Wine prefix per test program, a
// program run through Wine, and the comparison of a series file written on
// Windows with the Linux one (equal but for angle cells a few units in the
// last place apart, where the platforms' sin/cos/atan2 round differently).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "comun/proceso.h"

namespace varn::prueba {

// Puts Wine's own Tahoma (package fonts-wine) in the prefix's Fonts folder.
// Wine names it as the face of its dialogs ("MS Shell Dlg") but does not
// find it where Debian installs it; without it Qt's text falls back to a
// face whose glyphs a line edit does not draw.
void InstalarFuentesDeWine(const std::string& prefijo);

// The Wine prefix of this test program: created (wineboot) on first use, so
// that Wine's notices of making it never reach a program's output, with
// Wine's Tahoma installed; removed at exit.
const std::string& PrefijoWine();

// The environment a Windows program gets under Wine: this program's prefix,
// Wine's own messages off, and the command line and environment read as
// UTF-8 (as a Windows user's text arrives in UTF-16). `entorno` is added.
std::map<std::string, std::string> EntornoWine(std::map<std::string, std::string> entorno);

// Runs `exe` (a Windows program) through Wine.
ResultadoProceso EjecutarBajoWine(const std::string& exe, std::vector<std::string> argumentos,
                                  const std::map<std::string, std::string>& entorno,
                                  const std::string& carpeta = {}, int limiteSegundos = 300);

// The text cells of a file: its lines split at tabs and spaces.
std::vector<std::vector<std::string>> Celdas(const std::string& texto);

// Units in the last place between two numbers written as text; -1 when
// either is not a number or their signs differ.
long long DistanciaUlp(const std::string& a, const std::string& b);

// Compares a series file written on Windows with the Linux one, cell by
// cell, as gtest expectations: the same lines and cells, and where a cell
// differs, numbers at most `maxUlp` units in the last place apart, all in
// one column (the angle's). Returns how many cells differ.
size_t CompararSeriesConLinux(const std::string& windows, const std::string& linux,
                              long long maxUlp = 2);

}  // namespace varn::prueba
