#include "programa.h"

#include <QApplication>
#include <exception>

#include "controles.h"
#include "presentador_mensajes.h"
#include "scada_store/carpetas.h"
#include "series/libro_opencalc.h"
#include "ventana_principal.h"

namespace varn {

void IniciarPrograma() {
    QApplication::setOrganizationName(QString::fromLatin1(kCompanyName));
    QApplication::setApplicationName(QStringLiteral("varn_data"));
    QApplication::setApplicationVersion(QString::fromLatin1(kFileVersion));
    try {
        IniciarCarpetasFijas();
        IniciarSoporteLibros();
    } catch (const std::exception& e) {
        Presentador().Error(nullptr, Texto(e.what()));
    }
}

}  // namespace varn
