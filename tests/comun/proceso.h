// Runs one of the project's programs as a child process for end-to-end tests:
// given arguments and extra environment variables, it returns the exit
// status and everything written to standard output and standard error. The
// child is killed when it outlives the time limit.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace varn::prueba {

struct ResultadoProceso {
    int estado = -1;       // exit status; -1 when killed or not started
    bool agotado = false;  // killed for exceeding the time limit
    std::string salida, error;
};

// programa: a path, or a bare name looked up in VARN_BIN_DIR.
// entorno: variables set (or overridden) in the child; a value of "\x01"
// removes the variable. The child starts in carpeta when it is not empty.
ResultadoProceso Ejecutar(const std::string& programa, const std::vector<std::string>& argumentos,
                          const std::map<std::string, std::string>& entorno = {},
                          const std::string& carpeta = {}, int limiteSegundos = 60);

// A program started as a child and left running, for tests that kill it at
// a chosen moment. Standard output and error go to files; the child is
// killed (SIGKILL) by the destructor when still running.
class ProcesoHijo {
  public:
    ProcesoHijo(const std::string& programa, const std::vector<std::string>& argumentos,
                const std::map<std::string, std::string>& entorno = {});
    ~ProcesoHijo();
    ProcesoHijo(const ProcesoHijo&) = delete;
    ProcesoHijo& operator=(const ProcesoHijo&) = delete;

    // True while the child has not exited.
    bool Vivo();
    // Kills it with SIGKILL and reaps it.
    void Matar();
    // Sends it a signal (SIGINT, SIGTERM) and leaves it running.
    void Senal(int senal);
    // What it has written on standard output so far.
    std::string SalidaHastaAhora() const;
    // Waits for it (killing it past the limit) and gives what it wrote.
    ResultadoProceso Esperar(int limiteSegundos = 60);

  private:
    std::string dir_, fSalida_, fError_;
    int pid_ = -1;
    int estado_ = 0;
    bool terminado_ = false;
};

// Full path of a program built into build/bin.
std::string Programa(const std::string& nombre);

}  // namespace varn::prueba
