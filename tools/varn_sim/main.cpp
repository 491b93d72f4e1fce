// varn_sim: the operator's query, archive and login services on 127.0.0.1,
// serving a synthetic, seed-determined data set, for demos and tests.
//
//   varn_sim --ini /tmp/sim/varn.ini      (then: VARN_CONFIG=/tmp/sim/varn.ini varn_batch ...)
#include <csignal>
#include <cstdio>
#include <iostream>

#include "opciones.h"
#include "simulador.h"
#include "support/version.h"

int main(int argc, char** argv) {
    using namespace varn::sim;
    OpcionesSim opciones;
    try {
        opciones = LeerOpciones(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "varn_sim: " << e.what() << "\n";
        return 2;
    }
    if (opciones.version) {
        std::cout << "varn_sim " << varn::kVersionVarn << std::endl;
        return 0;
    }
    if (opciones.ayuda) {
        std::cout << TextoAyuda();
        return 0;
    }
    // SIGINT and SIGTERM are taken by sigwait below; block them before any
    // server thread starts so that every thread inherits the mask.
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGINT);
    sigaddset(&senales, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);
    try {
        Simulador sim(opciones);
        sim.Iniciar(std::cout);
        int senal = 0;
        sigwait(&senales, &senal);
        std::cout << "varn_sim: stopping (" << (senal == SIGINT ? "SIGINT" : "SIGTERM") << ")"
                  << std::endl;
        sim.Detener();
    } catch (const std::exception& e) {
        std::cerr << "varn_sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
