/*
 * Serves raw TCP on loopback from one thread, one connection at a time. Servir accepts, has
 * ConexionCruda read the whole request (head up to the blank line plus a Content-Length body), and
 * passes it to the handler, which writes raw bytes through Enviar or Gotear or calls Reiniciar.
 * After the handler returns, the connection is half-closed with FIN unless it was reset, then
 * closed. The destructor sets a flag that the accept loop checks between 50 ms polls.
 */
#include "comun/servidor_crudo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace varn::prueba {
namespace {

// The value of Content-Length in a request head, 0 when absent.
size_t LargoDelCuerpo(std::string_view cabecera) {
    // Lowercasing lets the header name match in any case.
    std::string minusculas(cabecera);
    for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading CRLF makes the match start a header line, never the request line.
    const size_t i = minusculas.find("\r\ncontent-length:");
    if (i == std::string::npos) return 0;
    // 17 is the length of "\r\ncontent-length:"; strtoul skips the spaces after the colon, and a
    // value that is not a number gives 0.
    return std::strtoul(minusculas.c_str() + i + 17, nullptr, 10);
}

}  // namespace

std::string ConexionCruda::Cuerpo() const {
    const size_t i = peticion_.find("\r\n\r\n");
    // A request with no blank line has no body, so "" is returned.
    return i == std::string::npos ? std::string() : peticion_.substr(i + 4);
}

bool ConexionCruda::LeerPeticion() {
    // A client that sends nothing for 5 s is given up.
    timeval espera{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    char buf[4096];
    size_t finCabecera = std::string::npos;
    // Reading stops once head plus blank line plus body are in: with the blank line at 100 and
    // Content-Length 10, at least 114 bytes.
    while (finCabecera == std::string::npos ||
           peticion_.size() < finCabecera + 4 + LargoDelCuerpo(peticion_.substr(0, finCabecera))) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // End of stream, an error or the timeout leave the request unread; Servir then skips the
        // handler.
        if (n <= 0) return false;
        peticion_.append(buf, static_cast<size_t>(n));
        if (finCabecera == std::string::npos) finCabecera = peticion_.find("\r\n\r\n");
    }
    return true;
}

bool ConexionCruda::Enviar(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE in the test
        // process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        // send may take only part of the bytes; the loop resends the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ConexionCruda::Gotear(std::string_view bytes, int pausaMs) {
    for (const char c : bytes) {
        // The pause comes before every byte, the first included.
        std::this_thread::sleep_for(std::chrono::milliseconds(pausaMs));
        if (!Enviar(std::string_view(&c, 1))) return false;
    }
    return true;
}

void ConexionCruda::Reiniciar() {
    linger l{1, 0};  // close at once, with RST
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    // The flag tells Servir not to shut down the write side, so close sends the RST.
    reiniciada_ = true;
}

ServidorCrudo::ServidorCrudo(Manejador manejador) : manejador_(std::move(manejador)) {
    escucha_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (escucha_ < 0) throw std::runtime_error("socket");
    int si = 1;
    ::setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads the choice.
    dir.sin_port = 0;
    socklen_t largo = sizeof dir;
    if (::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 ||
        ::listen(escucha_, 8) != 0 ||
        ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) {
        ::close(escucha_);
        throw std::runtime_error("could not bind 127.0.0.1");
    }
    puerto_ = ntohs(dir.sin_port);
    // The thread starts only after the port is bound and listening, so puerto() is usable when the
    // constructor returns.
    hilo_ = std::thread([this] { Servir(); });
}

ServidorCrudo::~ServidorCrudo() {
    detener_ = true;
    hilo_.join();
    ::close(escucha_);
}

std::string ServidorCrudo::url() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

void ServidorCrudo::Servir() {
    while (!detener_) {
        pollfd p{escucha_, POLLIN, 0};
        // The 50 ms timeout bounds how long the destructor's stop flag goes unseen while no client
        // connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(escucha_, nullptr, nullptr);
        if (fd < 0) continue;
        ConexionCruda conexion(fd);
        if (conexion.LeerPeticion()) {
            // Only requests read in full are counted and handed to the handler.
            ++peticiones_;
            manejador_(conexion);
        }
        // SHUT_WR sends FIN, so the client sees an orderly end of stream after whatever the
        // handler wrote.
        if (!conexion.reiniciada_) ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

}  // namespace varn::prueba
