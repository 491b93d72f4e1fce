// varn_data: the desktop program. The modules' start-up steps, then the main
// window until it is closed.
#include <QApplication>

#include "programa.h"
#include "ventana_principal.h"

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    varn::IniciarPrograma();
    varn::TForm1 ventana;
    ventana.show();
    return aplicacion.exec();
}
