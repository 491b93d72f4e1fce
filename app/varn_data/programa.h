// Start-up steps of the desktop program that run before its window exists.
#pragma once

namespace varn {

// Names the application (title parts of its version information; QSettings
// keeps the analyst's last choices under these names), loads Qt's Spanish
// translations, creates the store's fixed folders and restores the system's number conventions
// should a library have changed them. A failure is shown in an error box and
// the program goes on: the window opens anyway. Needs a QApplication.
void IniciarPrograma();

// The command-line options answered without a window (and without a
// display, so it runs before QApplication): --version prints
// "varn_data <version>", --help and -h a short usage, both on standard
// output. Returns the exit status (0) when one was answered, -1 when the
// window should start.
int OpcionesDeConsola(int argc, char** argv);

}  // namespace varn
