// Command line of varn_sim.
//
//   varn_sim --ini /tmp/sim/varn.ini --seed 7 --latencia-ms 50
//
// Every option is "--name value" or "--name=value"; --help prints TextoAyuda().
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace varn::sim {

struct OpcionesSim {
    uint64_t semilla = 1;
    int32_t desde = 0, hasta = 0;  // day numbers; 0 = the default (90 days to today)
    std::string codigo = "qxv";    // archive access code
    std::string usuario = "demo";
    std::string clave;  // empty = a random one for this run
    std::string token;  // empty = a random one for this run
    int latenciaMs = 0;
    std::set<int32_t> fallarDias;
    std::set<int32_t> omitirDias;     // left out of the index (every measure)
    std::set<int32_t> diasVacios;     // served as a daily file with no sample
    std::set<int32_t> diasInvalidos;  // served with every sample invalid
    int puertoConsultas = 0, puertoArchivo = 0, puertoLogin = 0;  // 0 = a free port
    std::string ini;      // where to write the ready varn.ini; empty = none
    std::string carpeta;  // certificate and key; empty = a temporary folder
    std::string home;     // home= written to the ini when given
    bool ayuda = false;
    bool version = false;  // --version: print "varn_sim <version>" and exit
};

// Parses the arguments after the program name. Throws std::invalid_argument
// with a message naming the offending option (unknown option, missing or
// malformed value). Day range defaults are not resolved here (they need the
// clock): desde and hasta stay 0 when not given.
OpcionesSim LeerOpciones(const std::vector<std::string>& argumentos);

// A day given as yyyy-mm-dd (year 1900 or later) or as a positive day
// number; throws std::invalid_argument.
int32_t LeerDia(const std::string& texto);

// The --help text.
std::string TextoAyuda();

}  // namespace varn::sim
