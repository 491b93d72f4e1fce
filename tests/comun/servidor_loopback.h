// A real HTTP (or HTTPS) server on 127.0.0.1 for tests: it binds a free port
// before the constructor returns (no start-up race), serves on its own
// thread, records every request it received (before its reply leaves, so a
// client that has its answer finds the request counted), counts how many it was
// answering at the same moment, and stops in the destructor.
//
//   ServidorLoopback s;
//   s.servidor().Post("/scripts/rosx.php", [](const httplib::Request&, httplib::Response& r) {
//       r.set_content("+inicio_query\n...", "text/plain"); });
//   s.Iniciar();   // then use s.puerto()
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace varn::prueba {

// What the server saw of one request.
struct PeticionRecibida {
    std::string metodo, ruta, version, cuerpo;
    httplib::Headers cabeceras;
    httplib::Params parametros;  // query string and form fields as parsed by the server
    std::string Cabecera(const std::string& nombre) const;
};

class ServidorLoopback {
  public:
    ServidorLoopback();                                                          // plain HTTP
    ServidorLoopback(const std::string& certificado, const std::string& clave);  // HTTPS
    ~ServidorLoopback();

    // Handlers are registered on this object before Iniciar().
    httplib::Server& servidor() { return *servidor_; }

    // Binds 127.0.0.1 on a free port and starts serving on a thread.
    void Iniciar();
    void Detener();

    int puerto() const { return puerto_; }
    std::string url() const;  // "http://127.0.0.1:<port>"

    std::vector<PeticionRecibida> Peticiones() const;
    size_t CantidadPeticiones() const;
    // The most requests that were in their handlers at the same moment (from
    // routing until the response is written), since Iniciar() or the last
    // ReiniciarMaximoSimultaneas().
    size_t MaximoSimultaneas() const;
    void ReiniciarMaximoSimultaneas();

  private:
    std::unique_ptr<httplib::Server> servidor_;
    bool tls_ = false;
    int puerto_ = 0;
    std::thread hilo_;
    mutable std::mutex mutex_;
    std::vector<PeticionRecibida> peticiones_;
    // Requests between routing and their reply, by the request object the
    // server hands to both hooks, with their place in peticiones_.
    std::unordered_map<const httplib::Request*, size_t> enRuta_;
    size_t enCurso_ = 0, maximoSimultaneas_ = 0;
};

// A self-signed certificate for 127.0.0.1 and localhost, written as PEM files
// into a folder (cert.pem, key.pem), made with OpenSSL's library.
struct CertificadoPrueba {
    std::string certificado, clave;  // paths
};
CertificadoPrueba CrearCertificadoAutofirmado(const std::string& carpeta);

}  // namespace varn::prueba
