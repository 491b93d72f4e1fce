/*
 * Serves the archive endpoint. Registrar binds a POST handler to Atender, which sleeps the
 * configured latency, then checks the fields, the access code, the integers and the year before
 * looking up the measure in the catalogue and the day in the index. A found day gets either
 * repeatable non-ZIP bytes, if it is listed to fail, or a one-entry ZIP from CrearZip around
 * ArchivoDiario. ArchivoDiario generates the samples on demand and empties or invalidates them for
 * the days set through FijarDiasVaciosEInvalidos.
 */
#include "servicio_archivo.h"

#include <openssl/crypto.h>

#include <charconv>
#include <chrono>
#include <thread>

#include "aleatorio.h"
#include "muestras.h"
#include "scada_store/escritor_diario.h"
#include "support/archivo_zip.h"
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

// Accepts only a whole decimal integer, with an optional minus, that fits in int32_t. Empty text,
// "12a", " 5" and out-of-range values all give false.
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

}  // namespace

std::string CrearZip(const std::string& nombre, std::string contenido, int64_t mtime) {
    TZipEscritura zip("zip: ");
    zip.Agregar(nombre, std::move(contenido), TCompresionZip::Normal, mtime);
    return zip.Cerrar();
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
    // hasta is a fractional day number. An update at noon of day 45000 (45000*86400+43200 seconds)
    // gives 45000.5, and an update at or after the next midnight gives the whole day, 45001.0.
    const double actualizacion = SegundosAFechaHora(e.actualizacion);
    // The day in progress holds samples up to its update time only.
    const double hasta = e.actualizacion < (int64_t{e.dia} + 1) * kSegDia
                             ? static_cast<double>(e.actualizacion) / kSegDia
                             : e.dia + 1.0;
    // Empty days skip generation, but the header is still serialized.
    auto muestras =
        diasVacios_.count(e.dia)
            ? std::vector<TRecMedida>{}
            : GenerarMuestras(m, catalogo_.BuscarCentral(m.central), semilla_, e.dia, hasta);
    // Invalid days keep their generated times and values; only calidad changes.
    if (diasInvalidos_.count(e.dia)) {
        for (TRecMedida& r : muestras) r.calidad = -1;
    }
    return SerializarArchivoDiario(m.nid, e.dia, actualizacion, SegundosAFechaHora(e.volcado),
                                   muestras, 1);
}

void ServicioArchivo::Registrar(httplib::Server& servidor) const {
    servidor.Post("/zeros/getvhdiario.php", [this](const httplib::Request& req,
                                                   httplib::Response& res) { Atender(req, res); });
}

void ServicioArchivo::Atender(const httplib::Request& req, httplib::Response& res) const {
    // The delay comes before any check, so rejected requests are slowed too.
    if (latenciaMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latenciaMs_));
    for (const char* campo : {"p", "a", "m", "d"}) {
        if (!req.has_param(campo)) {
            return PaginaError(res, 400, "Bad Request",
                               std::string("Falta el campo ") + campo + ".");
        }
    }
    const std::string p = req.get_param_value("p");
    // The sizes are compared first because CRYPTO_memcmp compares a fixed byte count. For equal
    // sizes, the time does not depend on where the bytes differ.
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
    // An unknown measure, a day not in the index, and a year field that is not the day's own year
    // all end in the same 404.
    if (!entrada || DescomponerFechaHora(dia).anio != anio) {
        return PaginaError(res, 404, "Not Found", "No existe el archivo diario pedido.");
    }
    // This is checked only after the code, fields and index pass, so a failing day outside the
    // index still answers 404.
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
    // The index keeps times as seconds on the day-number scale, so subtracting kDiaUnix days gives
    // Unix seconds. For example, noon of day 25570 (25570*86400+43200) becomes 129600.
    const int64_t mtime = entrada->actualizacion - kDiaUnix * kSegDia;
    res.set_content(CrearZip(nombre, ArchivoDiario(*medida, *entrada), mtime), "application/zip");
    res.set_header("Content-Disposition", "attachment; filename=\"" + base + ".zip\"");
}

}  // namespace varn::sim
