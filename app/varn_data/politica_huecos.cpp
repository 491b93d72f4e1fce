/*
 * Keeps the window's hole policy in the user's QSettings under three keys and builds the group box
 * that edits it. PoliticaDeVentana takes each part from those keys when a valid value is stored,
 * and otherwise from PoliticaDeAjustes; GuardarPoliticaDeVentana writes all three parts back. The
 * box's Mostrar fills the controls and remembers what it showed, Leer builds a policy from the
 * controls, and Cambiada compares the two.
 */
#include "politica_huecos.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <optional>

#include "controles.h"
#include "support/ajustes_despliegue.h"

namespace varn {
namespace {

// The first two keys hold whole numbers; the day key holds the text "marcar" or "detener".
const QString kClaveHueco = QStringLiteral("politica_huecos/hueco_maximo_minutos");
const QString kClaveCobertura = QStringLiteral("politica_huecos/cobertura_minima");
const QString kClaveDiaFallido = QStringLiteral("politica_huecos/dia_fallido");

// A whole number kept under `clave` within [minimo, maximo]; none when the
// key is absent or holds anything else (then the deployment setting rules).
std::optional<int> Entero(const QSettings& s, const QString& clave, int minimo, int maximo) {
    // An absent key means the analyst never chose this part.
    if (!s.contains(clave)) return std::nullopt;
    bool ok = false;
    // A stored "abc" fails the conversion, and a stored 150 for coverage (range 0..100) is out of
    // range; both give nullopt, as if the key were absent.
    const int v = s.value(clave).toInt(&ok);
    if (!ok || v < minimo || v > maximo) return std::nullopt;
    return v;
}

// A spin box from 0 to `maximo` that shows the text `cero` in place of 0 and puts `sufijo` after
// any other value.
QSpinBox* Numero(const char* nombre, QLabel* etiqueta, int maximo, const QString& cero,
                 const QString& sufijo, QWidget* padre) {
    auto* s = new QSpinBox(padre);
    s->setObjectName(QString::fromLatin1(nombre));
    s->setRange(0, maximo);
    s->setSpecialValueText(cero);
    s->setSuffix(sufijo);
    Rotular(etiqueta, s);
    return s;
}

}  // namespace

TPoliticaTrabajo PoliticaDeVentana() {
    const QSettings s;
    const auto hueco = Entero(s, kClaveHueco, 0, kMaxHuecoMaximoMinutos);
    const auto cobertura = Entero(s, kClaveCobertura, 0, 100);
    const QString dia = s.value(kClaveDiaFallido).toString();
    // Any other text, including the empty one from an absent key, leaves this part unchosen.
    const bool diaElegido = dia == QLatin1String("marcar") || dia == QLatin1String("detener");
    TPoliticaTrabajo p;
    // The deployment settings are read only for what the analyst left
    // unchosen: a bad varn.ini value cannot block a choice made here.
    if (!hueco || !cobertura || !diaElegido) p = PoliticaDeAjustes();
    // Example: a stored 30 and no other keys gives the deployment policy with only
    // huecoMaximoMinutos replaced by 30. When all three parts are chosen, PoliticaDeAjustes is not
    // called, so its errors cannot arise.
    if (hueco) p.huecoMaximoMinutos = *hueco;
    if (cobertura) p.coberturaMinima = *cobertura;
    if (diaElegido) p.marcarDiasFallidos = dia == QLatin1String("marcar");
    return p;
}

// Once this runs, every key holds a valid value, so later calls to PoliticaDeVentana take nothing
// from the deployment settings.
void GuardarPoliticaDeVentana(const TPoliticaTrabajo& politica) {
    QSettings s;
    s.setValue(kClaveHueco, politica.huecoMaximoMinutos);
    s.setValue(kClaveCobertura, politica.coberturaMinima);
    s.setValue(kClaveDiaFallido,
               politica.marcarDiasFallidos ? QStringLiteral("marcar") : QStringLiteral("detener"));
}

TGrupoPoliticaHuecos::TGrupoPoliticaHuecos(QWidget* padre)
    : QGroupBox(QStringLiteral("POLÍTICA DE HUECOS"), padre) {
    setObjectName(QStringLiteral("gbPoliticaHuecos"));
    lHuecoMaximo = Etiqueta("lHuecoMaximo", QStringLiteral("Valor más viejo:"), this);
    sehueco_maximo_minutos = Numero("sehueco_maximo_minutos", lHuecoMaximo, kMaxHuecoMaximoMinutos,
                                    QStringLiteral("sin límite"), QStringLiteral(" min"), this);
    sehueco_maximo_minutos->setToolTip(
        QStringLiteral("Un paso que usa un valor tomado hace más de estos minutos se escribe sin "
                       "datos (-121111). hueco_maximo_minutos"));
    lCoberturaMinima = Etiqueta("lCoberturaMinima", QStringLiteral("Cobertura mínima:"), this);
    secobertura_minima = Numero("secobertura_minima", lCoberturaMinima, 100,
                                QStringLiteral("desactivada"), QStringLiteral(" %"), this);
    secobertura_minima->setToolTip(
        QStringLiteral("Un paso con muestras inválidas se promedia sobre su tiempo válido si "
                       "cubre al menos esta parte del paso; si no, -555555. cobertura_minima"));
    lDiaFallido = Etiqueta("lDiaFallido", QStringLiteral("Día que falla:"), this);
    cbdia_fallido = new QComboBox(this);
    cbdia_fallido->setObjectName(QStringLiteral("cbdia_fallido"));
    // The item order is part of the mapping: index 0 stops the job and index 1 marks the day's
    // steps, as Mostrar and Leer both assume.
    cbdia_fallido->addItem(QStringLiteral("detener el trabajo"));
    cbdia_fallido->addItem(QStringLiteral("seguir, sin datos"));
    cbdia_fallido->setToolTip(
        QStringLiteral("Un día que no se puede bajar detiene el trabajo, o el trabajo sigue y "
                       "los pasos de ese día quedan sin datos (-121111). dia_fallido"));
    Rotular(lDiaFallido, cbdia_fallido);
    // Labels go in column 0 and controls in column 1; the stretch gives column 1 any extra width.
    auto* g = new QGridLayout(this);
    g->addWidget(lHuecoMaximo, 0, 0);
    g->addWidget(sehueco_maximo_minutos, 0, 1);
    g->addWidget(lCoberturaMinima, 1, 0);
    g->addWidget(secobertura_minima, 1, 1);
    g->addWidget(lDiaFallido, 2, 0);
    g->addWidget(cbdia_fallido, 2, 1);
    g->setColumnStretch(1, 1);
}

void TGrupoPoliticaHuecos::Mostrar(const TPoliticaTrabajo& politica) {
    // Kept for Cambiada. QSpinBox clamps a value outside its range, so a policy with, say, 300
    // coverage is shown as 100, and Cambiada then reports a change.
    mostrada_ = politica;
    sehueco_maximo_minutos->setValue(politica.huecoMaximoMinutos);
    secobertura_minima->setValue(politica.coberturaMinima);
    cbdia_fallido->setCurrentIndex(politica.marcarDiasFallidos ? 1 : 0);
}

TPoliticaTrabajo TGrupoPoliticaHuecos::Leer() const {
    TPoliticaTrabajo p;
    p.huecoMaximoMinutos = sehueco_maximo_minutos->value();
    p.coberturaMinima = secobertura_minima->value();
    // Index 1 is "seguir, sin datos", that is, mark the failed days.
    p.marcarDiasFallidos = cbdia_fallido->currentIndex() == 1;
    return p;
}

}  // namespace varn
