// Client of the remote SQL query service.
//
// The service takes an SQL text in a form post ("xo=query&sql=<encoded>",
// "&psp=<token>" when the connection has a token) and answers with lines
// between "+inicio_query" and "+fin_query": a status line ("+error" and the
// message lines, or anything else and the result lines: R, F, F types,
// F names, R x F percent-encoded values).
//
//   auto con = CrearConexionSeries();
//   if (auto r = con->Consultar("SELECT nid FROM centrales")) { ... }
//   else std::cerr << con->ultimoError;
//
// Only a reply that arrived whole counts: an exchange that failed at the
// network level (unreachable service, a reply cut short, the deadline
// plazo_segundos passed, more than kLimiteRespuestaBytes) is a failed
// attempt, and its cause follows the failure's message in parentheses.
// A connection keeps no network connection between requests; it is used by
// one thread at a time. Retries print "reintentando: N" on standard output.
// The token (psp) is never part of any message, not even when the service
// repeats it in its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/dataset_generico.h"
#include "support/errores.h"

namespace varn {

class ConsultaSQLException : public Excepcion {
  public:
    using Excepcion::Excepcion;
};

class TResultadoQuery;

// The result lines of one reply (between the status line and the end
// marker), read in order straight from the reply body, which they keep
// alive: no line is copied.
class LineasResultado {
  public:
    LineasResultado() = default;
    // The lines of cuerpo[desde, hasta), of which there are cantidad.
    LineasResultado(std::string cuerpo, size_t desde, size_t hasta, size_t cantidad);

    size_t size() const { return cantidad_; }
    bool empty() const { return cantidad_ == 0; }
    // The next line without its line end; "" once every line was read.
    std::string_view Siguiente();
    // Bytes of the lines not read yet (line ends included).
    size_t BytesRestantes() const { return hasta_ - pos_; }

  private:
    std::string cuerpo_;
    size_t pos_ = 0, hasta_ = 0, cantidad_ = 0;
};

class TDBrosxCon {
  public:
    TDBrosxCon(std::string host_, std::string puerto_, std::string script_, std::string psp_);

    // base + ":" + puerto + script, the base being host when it contains
    // "http", else "http://" + host. An empty puerto becomes (and stays)
    // "443" when host begins with "https:", else "80".
    std::string Url();

    // Posts "xo=" + servicio ["&" + parametros] ["&psp=" + psp] and returns
    // the result lines of the reply (between the status line and the end
    // marker). An attempt whose exchange failed, or whose reply has no start
    // marker followed by a line, is retried up to reintentos times, each
    // retry announced on standard output. Throws ConsultaSQLException:
    //   "TResultadoQuery.ros: error, no se recibió +inicio_<servicio>", then
    //     " (" + the network cause + ")" when the exchange failed, or
    //     " (HTTP <status>)" when the service answered an error status;
    //   "TResultadoQuery.ros: " + message lines each followed by CR LF
    LineasResultado ros(std::string_view servicio, std::string_view parametros, int reintentos);

    // Runs the SQL text and returns the filled result, or nullptr with the
    // failure's message in ultimoError. Never throws.
    std::unique_ptr<TResultadoQuery> Consultar(std::string_view sql, int reintentos = 0);

    // Field 0 of row 0 of Consultar(sql), as decoded (not trimmed); the empty
    // text when the query fails or returns no row.
    std::string ConsultarValor(std::string_view sql, int reintentos = 0);

    std::string host, puerto, script, psp;
    std::string proxy_host, proxy_puerto, proxy_user, proxy_pass;
    std::string ultimoError;            // message of the last failed Consultar
    std::string ultimoErrorTransporte;  // why the last attempt's exchange failed
                                        // (network, TLS, deadline, size, a proxy that
                                        // refused the user and password), else ""
};

// A dataset filled by one query.
class TResultadoQuery : public TDataSetGenerico {
  public:
    TResultadoQuery() = default;
    // Runs Cargar(conexion, "query", sql, reintentos); throws on any failure.
    TResultadoQuery(TDBrosxCon& conexion, std::string_view sql, int reintentos);

    // Posts "sql=" + UrlEncode(sql) through conexion.ros and fills the
    // dataset. R and F are checked against the lines received before anything
    // is set up: ErrorConversion when one is not a decimal integer,
    // ErrorIndiceLista when one is negative or the reply is too short for
    // them. Call once, on a dataset not set up yet.
    void Cargar(TDBrosxCon& conexion, std::string_view servicio, std::string_view sql,
                int reintentos);

    // The filling step of Cargar: sets the dataset up from the result lines
    // of a reply (what ros returns), with the same checks and errors.
    void Llenar(LineasResultado lineas);
};

// The result lines of one reply body for servicio, as ros returns them:
// std::nullopt when the body holds no "+inicio_<servicio>" line followed by
// another line (the attempt failed); throws ConsultaSQLException
// "TResultadoQuery.ros: " + message lines for a "+error" status.
//   LineasDeRespuesta("+inicio_query\nok\n1\n+fin_query\n", "query")  // {"1"}
// Occurrences of psp in the message are hidden.
std::optional<LineasResultado> LineasDeRespuesta(std::string cuerpo, std::string_view servicio,
                                                 std::string_view psp = {});

// The standard connection: host from the deployment setting query_host
// (Excepcion naming the setting when unset), puerto from query_port,
// script "/scripts/rosx.php", no token, no proxy.
std::unique_ptr<TDBrosxCon> CrearConexionSeries();
// The same with psp from the deployment setting psp.
std::unique_ptr<TDBrosxCon> CrearConexionSeriesConToken();

}  // namespace varn
