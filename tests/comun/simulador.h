// Runs build/bin/varn_sim as a child process for end-to-end tests: on free
// ports, with its ini, certificate and home in a temporary folder. The
// constructor returns once the simulator printed its ready line; the
// destructor stops it with SIGTERM (SIGKILL if it lingers) and removes the
// folder.
//
//   SimuladorEnMarcha sim({"--seed", "7"});
//   TDBrosxCon con("127.0.0.1", sim.Valor("query_port"), "/scripts/rosx.php", "");
//   sim.ApuntarAjustes();   // or the programs' own settings read its ini
//
// One object per simulator; not shared between threads.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "comun/carpeta_temporal.h"

namespace varn::prueba {

class SimuladorEnMarcha {
  public:
    // Extra arguments go after --ini, --carpeta and --home. Throws
    // std::runtime_error with the simulator's own output when it exits or is
    // not ready within the time limit.
    explicit SimuladorEnMarcha(const std::vector<std::string>& argumentos = {},
                               int limiteSegundos = 30);
    ~SimuladorEnMarcha();
    SimuladorEnMarcha(const SimuladorEnMarcha&) = delete;
    SimuladorEnMarcha& operator=(const SimuladorEnMarcha&) = delete;

    // A key of the ini it wrote ("" when absent): query_host, query_port,
    // archive_host, archive_code, login_host, psp, ca_file, home.
    std::string Valor(const std::string& clave) const;
    const std::string& RutaIni() const { return ini_; }
    const std::string& Home() const { return home_; }

    // Points this process's deployment settings at the simulator: removes
    // the variables that would override its ini (VARN_QUERY_HOST,
    // VARN_QUERY_PORT, VARN_ARCHIVE_HOST, VARN_ARCHIVE_CODE, VARN_LOGIN_HOST,
    // VARN_PSP, VARN_HOME, VARN_CA_FILE), sets VARN_CONFIG to its ini and
    // reloads the settings. Nothing is restored afterwards. The environment
    // is process-wide: call it from the test's own thread.
    void ApuntarAjustes() const;

    // A number of the "demo:" line (central, potencia, velocidad, direccion).
    int Demo(const std::string& clave) const;

    // Everything it printed on standard output so far.
    std::string Salida() const;
    pid_t pid() const { return pid_; }

    // Sends SIGTERM and waits (bounded); returns the exit status, -1 when it
    // had to be killed. Idempotent.
    int Detener();

  private:
    CarpetaTemporal carpeta_;
    std::string ini_, home_, salida_, error_;
    pid_t pid_ = -1;
    int estado_ = -1;
    std::map<std::string, std::string> valores_, demo_;
};

}  // namespace varn::prueba
