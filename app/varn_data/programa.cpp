#include "programa.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>
#include <exception>
#include <iostream>

#include "controles.h"
#include "presentador_mensajes.h"
#include "scada_store/carpetas.h"
#include "support/consola.h"
#include "support/version.h"
#include "ventana_principal.h"
#include "workbook/inicio_libros.h"

namespace varn {
namespace {

// Qt's own dialogs and buttons in Spanish, as the rest of the program; once
// per process. Without the translations (a deployment that left them out)
// Qt's texts stay in English and standard output says where they were
// looked for.
void CargarTraduccionesDeQt() {
    static bool cargadas = false;
    if (cargadas) return;
    cargadas = true;
    auto* traduccion = new QTranslator(QCoreApplication::instance());
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (traduccion->load(QStringLiteral("qtbase_es"), carpeta)) {
        QCoreApplication::installTranslator(traduccion);
    } else {
        std::cout << "no se encontraron las traducciones de Qt (qtbase_es.qm) en " << Bytes(carpeta)
                  << "; sus diálogos se verán en inglés" << std::endl;
    }
}

}  // namespace

void IniciarPrograma() {
    // Progress lines also go to the console, byte for byte and as UTF-8.
    PrepararConsola();
    QApplication::setOrganizationName(QString::fromLatin1(kCompanyName));
    QApplication::setApplicationName(QStringLiteral("varn_data"));
    QApplication::setApplicationVersion(QString::fromLatin1(kFileVersion));
    CargarTraduccionesDeQt();
    try {
        IniciarCarpetasFijas();
        IniciarSoporteLibros();
    } catch (const std::exception& e) {
        Presentador().Error(nullptr, Texto(e.what()));
    }
}

int OpcionesDeConsola(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "--help") == 0 ||
            std::strcmp(argv[i], "-h") == 0) {
            UsarConsolaDelPadre();
            PrepararConsola();
            break;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "varn_data " << kVersionVarn << std::endl;
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << "Uso: varn_data [--version | --help]\n"
                         "  Abre la ventana de series. Sus ajustes (carpeta de salida y proxy)\n"
                         "  se guardan en VARN_DATA.cfg, en la carpeta desde la que se inicia;\n"
                         "  los servidores se leen de varn.ini (junto al programa o en\n"
                         "  $VARN_CONFIG) y de las variables VARN_*: vea varn_batch --help.\n"
                      << std::flush;
            return 0;
        }
    }
    return -1;
}

}  // namespace varn
