// The window's policy for holes: where it is kept and the controls that
// edit it in the settings dialog.
//
// The window's own settings file (VARN_DATA.cfg) has a fixed format that
// older copies read, so the policy is kept apart, in the user's QSettings
// under "politica_huecos/": an analyst's choice there wins, and a part never
// chosen falls back to the deployment settings (varn.ini and the
// environment: hueco_maximo_minutos, cobertura_minima, dia_fallido), as
// varn_batch reads them.
//
//   TPoliticaTrabajo p = PoliticaDeVentana();          // for a job
//   grupo->Mostrar(p); ...; GuardarPoliticaDeVentana(grupo->Leer());
#pragma once

#include <QGroupBox>

#include "series/generador_series.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace varn {

// The policy a job of the window runs under. Throws what Ajustes() throws
// for a part taken from the deployment settings (a value out of range).
TPoliticaTrabajo PoliticaDeVentana();

// Keeps every part of `politica` as the analyst's choice.
void GuardarPoliticaDeVentana(const TPoliticaTrabajo& politica);

// The three controls of the policy, in a group box: maximum age of a
// carried value (minutes, 0 = no limit), minimum coverage (percent, 0 =
// off) and what a day that cannot be downloaded does.
class TGrupoPoliticaHuecos : public QGroupBox {
  public:
    explicit TGrupoPoliticaHuecos(QWidget* padre);

    void Mostrar(const TPoliticaTrabajo& politica);
    TPoliticaTrabajo Leer() const;
    // True when the controls differ from what Mostrar showed: only then is
    // there a choice to keep (an untouched policy keeps following varn.ini).
    bool Cambiada() const { return !(Leer() == mostrada_); }

    QLabel* lHuecoMaximo;
    QSpinBox* sehueco_maximo_minutos;
    QLabel* lCoberturaMinima;
    QSpinBox* secobertura_minima;
    QLabel* lDiaFallido;
    QComboBox* cbdia_fallido;

  private:
    TPoliticaTrabajo mostrada_;
};

}  // namespace varn
