#include "comun/servidor_loopback.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace varn::prueba {

std::string PeticionRecibida::Cabecera(const std::string& nombre) const {
    auto it = cabeceras.find(nombre);
    return it == cabeceras.end() ? std::string{} : it->second;
}

ServidorLoopback::ServidorLoopback() : servidor_(std::make_unique<httplib::Server>()) {}

ServidorLoopback::ServidorLoopback(const std::string& certificado, const std::string& clave)
    : servidor_(std::make_unique<httplib::SSLServer>(certificado.c_str(), clave.c_str())),
      tls_(true) {
    if (!servidor_->is_valid()) throw std::runtime_error("invalid test certificate");
}

ServidorLoopback::~ServidorLoopback() { Detener(); }

void ServidorLoopback::Iniciar() {
    // A request is recorded when routing begins, before its handler can
    // answer, so that a client that has read its reply always finds the
    // request counted. The body and the form fields are read after that
    // moment; they are filled in when the handler has run, which is still
    // before the reply is written. (httplib's logger would be too late: it
    // runs after the reply has been sent.)
    servidor_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        PeticionRecibida p{req.method, req.path, req.version, {}, req.headers, req.params};
        std::lock_guard<std::mutex> l(mutex_);
        enRuta_[&req] = peticiones_.size();
        peticiones_.push_back(std::move(p));
        maximoSimultaneas_ = std::max(maximoSimultaneas_, ++enCurso_);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    servidor_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard<std::mutex> l(mutex_);
        auto it = enRuta_.find(&req);
        if (it == enRuta_.end()) {
            // Refused before routing (a request line the server could not
            // read): recorded as it stands, and it was never in a handler.
            peticiones_.push_back(PeticionRecibida{req.method, req.path, req.version, req.body,
                                                   req.headers, req.params});
            return;
        }
        PeticionRecibida& p = peticiones_[it->second];
        p.cuerpo = req.body;
        p.parametros = req.params;
        enRuta_.erase(it);
        --enCurso_;
    });
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which
    // would let another process share the port.
    servidor_->set_socket_options([](socket_t sock) {
        int si = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    });
    servidor_->set_read_timeout(10, 0);
    servidor_->set_write_timeout(10, 0);
    puerto_ = servidor_->bind_to_any_port("127.0.0.1");
    if (puerto_ <= 0) throw std::runtime_error("could not bind 127.0.0.1");
    hilo_ = std::thread([this] { servidor_->listen_after_bind(); });
    // listen_after_bind() sets is_running() once it accepts; wait briefly for it.
    for (int i = 0; i < 200 && !servidor_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ServidorLoopback::Detener() {
    if (hilo_.joinable()) {
        servidor_->stop();
        hilo_.join();
    }
}

std::string ServidorLoopback::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(puerto_);
}

std::vector<PeticionRecibida> ServidorLoopback::Peticiones() const {
    std::lock_guard<std::mutex> l(mutex_);
    return peticiones_;
}

size_t ServidorLoopback::CantidadPeticiones() const {
    std::lock_guard<std::mutex> l(mutex_);
    return peticiones_.size();
}

size_t ServidorLoopback::MaximoSimultaneas() const {
    std::lock_guard<std::mutex> l(mutex_);
    return maximoSimultaneas_;
}

void ServidorLoopback::ReiniciarMaximoSimultaneas() {
    std::lock_guard<std::mutex> l(mutex_);
    maximoSimultaneas_ = enCurso_;
}

CertificadoPrueba CrearCertificadoAutofirmado(const std::string& carpeta) {
    EVP_PKEY* clave = EVP_RSA_gen(2048);
    X509* x = X509_new();
    if (!clave || !x) throw std::runtime_error("openssl: key or certificate");
    // A certificate with extensions must say it is version 3 (the number 2):
    // GnuTLS, and with it Wine's TLS, refuses a version 1 certificate that
    // carries them.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_set_pubkey(x, clave);
    X509_NAME* nombre = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(x, nombre);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (const char* ext : {"subjectAltName", "basicConstraints"}) {
        const char* valor = std::string(ext) == "subjectAltName" ? "DNS:localhost,IP:127.0.0.1"
                                                                 : "critical,CA:TRUE";
        X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &ctx, ext, valor);
        if (!e) throw std::runtime_error("openssl: extension");
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    }
    X509_sign(x, clave, EVP_sha256());
    CertificadoPrueba c{carpeta + "/cert.pem", carpeta + "/key.pem"};
    FILE* f = std::fopen(c.certificado.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + c.certificado);
    PEM_write_X509(f, x);
    std::fclose(f);
    f = std::fopen(c.clave.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + c.clave);
    PEM_write_PrivateKey(f, clave, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(clave);
    return c;
}

}  // namespace varn::prueba
