#include "servicio_archivo.h"

#include <openssl/crypto.h>
#include <zip.h>

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "aleatorio.h"
#include "muestras.h"
#include "scada_store/escritor_diario.h"
#include "support/fechas.h"

namespace varn::sim {
namespace {

constexpr int64_t kSegDia = 86400;
constexpr int64_t kDiaUnix = 25569;  // 1970-01-01 as a day number

void PaginaError(httplib::Response& res, int estado, const std::string& titulo,
                 const std::string& detalle) {
    res.status = estado;
    res.set_content("<html><head><title>" + std::to_string(estado) + " " + titulo +
                        "</title></head><body><h1>" + titulo + "</h1><p>" + detalle +
                        "</p></body></html>\n",
                    "text/html; charset=UTF-8");
}

bool Entero(const std::string& texto, int32_t& v) {
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    return !texto.empty() && ec == std::errc{} && fin == texto.data() + texto.size();
}

// What a broken archive host answers: a PHP warning and stray bytes, with a
// success status. It never starts like a ZIP.
std::string Basura(uint64_t semilla, int32_t medida, int32_t dia) {
    std::string s = "<br />\n<b>Warning</b>:  readfile(/datos/tsdb/" + std::to_string(medida) +
                    "/" + std::to_string(dia) +
                    ".zip): failed to open stream: Input/output error in "
                    "<b>/var/www/zeros/getvhdiario.php</b> on line <b>42</b><br />\n";
    Xoshiro256 r(Semilla(semilla, {medida, dia, 0xbad}));
    for (int i = 0; i < 64; ++i) s.push_back(static_cast<char>(r.Siguiente() & 0xff));
    return s;
}

class Zip {
  public:
    Zip() {
        zip_error_init(&error_);
        fuente_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
        if (!fuente_) Fallar("source");
        zip_ = zip_open_from_source(fuente_, ZIP_TRUNCATE, &error_);
        if (!zip_) {
            zip_source_free(fuente_);
            fuente_ = nullptr;
            Fallar("open");
        }
        zip_source_keep(fuente_);  // the bytes are read back after zip_close
    }
    ~Zip() {
        if (zip_) zip_discard(zip_);
        if (fuente_) zip_source_free(fuente_);
        zip_error_fini(&error_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // contenido must stay alive until Cerrar().
    void Agregar(const std::string& nombre, const std::string& contenido, int64_t mtime) {
        zip_source_t* s = zip_source_buffer(zip_, contenido.data(), contenido.size(), 0);
        if (!s) Fallar("buffer");
        const zip_int64_t i =
            zip_file_add(zip_, nombre.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            Fallar("add");
        }
        zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 6);
        zip_file_set_mtime(zip_, static_cast<zip_uint64_t>(i), static_cast<time_t>(mtime), 0);
    }

    std::string Cerrar() {
        if (zip_close(zip_) != 0) Fallar("close");
        zip_ = nullptr;
        if (zip_source_open(fuente_) != 0) Fallar("reopen");
        zip_source_seek(fuente_, 0, SEEK_END);
        const zip_int64_t tam = zip_source_tell(fuente_);
        zip_source_seek(fuente_, 0, SEEK_SET);
        std::string bytes(static_cast<size_t>(tam < 0 ? 0 : tam), '\0');
        const zip_int64_t leidos = zip_source_read(fuente_, bytes.data(), bytes.size());
        zip_source_close(fuente_);
        if (leidos != tam) Fallar("read");
        return bytes;
    }

  private:
    [[noreturn]] void Fallar(const char* que) {
        throw std::runtime_error(std::string("zip ") + que + ": " +
                                 (zip_ ? zip_strerror(zip_) : zip_error_strerror(&error_)));
    }
    zip_error_t error_;
    zip_source_t* fuente_ = nullptr;
    zip_t* zip_ = nullptr;
};

}  // namespace

std::string CrearZip(const std::string& nombre, const std::string& contenido, int64_t mtime) {
    Zip z;
    z.Agregar(nombre, contenido, mtime);
    return z.Cerrar();
}

ServicioArchivo::ServicioArchivo(const Catalogo& catalogo, const IndiceDiarios& indice,
                                 uint64_t semilla, std::string codigo,
                                 std::set<int32_t> diasQueFallan, int latenciaMs)
    : catalogo_(catalogo),
      indice_(indice),
      semilla_(semilla),
      codigo_(std::move(codigo)),
      diasQueFallan_(std::move(diasQueFallan)),
      latenciaMs_(latenciaMs) {}

std::string ServicioArchivo::ArchivoDiario(const Medida& m, const EntradaIndice& e) const {
    const double actualizacion = SegundosAFechaHora(e.actualizacion);
    // The day in progress holds samples up to its update time only.
    const double hasta = e.actualizacion < (int64_t{e.dia} + 1) * kSegDia
                             ? static_cast<double>(e.actualizacion) / kSegDia
                             : e.dia + 1.0;
    const auto muestras =
        GenerarMuestras(m, catalogo_.BuscarCentral(m.central), semilla_, e.dia, hasta);
    return SerializarArchivoDiario(m.nid, e.dia, actualizacion, SegundosAFechaHora(e.volcado),
                                   muestras, 1);
}

void ServicioArchivo::Registrar(httplib::Server& servidor) const {
    servidor.Post("/zeros/getvhdiario.php", [this](const httplib::Request& req,
                                                   httplib::Response& res) { Atender(req, res); });
}

void ServicioArchivo::Atender(const httplib::Request& req, httplib::Response& res) const {
    if (latenciaMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latenciaMs_));
    for (const char* campo : {"p", "a", "m", "d"}) {
        if (!req.has_param(campo)) {
            return PaginaError(res, 400, "Bad Request",
                               std::string("Falta el campo ") + campo + ".");
        }
    }
    const std::string p = req.get_param_value("p");
    if (p.size() != codigo_.size() || CRYPTO_memcmp(p.data(), codigo_.data(), p.size()) != 0) {
        return PaginaError(res, 403, "Forbidden", "C&oacute;digo de acceso incorrecto.");
    }
    int32_t anio = 0, nid = 0, dia = 0;
    if (!Entero(req.get_param_value("a"), anio) || !Entero(req.get_param_value("m"), nid) ||
        !Entero(req.get_param_value("d"), dia)) {
        return PaginaError(res, 400, "Bad Request", "Los campos a, m y d deben ser enteros.");
    }
    const Medida* medida = catalogo_.BuscarMedida(nid);
    const EntradaIndice* entrada = medida ? indice_.Buscar(nid, dia) : nullptr;
    if (!entrada || DescomponerFechaHora(dia).anio != anio) {
        return PaginaError(res, 404, "Not Found", "No existe el archivo diario pedido.");
    }
    if (diasQueFallan_.count(dia)) {
        res.set_content(Basura(semilla_, nid, dia), "application/zip");
        return;
    }
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap (-Wrestrict)
    // in a chain of + that starts with a literal.
    std::string base = "m";
    base += std::to_string(nid);
    base += 'd';
    base += std::to_string(dia);
    const std::string nombre = base + ".dat";
    const int64_t mtime = entrada->actualizacion - kDiaUnix * kSegDia;
    res.set_content(CrearZip(nombre, ArchivoDiario(*medida, *entrada), mtime), "application/zip");
    res.set_header("Content-Disposition", "attachment; filename=\"" + base + ".zip\"");
}

}  // namespace varn::sim
