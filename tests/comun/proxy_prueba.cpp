/*
 * Runs a real tinyproxy as a child process on a loopback port for tests. PuertoLibre picks a port,
 * the constructor writes a config for it, forks and execs the proxy, then polls until the port
 * accepts a connection. If the child dies first, the port was probably taken and the whole
 * sequence repeats, up to five times. The log file records the proxy's output; Peticiones counts
 * request lines in it, and the destructor stops the child.
 */
#include "comun/proxy_prueba.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace varn::prueba {
namespace {

sockaddr_in Direccion(int puerto) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(puerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// True only if a TCP connect to the loopback port succeeds; the probe socket is closed at once
// either way.
bool Acepta(int puerto) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a = Direccion(puerto);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

}  // namespace

// Binding port 0 makes the kernel choose a free port, which getsockname reads back. The socket is
// then closed, so another process may take the port before the caller binds it.
int PuertoLibre() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket");
    sockaddr_in a = Direccion(0);
    socklen_t n = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        close(s);
        throw std::runtime_error("bind 127.0.0.1");
    }
    close(s);
    return ntohs(a.sin_port);
}

ProxyPrueba::ProxyPrueba(const std::string& usuario, const std::string& clave) {
    if (access(kPrograma, X_OK) != 0) {
        motivo_ = std::string(kPrograma) + " is not installed (Debian package tinyproxy)";
        return;
    }
    carpeta_ = std::make_unique<CarpetaTemporal>("proxy");
    const std::string conf = (*carpeta_ / "tinyproxy.conf").string();
    registro_ = (*carpeta_ / "tinyproxy.log").string();
    const std::string& registro = registro_;
    // Each attempt picks a new port and rewrites the config; the log is opened for appending, so
    // after five failed attempts it holds the output of all of them.
    for (int intento = 0; intento < 5 && pid_ <= 0; ++intento) {
        puerto_ = PuertoLibre();
        std::string texto = "Port " + std::to_string(puerto_) +
                            "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                            "LogLevel Connect\nAllow 127.0.0.1\n";
        // Without a user no BasicAuth line is written, so the proxy asks for no credentials.
        if (!usuario.empty()) texto += "BasicAuth " + usuario + " " + clave + "\n";
        EscribirArchivo(conf, texto);

        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
            // The child sends its stdout and stderr to the log; if the log cannot be opened, the
            // output stays where it was.
            const int fd = open(registro.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            // execl replaces the child, so pid is the proxy itself; _exit keeps a failed exec from
            // running the parent's cleanup in the child.
            execl(kPrograma, kPrograma, "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait (at most 5 s) until it accepts connections or dies.
        for (int i = 0; i < 500; ++i) {
            // 500 polls of 10 ms give about 5 s before this attempt is given up.
            if (Acepta(puerto_)) {
                pid_ = pid;
                break;
            }
            int estado = 0;
            if (waitpid(pid, &estado, WNOHANG) == pid) break;  // port taken meanwhile: retry
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A child still alive but not accepting is killed and reaped, so no stray proxy holds the
        // port into the next attempt.
        if (pid_ <= 0 && kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exception carries the log, which shows why each attempt failed.
    if (pid_ <= 0) {
        throw std::runtime_error("tinyproxy did not start: " + LeerArchivo(registro));
    }
}

// When the program was not installed, no log path was set and the count is 0.
int ProxyPrueba::Peticiones() const {
    if (registro_.empty()) return 0;
    const std::string texto = LeerArchivo(registro_);
    int n = 0;
    // Each match restarts the search one character later, so every occurrence is counted once.
    for (size_t i = texto.find("]: Request ("); i != std::string::npos;
         i = texto.find("]: Request (", i + 1)) {
        ++n;
    }
    return n;
}

// SIGTERM first, with up to 300 polls of 10 ms (about 3 s) to exit, then SIGKILL and a blocking
// wait so the child is always reaped.
ProxyPrueba::~ProxyPrueba() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace varn::prueba
