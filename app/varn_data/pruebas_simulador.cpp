// The simulator the widget tests share, apart from the rest of their common
// pieces: the Windows build of the tests, which cannot start it, leaves
// this file out.
#include "pruebas_widgets.h"

namespace varn::prueba {

SimuladorEnMarcha& Simulador() {
    static SimuladorEnMarcha sim({"--desde", "2024-03-01", "--hasta", "2024-03-03", "--usuario",
                                  kUsuarioSim, "--clave", kClaveSim, "--token", kTokenSim,
                                  "--latencia-ms", "200"});
    static const bool apuntado = [] {
        sim.ApuntarAjustes();
        return true;
    }();
    (void)apuntado;
    return sim;
}

}  // namespace varn::prueba
