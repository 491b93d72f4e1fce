// varn_data: the desktop program. --version and --help are answered first,
// without a display; then the modules' start-up steps, and the main window
// until it is closed.
#include <QApplication>

#include "programa.h"
#include "ventana_principal.h"

int main(int argc, char** argv) {
    if (const int estado = varn::OpcionesDeConsola(argc, argv); estado >= 0) return estado;
    QApplication aplicacion(argc, argv);
    varn::IniciarPrograma();
    varn::TForm1 ventana;
    ventana.show();
    return aplicacion.exec();
}
