/*
 * Runs project programs as child processes with fork and execve. Standard input comes from
 * /dev/null, and standard output and error go to files that are read back once the child has
 * ended. Ejecutar does a whole run in one call. ProcesoHijo keeps the child running so a test can
 * signal it, kill it or wait for it, and its terminado_ flag ensures the child is reaped only
 * once.
 */
#include "comun/proceso.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "comun/carpeta_temporal.h"

extern char** environ;

namespace varn::prueba {

std::string Programa(const std::string& nombre) {
    // A name containing a slash is used as a path as it stands.
    if (nombre.find('/') != std::string::npos) return nombre;
    return std::string(VARN_BIN_DIR) + "/" + nombre;
}

namespace {

// Starts the program with its standard output and error in files; -1 when
// it could not be started.
pid_t Lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
             const std::map<std::string, std::string>& entorno, const std::string& carpeta,
             const std::string& fSalida, const std::string& fError) {
    const std::string ruta = Programa(programa);

    // Environment of the child: ours, with the overrides applied.
    std::map<std::string, std::string> env;
    // Copies the parent's environment into a map, splitting each entry at its first '='. The map
    // lets overrides replace entries, and a value of "\x01" erases them.
    for (char** e = environ; *e; ++e) {
        const char* igual = std::strchr(*e, '=');
        if (igual) env[std::string(*e, static_cast<size_t>(igual - *e))] = igual + 1;
    }
    for (const auto& [k, v] : entorno) {
        if (v == "\x01") {
            env.erase(k);
        } else {
            env[k] = v;
        }
    }
    std::vector<std::string> envTextos;
    for (const auto& [k, v] : env) envTextos.push_back(k + "=" + v);
    // argv and envp point into envTextos and args, which stay alive until execve. All of them are
    // built before fork, so the child does only system calls.
    std::vector<char*> envp, argv;
    for (auto& s : envTextos) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{ruta};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(fSalida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(fError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int n = open("/dev/null", O_RDONLY);
        // A child that cannot open its files ends with status 126, or with 127 when execve
        // returns, so the parent sees a failed start as an exit status.
        if (o < 0 || e < 0 || n < 0) _exit(126);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (!carpeta.empty() && chdir(carpeta.c_str()) != 0) _exit(126);
        execve(ruta.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits for the child until the limit, killing it then.
void EsperarHijo(pid_t pid, int limiteSegundos, int& estado, bool& agotado) {
    // Polls every 10 ms with WNOHANG so that the limit can be enforced. Past the limit the child
    // is killed with SIGKILL and reaped with a blocking wait.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(limiteSegundos);
    for (;;) {
        const pid_t w = waitpid(pid, &estado, WNOHANG);
        if (w == pid) return;
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid, SIGKILL);
            waitpid(pid, &estado, 0);
            agotado = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

ResultadoProceso Ejecutar(const std::string& programa, const std::vector<std::string>& argumentos,
                          const std::map<std::string, std::string>& entorno,
                          const std::string& carpeta, int limiteSegundos) {
    CarpetaTemporal tmp("proceso");
    const std::string fSalida = (tmp / "stdout").string(), fError = (tmp / "stderr").string();
    ResultadoProceso r;
    const pid_t pid = Lanzar(programa, argumentos, entorno, carpeta, fSalida, fError);
    // When fork fails, the default result is returned: estado -1 and empty output.
    if (pid < 0) return r;
    int estado = 0;
    EsperarHijo(pid, limiteSegundos, estado, r.agotado);
    // A killed or signalled child keeps estado -1, because only a normal exit gives a status.
    if (!r.agotado && WIFEXITED(estado)) r.estado = WEXITSTATUS(estado);
    // The files are read after the child has ended, so they hold everything it wrote. tmp removes
    // them when the function returns.
    r.salida = LeerArchivo(fSalida);
    r.error = LeerArchivo(fError);
    return r;
}

ProcesoHijo::ProcesoHijo(const std::string& programa, const std::vector<std::string>& argumentos,
                         const std::map<std::string, std::string>& entorno) {
    // The folder lives as long as the object, because SalidaHastaAhora reads the output file while
    // the child is still running.
    char plantilla[] = "/tmp/varn_hijo_XXXXXX";
    if (!mkdtemp(plantilla)) throw std::runtime_error("mkdtemp");
    dir_ = plantilla;
    fSalida_ = dir_ + "/stdout";
    fError_ = dir_ + "/stderr";
    pid_ = Lanzar(programa, argumentos, entorno, {}, fSalida_, fError_);
    if (pid_ < 0) throw std::runtime_error("fork");
}

ProcesoHijo::~ProcesoHijo() {
    if (!terminado_) Matar();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool ProcesoHijo::Vivo() {
    if (terminado_) return false;
    // The child is reaped as soon as it has exited. After that, Esperar only decodes estado_.
    if (waitpid(pid_, &estado_, WNOHANG) == pid_) terminado_ = true;
    return !terminado_;
}

void ProcesoHijo::Matar() {
    if (terminado_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &estado_, 0);
    terminado_ = true;
}

void ProcesoHijo::Senal(int senal) {
    if (!terminado_) kill(pid_, senal);
}

std::string ProcesoHijo::SalidaHastaAhora() const { return LeerArchivo(fSalida_); }

ResultadoProceso ProcesoHijo::Esperar(int limiteSegundos) {
    ResultadoProceso r;
    if (!terminado_) {
        EsperarHijo(pid_, limiteSegundos, estado_, r.agotado);
        terminado_ = true;
    }
    // After Matar or a fatal signal, WIFEXITED is false, so estado stays -1.
    if (!r.agotado && WIFEXITED(estado_)) r.estado = WEXITSTATUS(estado_);
    r.salida = LeerArchivo(fSalida_);
    r.error = LeerArchivo(fError_);
    return r;
}

}  // namespace varn::prueba
