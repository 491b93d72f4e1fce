// The job the console program's end-to-end tests run on a simulator's demo
// plant: active power, wind speed and wind direction (averaged as an angle)
// at 10 minutes. Header-only, so that only the tests that use it link the
// series library.
//
//   const TDAofNInt medidas = EscribirParametrosDemo(params, sim, desde, hasta, true);
#pragma once

#include <cstdint>
#include <string>

#include "comun/simulador.h"
#include "series/parametros.h"
#include "support/xmatdefs.h"

namespace varn::prueba {

// The demo plant's three measures, in the job's order.
inline TDAofNInt MedidasDemo(const SimuladorEnMarcha& sim) {
    return {sim.Demo("potencia"), sim.Demo("velocidad"), sim.Demo("direccion")};
}

// Writes the demo job's parameters file for the days desde..hasta (with the
// workbook copy when ods) and returns its measures. EscribirParametros's
// errors pass unchanged.
inline TDAofNInt EscribirParametrosDemo(const std::string& archivo, const SimuladorEnMarcha& sim,
                                        int32_t desde, int32_t hasta, bool ods) {
    TDAofNInt medidas = MedidasDemo(sim);
    EscribirParametros(archivo, {.diaDesde = desde,
                                 .diaHasta = hasta,
                                 .minutos = 10,
                                 .medidas = {{medidas[0], "Potencia activa"},
                                             {medidas[1], "Velocidad"},
                                             {medidas[2], "Direccion", true}},
                                 .generarLibro = ods});
    return medidas;
}

}  // namespace varn::prueba
