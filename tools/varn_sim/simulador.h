// The running simulator: the data set, the three servers on 127.0.0.1 and
// the ready varn.ini.
//
//   Simulador sim(opciones);   // builds the data set (no network yet)
//   sim.Iniciar(std::cout);    // binds, serves, writes the ini, prints "varn_sim listo"
//   ...
//   sim.Detener();             // stops the servers (also done by the destructor)
//
// Iniciar and Detener are called from one thread; the servers answer on
// their own threads, reading data that no longer changes once they start.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "certificado.h"
#include "consultor_sql.h"
#include "indice_diarios.h"
#include "opciones.h"
#include "servicio_archivo.h"

namespace varn::sim {

class Simulador {
  public:
    // Resolves the defaults (day range from the clock, random token and
    // password) and builds the data set. Throws std::runtime_error.
    explicit Simulador(OpcionesSim opciones);
    ~Simulador();
    Simulador(const Simulador&) = delete;
    Simulador& operator=(const Simulador&) = delete;

    // Creates the certificate, binds the three ports on 127.0.0.1, starts
    // serving, writes the ini when asked, and prints the addresses, the demo
    // plant and, last and flushed, "varn_sim listo". Throws
    // std::runtime_error when a port cannot be bound or a file written.
    void Iniciar(std::ostream& salida);

    // Stops the servers and waits for their threads. Idempotent.
    void Detener();

  private:
    void EscribirIni() const;

    OpcionesSim o_;
    int64_t ahora_ = 0;
    std::string token_, clave_;
    std::unique_ptr<IndiceDiarios> indice_;
    std::unique_ptr<ConsultorSql> consultor_;
    std::unique_ptr<ServicioArchivo> archivo_;
    std::filesystem::path carpeta_;
    bool carpetaTemporal_ = false;
    ArchivosCertificado certificado_;
    std::unique_ptr<httplib::Server> srvConsultas_, srvArchivo_, srvLogin_;
    int puertoConsultas_ = 0, puertoArchivo_ = 0, puertoLogin_ = 0;
    std::vector<std::thread> hilos_;
};

}  // namespace varn::sim
