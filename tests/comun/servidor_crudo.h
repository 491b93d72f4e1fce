// A bare TCP server on 127.0.0.1 for tests that need a peer no HTTP library
// will imitate: replies cut short, connections reset, bytes dripped, more
// bytes than announced. It reads each request (head and Content-Length
// body), hands it to the test's handler, which writes whatever raw bytes it
// likes, and closes the connection in an orderly way when the handler
// returns, unless the handler reset it.
//
//   ServidorCrudo s([](ConexionCruda& c) {
//       c.Enviar("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nsolo esto");
//   });
//   TDBrosxCon con("127.0.0.1", std::to_string(s.puerto()), "/scripts/rosx.php", "");
//
// Connections are served one at a time on the server's own thread; the
// destructor stops accepting and waits for the handler in progress (a
// handler that drips must bound its own loop, and stops early when
// Enviar reports that the client has gone).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace varn::prueba {

class ConexionCruda {
  public:
    explicit ConexionCruda(int fd) : fd_(fd) {}

    // The request as received: head (up to the blank line) and body.
    const std::string& peticion() const { return peticion_; }
    // The request body alone.
    std::string Cuerpo() const;

    // Sends bytes; false once the client has closed or reset the connection.
    bool Enviar(std::string_view bytes);
    // Sends the bytes one at a time, pausing pausaMs before each; false as
    // soon as the client has gone.
    bool Gotear(std::string_view bytes, int pausaMs);
    // Ends the connection with a reset (RST) instead of an orderly close.
    void Reiniciar();

  private:
    friend class ServidorCrudo;
    bool LeerPeticion();
    int fd_;
    bool reiniciada_ = false;
    std::string peticion_;
};

class ServidorCrudo {
  public:
    using Manejador = std::function<void(ConexionCruda&)>;

    // Binds a free port on 127.0.0.1 and starts serving before returning.
    explicit ServidorCrudo(Manejador manejador);
    ~ServidorCrudo();
    ServidorCrudo(const ServidorCrudo&) = delete;
    ServidorCrudo& operator=(const ServidorCrudo&) = delete;

    int puerto() const { return puerto_; }
    std::string url() const;  // "http://127.0.0.1:<port>"
    // Requests read so far.
    int Peticiones() const { return peticiones_; }

  private:
    void Servir();
    Manejador manejador_;
    int escucha_ = -1;
    int puerto_ = 0;
    std::atomic<bool> detener_{false};
    std::atomic<int> peticiones_{0};
    std::thread hilo_;
};

}  // namespace varn::prueba
