/*
 * Runs varn_sim in a temporary folder with its stdout and stderr sent to files. The constructor
 * polls stdout for the ready line, then reads the ini the simulator wrote into valores_ and the
 * "demo:" pairs of stdout into demo_. Valor and Demo read those maps. ApuntarAjustes points this
 * process's settings at that ini. Detener stops the child and remembers its status, so it can be
 * called more than once.
 */
#include "comun/simulador.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "comun/entorno.h"
#include "comun/proceso.h"
#include "support/ajustes_despliegue.h"

namespace varn::prueba {
namespace {

// Removes leading and trailing spaces, tabs and CRs; a string of only those gives "".
std::string Recortar(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string{} : s.substr(a, b - a + 1);
}

}  // namespace

SimuladorEnMarcha::SimuladorEnMarcha(const std::vector<std::string>& argumentos, int limiteSegundos)
    : carpeta_("sim") {
    ini_ = (carpeta_ / "varn.ini").string();
    home_ = (carpeta_ / "home").string();
    salida_ = (carpeta_ / "stdout").string();
    error_ = (carpeta_ / "stderr").string();
    const std::string programa = Programa("varn_sim");
    // The fixed options come first and the caller's arguments follow them.
    std::vector<std::string> args{
        programa, "--ini", ini_, "--carpeta", (carpeta_ / "cert").string(), "--home", home_};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which stay alive through execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    // In the child, stdin is /dev/null and output goes to the files; exit code 126 means a file
    // could not be opened, 127 means execv failed.
    if (pid_ == 0) {
        const int o = open(salida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(error_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int n = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || n < 0) _exit(126);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(programa.c_str(), argv.data());
        _exit(127);
    }
    // fork failure is checked only after the child branch, since the child never returns from it.
    if (pid_ < 0) throw std::runtime_error("fork failed");

    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(limiteSegundos);
    for (;;) {
        const std::string salida = Salida();
        // The ready line must be a whole line ending in "\n"; stdout is reread every 10 ms.
        if (salida.find("varn_sim listo\n") != std::string::npos) break;
        int st = 0;
        const bool termino = waitpid(pid_, &st, WNOHANG) == pid_;
        if (termino || std::chrono::steady_clock::now() > limite) {
            // An exited child has already been reaped by waitpid, so pid_ is cleared; a child
            // still running at the deadline is stopped by Detener.
            if (termino) {
                pid_ = -1;
            } else {
                Detener();
            }
            // The message joins what the simulator printed on stdout and stderr.
            throw std::runtime_error("varn_sim did not start:\n" + salida + LeerArchivo(error_));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Only lines with '=' that are not empty and do not start with '#' count; "query_port = 8080"
    // gives key "query_port" and value "8080", and a repeated key keeps its last value.
    std::istringstream ini(LeerArchivo(ini_));
    for (std::string linea; std::getline(ini, linea);) {
        const size_t igual = linea.find('=');
        if (linea.empty() || linea[0] == '#' || igual == std::string::npos) continue;
        valores_[Recortar(linea.substr(0, igual))] = Recortar(linea.substr(igual + 1));
    }
    std::istringstream salida(Salida());
    for (std::string linea; std::getline(salida, linea);) {
        // A line such as "demo: central=3 potencia=50" gives demo_["central"] = "3" and
        // demo_["potencia"] = "50"; tokens without '=' are ignored.
        if (linea.rfind("demo:", 0) != 0) continue;
        std::istringstream campos(linea.substr(5));
        for (std::string par; campos >> par;) {
            const size_t igual = par.find('=');
            if (igual != std::string::npos) demo_[par.substr(0, igual)] = par.substr(igual + 1);
        }
    }
}

SimuladorEnMarcha::~SimuladorEnMarcha() { Detener(); }

std::string SimuladorEnMarcha::Valor(const std::string& clave) const {
    const auto it = valores_.find(clave);
    return it == valores_.end() ? std::string{} : it->second;
}

void SimuladorEnMarcha::ApuntarAjustes() const {
    for (const char* v :
         {"VARN_QUERY_HOST", "VARN_QUERY_PORT", "VARN_ARCHIVE_HOST", "VARN_ARCHIVE_CODE",
          "VARN_LOGIN_HOST", "VARN_PSP", "VARN_HOME", "VARN_CA_FILE"}) {
        // These variables are cleared first, so none of them overrides a key of the simulator's
        // ini.
        FijarEntorno(v, nullptr);
    }
    FijarEntorno("VARN_CONFIG", ini_.c_str());
    // Reloading comes after setting VARN_CONFIG, so the settings are reread from the simulator's
    // ini.
    RecargarAjustes();
}

int SimuladorEnMarcha::Demo(const std::string& clave) const {
    const auto it = demo_.find(clave);
    // -1 means the key was absent; std::stoi throws on a value that is not a number.
    return it == demo_.end() ? -1 : std::stoi(it->second);
}

std::string SimuladorEnMarcha::Salida() const { return LeerArchivo(salida_); }

int SimuladorEnMarcha::Detener() {
    // After the first stop pid_ is -1, so later calls return the stored status.
    if (pid_ <= 0) return estado_;
    kill(pid_, SIGTERM);
    // SIGTERM gets 10 s, polled every 10 ms, before SIGKILL.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int st = 0;
    while (waitpid(pid_, &st, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            pid_ = -1;
            return estado_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    // A child ended by a signal, not by exit, also reports -1.
    estado_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return estado_;
}

}  // namespace varn::prueba
