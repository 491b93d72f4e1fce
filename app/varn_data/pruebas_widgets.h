// Shared pieces of the widget tests (one QtTest binary): the recording
// presenter, the simulator every test class talks to, the checks of names,
// accessibility and keyboard order, and the pictures written to
// build/capturas/.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "comun/simulador.h"
#include "presentador_mensajes.h"

class QWidget;

namespace varn::prueba {

// Records every box instead of showing it; the folder chooser answers
// `carpeta`, the file chooser `archivo`, a question `respuesta`, the chooser
// of a file to write `archivoParaGuardar` (and keeps the name it suggested).
class PresentadorDePrueba : public PresentadorMensajes {
  public:
    struct Caja {
        QString tipo;  // "error", "informacion", "mensaje", "advertencia", "pregunta"
        QString texto;
        QString detalle;  // an error's detailed text; the folder of a job's end box
    };
    void Error(QWidget*, const QString& texto, const QString& detalle) override {
        cajas.append({"error", texto, detalle});
    }
    void Informacion(QWidget*, const QString& texto) override {
        cajas.append({"informacion", texto, {}});
    }
    void Mensaje(QWidget*, const QString& texto) override { cajas.append({"mensaje", texto, {}}); }
    void FinDeTrabajo(QWidget*, bool advertencia, const QString& texto,
                      const QString& deLosArchivos) override {
        cajas.append({advertencia ? "advertencia" : "informacion", texto, deLosArchivos});
    }
    bool Pregunta(QWidget*, const QString& texto) override {
        cajas.append({"pregunta", texto, {}});
        return respuesta;
    }
    void AbrirCarpeta(const QString& c) override { carpetasAbiertas << c; }
    std::optional<QString> ElegirCarpeta(QWidget*) override {
        ++carpetasPedidas;
        return carpeta;
    }

    std::optional<QString> ElegirArchivo(QWidget*, const QString&, const QString& inicial,
                                         const QString& filtro) override {
        carpetaInicialArchivo = inicial;
        filtroArchivo = filtro;
        return archivo;
    }

    std::optional<QString> ElegirArchivoParaGuardar(QWidget*, const QString&, const QString&,
                                                    const QString& sugerido) override {
        sugeridoParaGuardar = sugerido;
        return archivoParaGuardar;
    }

    QList<Caja> cajas;
    std::optional<QString> carpeta;
    std::optional<QString> archivo;
    bool respuesta = false;
    std::optional<QString> archivoParaGuardar;
    QString sugeridoParaGuardar;
    int carpetasPedidas = 0;
    QString carpetaInicialArchivo;
    QString filtroArchivo;
    QStringList carpetasAbiertas;
};

// The recording presenter, put in use on the first call; each call empties
// its records.
PresentadorDePrueba& PresentadorLimpio();

// The login user and password the simulator accepts, and its token.
inline constexpr const char* kUsuarioSim = "analista";
inline constexpr const char* kClaveSim = "cl@ve &=+#% x";
inline constexpr const char* kTokenSim = "tok-escritorio_9";

// One simulator for the whole binary (every answer delayed 200 ms, so that
// tests can see the dialogs while they wait), started on first use; the
// deployment settings are pointed at its ini
// (SimuladorEnMarcha::ApuntarAjustes).
SimuladorEnMarcha& Simulador();

// Writes the widget's picture to <build>/capturas/<nombre>.png and fails the
// test when it cannot.
void Capturar(QWidget& w, const QString& nombre);

// The objectNames met by pressing Tab from `primero`, `cantidad` times
// (primero included). The window must be active.
QStringList OrdenDeTabulacion(QWidget* primero, int cantidad);

// True when the tests run as a Windows program under Wine, where a few
// things of a real desktop (a pointer moved by the program) are missing.
bool BajoWine();

// The name assistive technology reads for the widget.
QString NombreAccesible(QWidget* w);

// The text a control shows: a label's, a line edit's, a button's, a group's
// title, a text panel's, without mnemonic markers; "" for other controls.
QString TextoVisible(QWidget* w);

// Test classes register themselves; main runs them all, or the one named
// as the first argument.
int RegistrarClase(const char* nombre, std::function<std::unique_ptr<QObject>()> crear);

}  // namespace varn::prueba
