#include "query/urosx.h"

#include <iostream>

#include "query/ajustes_peticion.h"
#include "query/codificacion_url.h"
#include "query/transporte_http.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"
#include "support/texto_ascii.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

constexpr long kTiempoEsperaMs = 360000;  // six minutes per socket operation
constexpr long kKeepAliveSegundos = 10;

// Reads the line that starts at pos: sets linea (without its line end) and
// moves pos past the line end (LF, CR LF or CR). Text after the last line
// end is a line too; a final line end does not open an empty line. Returns
// false when pos is at the end of texto.
bool SiguienteLinea(std::string_view texto, size_t& pos, std::string_view& linea) {
    if (pos >= texto.size()) return false;
    const size_t fin = texto.find_first_of("\r\n", pos);
    if (fin == std::string_view::npos) {
        linea = texto.substr(pos);
        pos = texto.size();
        return true;
    }
    linea = texto.substr(pos, fin - pos);
    pos = fin + 1;
    if (texto[fin] == '\r' && pos < texto.size() && texto[pos] == '\n') ++pos;
    return true;
}

// The text with every occurrence of the token, as held and as a form
// decoder reads it ("+" a space, "%hh" a byte), replaced by "***".
std::string OcultarToken(std::string texto, const std::string& psp) {
    if (psp.empty()) return texto;
    std::vector<std::string> formas{psp};
    std::string conEspacios = psp;
    for (char& c : conEspacios) {
        if (c == '+') c = ' ';
    }
    try {
        formas.push_back(UrlDecode(conEspacios));
    } catch (const ErrorConversion&) {
        formas.push_back(conEspacios);
    }
    for (const std::string& forma : formas) {
        if (forma.empty()) continue;
        for (size_t i = texto.find(forma); i != std::string::npos; i = texto.find(forma, i + 3)) {
            texto.replace(i, forma.size(), "***");
        }
    }
    return texto;
}

// The network detail of an attempt: the transport's own description of a
// failure, or a proxy that refused the user and password (HTTP 407: the reply
// is the proxy's page, which says nothing to the query client). A failure
// through a proxy names it: a proxy that refuses may also just drop the
// connection (tinyproxy resets it when the body is still unread).
std::string DetalleDeTransporte(const ResultadoPeticion& r, const std::string& proxyHost,
                                const std::string& proxyPuerto) {
    if (proxyHost.empty()) return r.transporteOk ? std::string() : r.error;
    const std::string proxy = NombreProxy(proxyHost, proxyPuerto);
    if (r.estadoHttp == 407) {
        return "El servidor proxy " + proxy + " rechazó el usuario o la clave (HTTP 407)";
    }
    if (r.transporteOk) return {};
    if (r.fallaDelProxy) return r.error;
    return r.error + ", a través del servidor proxy " + proxy;
}

}  // namespace

TDBrosxCon::TDBrosxCon(std::string host_, std::string puerto_, std::string script_,
                       std::string psp_)
    : host(std::move(host_)),
      puerto(std::move(puerto_)),
      script(std::move(script_)),
      psp(std::move(psp_)) {}

std::string TDBrosxCon::Url() {
    const std::string base = host.find("http") != std::string::npos ? host : "http://" + host;
    if (puerto.empty()) puerto = host.starts_with("https:") ? "443" : "80";
    return base + ":" + puerto + script;
}

LineasResultado TDBrosxCon::ros(std::string_view servicio, std::string_view parametros,
                                int reintentos) {
    const std::string inicio = "+inicio_" + std::string(servicio);

    AjustesPeticion a;
    a.metodo = "POST";
    a.url = Url();
    a.tipoContenido = kTipoFormulario;
    a.agenteUsuario = kAgenteUsuario;
    a.http10 = true;
    a.keepAlive = true;
    a.keepAliveSegundos = kKeepAliveSegundos;
    a.tiempoEsperaMs = kTiempoEsperaMs;
    a.proxyHost = proxy_host;
    a.proxyPuerto = proxy_puerto;
    a.proxyUsuario = proxy_user;
    a.proxyClave = proxy_pass;
    a.ajustesServidor = {"query_host", "query_port"};
    AplicarAjustesDespliegue(a);
    a.cuerpo = "xo=" + std::string(servicio);
    if (!parametros.empty()) {
        a.cuerpo += '&';
        a.cuerpo += parametros;
    }
    if (!psp.empty()) a.cuerpo += "&psp=" + psp;
    const TransporteHttp transporte(std::move(a));

    int reintento = 0;
    for (;;) {
        ResultadoPeticion respuesta = transporte.Ejecutar();
        ultimoErrorTransporte = DetalleDeTransporte(respuesta, proxy_host, proxy_puerto);

        const long estadoHttp = respuesta.estadoHttp;
        if (auto lineas = LineasDeRespuesta(std::move(respuesta.cuerpo), servicio, psp)) {
            return std::move(*lineas);
        }
        if (reintento >= reintentos) {
            std::string mensaje = "TResultadoQuery.ros: error, no se recibió " + inicio;
            if (!ultimoErrorTransporte.empty()) {
                mensaje += " (" + ultimoErrorTransporte + ")";
            } else if (estadoHttp >= 400) {
                mensaje += " (HTTP " + std::to_string(estadoHttp) + ")";
            }
            throw ConsultaSQLException(mensaje);
        }
        ++reintento;
        std::cout << "reintentando: " << reintento << std::endl;
    }
}

std::optional<LineasResultado> LineasDeRespuesta(std::string cuerpo, std::string_view servicio,
                                                 std::string_view psp) {
    const std::string inicio = "+inicio_" + std::string(servicio);
    const std::string fin = "+fin_" + std::string(servicio);
    // The start marker counts only when a line (the status line) follows it.
    size_t pos = 0;
    std::string_view linea, estado;
    bool marcador = false;
    while (!marcador && SiguienteLinea(cuerpo, pos, linea)) marcador = linea == inicio;
    if (!marcador || !SiguienteLinea(cuerpo, pos, estado)) return std::nullopt;

    // A status line that is the end marker closes the reply: no result
    // lines, whatever follows it.
    if (estado == fin) return LineasResultado();
    // The lines after the status line up to the end marker (or the end).
    const size_t desde = pos;
    size_t hasta = cuerpo.size();
    size_t cantidad = 0;
    for (size_t antes = pos; SiguienteLinea(cuerpo, pos, linea); antes = pos) {
        if (linea == fin) {
            hasta = antes;
            break;
        }
        ++cantidad;
    }
    if (estado == "+error") {
        std::string mensaje;
        LineasResultado lineas(std::move(cuerpo), desde, hasta, cantidad);
        for (size_t i = 0; i < cantidad; ++i) {
            // The server's text, its control bytes made visible.
            mensaje += TextoVisible(lineas.Siguiente());
            mensaje += "\r\n";
        }
        throw ConsultaSQLException("TResultadoQuery.ros: " +
                                   OcultarToken(mensaje, std::string(psp)));
    }
    return LineasResultado(std::move(cuerpo), desde, hasta, cantidad);
}

std::unique_ptr<TResultadoQuery> TDBrosxCon::Consultar(std::string_view sql, int reintentos) {
    try {
        auto resultado = std::make_unique<TResultadoQuery>();
        resultado->Cargar(*this, "query", sql, reintentos);
        return resultado;
    } catch (const std::exception& e) {
        ultimoError = OcultarToken(e.what(), psp);
    } catch (...) {
        ultimoError = "Error desconocido en la consulta";
    }
    return nullptr;
}

std::string TDBrosxCon::ConsultarValor(std::string_view sql, int reintentos) {
    const auto r = Consultar(sql, reintentos);
    if (!r || r->nRegistros < 1 || r->nCampos < 1) return {};
    return std::string(r->Registro(0).GetValor(0));
}

TResultadoQuery::TResultadoQuery(TDBrosxCon& conexion, std::string_view sql, int reintentos) {
    Cargar(conexion, "query", sql, reintentos);
}

void TResultadoQuery::Cargar(TDBrosxCon& conexion, std::string_view servicio, std::string_view sql,
                             int reintentos) {
    Llenar(conexion.ros(servicio, "sql=" + UrlEncode(sql), reintentos));
}

void TResultadoQuery::Llenar(LineasResultado lineas) {
    if (lineas.empty()) {
        Create(0, 0);
        return;
    }
    const long long disponibles = static_cast<long long>(lineas.size());
    if (disponibles < 2) throw ErrorIndiceLista::Fuera(disponibles);
    const int32_t r = TextoAEntero(lineas.Siguiente());
    const int32_t f = TextoAEntero(lineas.Siguiente());
    if (r < 0) throw ErrorIndiceLista::Fuera(r);
    if (f < 0) throw ErrorIndiceLista::Fuera(f);
    // Everything the counts call for must have arrived before any row is set
    // up, so a reply cannot make us allocate more than it carries. Rows
    // without fields take no line; they are bounded by the reply's length.
    const long long necesarias = 2 + 2LL * f + static_cast<long long>(r) * f;
    if (disponibles < necesarias) throw ErrorIndiceLista::Fuera(disponibles);
    if (f == 0 && r > disponibles) throw ErrorIndiceLista::Fuera(disponibles);

    Create(r, f);
    for (int32_t j = 0; j < f; ++j) campos[static_cast<size_t>(j)].tipo = lineas.Siguiente();
    for (int32_t j = 0; j < f; ++j) {
        campos[static_cast<size_t>(j)].nombre = Minusculas(lineas.Siguiente());
    }
    // Decoded values are never longer than the lines they come from.
    ReservarTextos(lineas.BytesRestantes());
    std::string valor;
    for (int32_t i = 0; i < r; ++i) {
        TDataRecord& fila = registros[i];
        for (int32_t j = 0; j < f; ++j) {
            UrlDecodeEn(lineas.Siguiente(), valor);
            fila.SetValor(j, valor);
        }
    }
}

LineasResultado::LineasResultado(std::string cuerpo, size_t desde, size_t hasta, size_t cantidad)
    : cuerpo_(std::move(cuerpo)), pos_(desde), hasta_(hasta), cantidad_(cantidad) {}

std::string_view LineasResultado::Siguiente() {
    std::string_view linea;
    if (!SiguienteLinea(std::string_view(cuerpo_).substr(0, hasta_), pos_, linea)) return {};
    return linea;
}

std::unique_ptr<TDBrosxCon> CrearConexionSeries() {
    const AjustesDespliegue& a = Ajustes();
    return std::make_unique<TDBrosxCon>(a.Requerido("query_host"), a.query_port,
                                        "/scripts/rosx.php", "");
}

std::unique_ptr<TDBrosxCon> CrearConexionSeriesConToken() {
    const AjustesDespliegue& a = Ajustes();
    return std::make_unique<TDBrosxCon>(a.Requerido("query_host"), a.query_port,
                                        "/scripts/rosx.php", a.psp);
}

}  // namespace varn
