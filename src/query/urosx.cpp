#include "query/urosx.h"

#include <iostream>

#include "query/transporte_http.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"

namespace varn {
namespace {

constexpr long kTiempoEsperaMs = 360000;  // six minutes per socket operation
constexpr long kKeepAliveSegundos = 10;

// Splits at LF, CR LF or CR; text after the last line end is a line too, and
// a final line end does not open an empty line.
std::vector<std::string_view> PartirLineas(std::string_view texto) {
    std::vector<std::string_view> lineas;
    size_t inicio = 0;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c != '\n' && c != '\r') continue;
        lineas.push_back(texto.substr(inicio, i - inicio));
        if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        inicio = i + 1;
    }
    if (inicio < texto.size()) lineas.push_back(texto.substr(inicio));
    return lineas;
}

std::string Minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return r;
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

std::vector<std::string> TDBrosxCon::ros(std::string_view servicio, std::string_view parametros,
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
    a.cuerpo = "xo=" + std::string(servicio);
    if (!parametros.empty()) {
        a.cuerpo += '&';
        a.cuerpo += parametros;
    }
    if (!psp.empty()) a.cuerpo += "&psp=" + psp;
    const TransporteHttp transporte(std::move(a));

    int reintento = 0;
    for (;;) {
        const ResultadoPeticion respuesta = transporte.Ejecutar();
        ultimoErrorTransporte = respuesta.transporteOk ? std::string() : respuesta.error;
        if (auto lineas = LineasDeRespuesta(respuesta.cuerpo, servicio)) return std::move(*lineas);
        if (reintento >= reintentos) {
            throw ConsultaSQLException("TResultadoQuery.ros: error, no se recibió " + inicio);
        }
        ++reintento;
        std::cout << "reintentando: " << reintento << std::endl;
    }
}

std::optional<std::vector<std::string>> LineasDeRespuesta(std::string_view cuerpo,
                                                          std::string_view servicio) {
    const std::string inicio = "+inicio_" + std::string(servicio);
    const std::string fin = "+fin_" + std::string(servicio);
    const std::vector<std::string_view> lineas = PartirLineas(cuerpo);

    // The start marker counts only when a line follows it.
    size_t m = 0;
    while (m < lineas.size() && lineas[m] != inicio) ++m;
    if (m + 1 >= lineas.size()) return std::nullopt;

    const std::string_view estado = lineas[m + 1];
    size_t hasta = m + 2;
    while (hasta < lineas.size() && lineas[hasta] != fin) ++hasta;
    if (estado == "+error") {
        std::string mensaje;
        for (size_t i = m + 2; i < hasta; ++i) {
            mensaje += lineas[i];
            mensaje += "\r\n";
        }
        throw ConsultaSQLException("TResultadoQuery.ros: " + mensaje);
    }
    // A status line that is the end marker closes the reply: no result
    // lines, whatever follows it.
    if (estado == fin) return std::vector<std::string>{};
    return std::vector<std::string>(lineas.begin() + static_cast<std::ptrdiff_t>(m + 2),
                                    lineas.begin() + static_cast<std::ptrdiff_t>(hasta));
}

std::unique_ptr<TResultadoQuery> TDBrosxCon::Consultar(std::string_view sql, int reintentos) {
    try {
        auto resultado = std::make_unique<TResultadoQuery>();
        resultado->Cargar(*this, "query", sql, reintentos);
        return resultado;
    } catch (const std::exception& e) {
        ultimoError = e.what();
    } catch (...) {
        ultimoError = "Error desconocido en la consulta";
    }
    return nullptr;
}

std::string TDBrosxCon::ConsultarValor(std::string_view sql, int reintentos) {
    const auto r = Consultar(sql, reintentos);
    if (!r || r->nRegistros < 1 || r->nCampos < 1) return {};
    return r->Registro(0).GetValor(0);
}

TResultadoQuery::TResultadoQuery(TDBrosxCon& conexion, std::string_view sql, int reintentos) {
    Cargar(conexion, "query", sql, reintentos);
}

void TResultadoQuery::Cargar(TDBrosxCon& conexion, std::string_view servicio, std::string_view sql,
                             int reintentos) {
    Llenar(conexion.ros(servicio, "sql=" + UrlEncode(sql), reintentos));
}

void TResultadoQuery::Llenar(const std::vector<std::string>& lineas) {
    if (lineas.empty()) {
        Create(0, 0);
        return;
    }
    const long long disponibles = static_cast<long long>(lineas.size());
    if (disponibles < 2) throw ErrorIndiceLista::Fuera(disponibles);
    const int32_t r = TextoAEntero(lineas[0]);
    const int32_t f = TextoAEntero(lineas[1]);
    if (r < 0) throw ErrorIndiceLista::Fuera(r);
    if (f < 0) throw ErrorIndiceLista::Fuera(f);
    // Everything the counts call for must have arrived before any row is set
    // up, so a reply cannot make us allocate more than it carries. Rows
    // without fields take no line; they are bounded by the reply's length.
    const long long necesarias = 2 + 2LL * f + static_cast<long long>(r) * f;
    if (disponibles < necesarias) throw ErrorIndiceLista::Fuera(disponibles);
    if (f == 0 && r > disponibles) throw ErrorIndiceLista::Fuera(disponibles);

    Create(r, f);
    size_t k = 2;
    for (int32_t j = 0; j < f; ++j) campos[static_cast<size_t>(j)].tipo = lineas[k++];
    for (int32_t j = 0; j < f; ++j) campos[static_cast<size_t>(j)].nombre = Minusculas(lineas[k++]);
    for (int32_t i = 0; i < r; ++i) {
        TDataRecord& fila = registros[i];
        for (int32_t j = 0; j < f; ++j) fila.SetValor(j, UrlDecode(lineas[k++]));
    }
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
