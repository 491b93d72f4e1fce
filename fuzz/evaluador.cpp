// The arithmetic expression evaluator. The first byte is the process
// decimal separator when it is ',' (else '.' is); the rest is the expression. Checks that
// EvaluarReal and IntentarEvaluarReal agree, and that the plain-number
// shortcut gives exactly what the full parse gives.
#include "support/evaluador.h"

#include <cstdint>

#include "comun_fuzz.h"
#include "support/convenciones.h"
#include "support/errores.h"
#include "support/numero_evaluador.h"

using namespace varn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    if (n == 0) return 0;
    const char separador = datos[0] == ',' ? ',' : '.';
    const std::string_view texto = fuzz::Texto(datos + 1, n - 1);
    if (SeparadorDecimal() != separador) {
        TConvenciones c = ConvencionesActuales();
        c.separadorDecimal = separador;
        FijarConvenciones(c);
    }

    double intento = 0.0;
    const bool ok = IntentarEvaluarReal(texto, intento);
    try {
        const double v = EvaluarReal(texto);
        fuzz::Comprobar(ok && fuzz::MismoReal(v, intento),
                        "IntentarEvaluarReal succeeds with the value EvaluarReal returns");
    } catch (const ErrorConversion&) {
        fuzz::Comprobar(!ok, "IntentarEvaluarReal fails when EvaluarReal throws");
    }

    double corto = 0.0;
    if (detalle::NumeroSimple(texto, separador, corto)) {
        TMathParser p;
        p.FijarTexto(texto);
        p.Analizar();
        fuzz::Comprobar(!p.Fallo() && fuzz::MismoReal(p.Valor(), corto),
                        "a plain number reads the same through the shortcut and the parser");
    }
    return 0;
}
