#include "simulador.h"

#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "base_datos.h"
#include "catalogo.h"
#include "servicio_consultas.h"
#include "servicio_login.h"
#include "support/archivo_atomico.h"
#include "support/fechas.h"

namespace varn::sim {
namespace {

constexpr int64_t kSegDia = 86400;

// A random secret of 32 hexadecimal digits, for a token or password nobody gave.
std::string SecretoAleatorio() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes for a secret");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    // Each byte gives two digits, high nibble first: 0xa7 becomes "a7", so 16 bytes make 32
    // digits.
    for (const unsigned char c : b) {
        s.push_back(kHex[c >> 4]);
        s.push_back(kHex[c & 15]);
    }
    return s;
}

std::string TextoDia(int32_t dia) {
    const PartesFechaHora p = DescomponerFechaHora(dia);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.anio, p.mes, p.dia);
    return buf;
}

void Configurar(httplib::Server& s) {
    // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which lets a
    // second process bind the same port and silently share its requests.
    s.set_socket_options([](socket_t sock) {
        int si = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    });
    // All three servers get ten-second read and write limits and a body cap of 1 << 20 bytes.
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
    s.set_keep_alive_timeout(10);
    s.set_payload_max_length(1 << 20);
}

// Binds 127.0.0.1 (only) on the port, or on a free one when it is 0.
int Enlazar(httplib::Server& s, int puerto, const char* servicio) {
    if (puerto == 0) {
        const int p = s.bind_to_any_port("127.0.0.1");
        if (p > 0) return p;
    } else if (s.bind_to_port("127.0.0.1", puerto)) {
        return puerto;
    }
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1 for the ") + servicio +
                             (puerto ? " service on port " + std::to_string(puerto) : " service"));
}

}  // namespace

Simulador::Simulador(OpcionesSim opciones) : o_(std::move(opciones)) {
    ahora_ = AhoraLocal();
    // hasta defaults to today's day number from local seconds. desde defaults to 89 days earlier,
    // so hasta 45000 gives 44911..45000, ninety days inclusive.
    if (o_.hasta == 0) o_.hasta = static_cast<int32_t>(ahora_ / kSegDia);
    if (o_.desde == 0) o_.desde = o_.hasta - 89;
    // This is checked after the defaults apply, so a --desde after today with no --hasta also
    // fails.
    if (o_.desde > o_.hasta) throw std::runtime_error("--desde is after --hasta");
    // The limit is on the difference, so 3660 still allows 3661 days.
    if (o_.hasta - o_.desde > 3660)
        throw std::runtime_error("the day range is longer than ten years");
    token_ = o_.token.empty() ? SecretoAleatorio() : o_.token;
    clave_ = o_.clave.empty() ? SecretoAleatorio() : o_.clave;

    const Catalogo& catalogo = CatalogoFijo();
    // The archive service keeps a reference to *indice_. indice_ is declared before it, so it is
    // also destroyed after it.
    indice_ = std::make_unique<IndiceDiarios>(catalogo, o_.semilla, o_.desde, o_.hasta, ahora_,
                                              o_.omitirDias);
    consultor_ = std::make_unique<ConsultorSql>(ConstruirBase(catalogo, *indice_), token_);
    archivo_ = std::make_unique<ServicioArchivo>(catalogo, *indice_, o_.semilla, o_.codigo,
                                                 o_.fallarDias, o_.latenciaMs);
    archivo_->FijarDiasVaciosEInvalidos(o_.diasVacios, o_.diasInvalidos);
}

Simulador::~Simulador() {
    Detener();
    if (carpetaTemporal_) {
        std::error_code ec;
        // The error_code overloads keep the destructor from throwing. The folder goes last because
        // remove deletes only an empty directory.
        std::filesystem::remove(certificado_.certificado, ec);
        std::filesystem::remove(certificado_.clave, ec);
        std::filesystem::remove(carpeta_, ec);
    }
}

void Simulador::Iniciar(std::ostream& salida) {
    if (o_.carpeta.empty()) {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "varn_sim_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only permissions.
        if (!::mkdtemp(plantilla.data()))
            throw std::runtime_error("cannot create a temporary folder");
        carpeta_ = plantilla;
        carpetaTemporal_ = true;
    } else {
        carpeta_ = std::filesystem::absolute(o_.carpeta);
        std::error_code ec;
        std::filesystem::create_directories(carpeta_, ec);
        if (ec) throw std::runtime_error("cannot create the folder " + carpeta_.string());
    }
    // The certificate files must exist before the TLS server is constructed, because it loads them
    // by path.
    certificado_ = CrearCertificado(carpeta_);

    srvConsultas_ = std::make_unique<httplib::Server>();
    srvArchivo_ = std::make_unique<httplib::Server>();
    srvLogin_ = std::make_unique<httplib::SSLServer>(certificado_.certificado.c_str(),
                                                     certificado_.clave.c_str());
    if (!srvLogin_->is_valid()) throw std::runtime_error("the TLS server rejected its certificate");
    RegistrarServicioConsultas(*srvConsultas_, *consultor_, o_.latenciaMs);
    archivo_->Registrar(*srvArchivo_);
    RegistrarServicioLogin(*srvLogin_, {o_.usuario, clave_, token_}, o_.latenciaMs);
    for (auto* s : {srvConsultas_.get(), srvArchivo_.get(), srvLogin_.get()}) Configurar(*s);

    // Binding runs on this thread, so a taken port throws from Iniciar before any server thread
    // starts.
    puertoConsultas_ = Enlazar(*srvConsultas_, o_.puertoConsultas, "query");
    puertoArchivo_ = Enlazar(*srvArchivo_, o_.puertoArchivo, "archive");
    puertoLogin_ = Enlazar(*srvLogin_, o_.puertoLogin, "login");
    for (auto* s : {srvConsultas_.get(), srvArchivo_.get(), srvLogin_.get()}) {
        hilos_.emplace_back([s] { s->listen_after_bind(); });
    }
    for (auto* s : {srvConsultas_.get(), srvArchivo_.get(), srvLogin_.get()}) {
        // This waits at most 400 × 5 ms = 2 s per server, then moves on whether or not the server
        // is running.
        for (int i = 0; i < 400 && !s->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The ini is written only after the servers run, so its ports are live when a reader finds it.
    if (!o_.ini.empty()) EscribirIni();

    const Catalogo& c = CatalogoFijo();
    const std::string ip = "127.0.0.1:";
    salida << "query service:   http://" << ip << puertoConsultas_ << "/scripts/rosx.php\n"
           << "archive service: http://" << ip << puertoArchivo_ << "/zeros/getvhdiario.php\n"
           << "login service:   https://" << ip << puertoLogin_ << "/rpc.php (user " << o_.usuario
           << (o_.clave.empty() ? ", random password" : "") << ")\n"
           << "certificate:     " << certificado_.certificado.string() << "\n"
           << "days:            " << TextoDia(o_.desde) << " .. " << TextoDia(o_.hasta) << ", "
           << indice_->Cantidad() << " daily archives, seed " << o_.semilla << "\n";
    if (!o_.ini.empty()) salida << "ini:             " << o_.ini << "\n";
    salida << "demo: central=" << c.demo.central << " potencia=" << c.demo.potencia
           << " velocidad=" << c.demo.velocidad << " direccion=" << c.demo.direccion << " ("
           << c.BuscarCentral(c.demo.central)->nombre << ")\n"
           << "varn_sim listo" << std::endl;
}

void Simulador::Detener() {
    for (auto* s : {srvConsultas_.get(), srvArchivo_.get(), srvLogin_.get()}) {
        // The null checks let Detener run even when Iniciar never did, as the destructor may.
        if (s) s->stop();
    }
    for (std::thread& h : hilos_) {
        if (h.joinable()) h.join();
    }
    // Clearing the list leaves a second call with nothing to join.
    hilos_.clear();
}

void Simulador::EscribirIni() const {
    std::string s =
        "# Written by varn_sim (pid " + std::to_string(::getpid()) + "); valid while it runs.\n";
    s += "query_host = 127.0.0.1\n";
    s += "query_port = " + std::to_string(puertoConsultas_) + "\n";
    // Only the query service has a separate port key; the archive and login hosts carry their port
    // after a colon.
    s += "archive_host = 127.0.0.1:" + std::to_string(puertoArchivo_) + "\n";
    s += "archive_code = " + o_.codigo + "\n";
    s += "login_host = 127.0.0.1:" + std::to_string(puertoLogin_) + "\n";
    s += "psp = " + token_ + "\n";
    s += "ca_file = " + certificado_.certificado.string() + "\n";
    if (!o_.home.empty()) s += "home = " + std::filesystem::absolute(o_.home).string() + "\n";

    // Written whole to a temporary file, then renamed: a reader never sees
    // half a file. Owner-only, as it holds the token.
    EscribirArchivoAtomico(std::filesystem::absolute(o_.ini), s,
                           {.crearCarpetas = true, .soloPropietario = true});
}

}  // namespace varn::sim
