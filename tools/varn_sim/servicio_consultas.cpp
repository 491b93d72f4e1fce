/*
 * Answers the query endpoint in the line format the query client reads. The handler checks xo and
 * sql, runs the SQL through the shared ConsultorSql, and frames the result or the error with
 * FormatearRespuesta. Every reply keeps the default 200 status.
 */
#include "servicio_consultas.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "query/codificacion_url.h"
#include "query/urosx.h"

namespace varn::sim {
namespace {

void AgregarLinea(std::string& s, std::string_view texto) {
    s.append(texto);
    s.push_back('\n');
}

}  // namespace

// Two rows of one column give: preamble, +inicio_query, +ok, 2, 1, a type, a name, two values,
// +fin_query. Only the values are encoded.
std::string FormatearRespuesta(const ResultadoSql& r, const std::string& servicio) {
    std::string s;
    AgregarLinea(s, "<!-- varn_sim rosx -->");
    AgregarLinea(s, "+inicio_" + servicio);
    if (!r.ok) {
        AgregarLinea(s, "+error");
        for (const std::string& m : r.mensajes) AgregarLinea(s, m);
    } else {
        AgregarLinea(s, "+ok");
        AgregarLinea(s, std::to_string(r.filas));
        AgregarLinea(s, std::to_string(r.nombres.size()));
        for (const std::string& t : r.tipos) AgregarLinea(s, t);
        for (const std::string& n : r.nombres) AgregarLinea(s, n);
        for (const std::string& v : r.valores) AgregarLinea(s, UrlEncode(v));
    }
    AgregarLinea(s, "+fin_" + servicio);
    return s;
}

void RegistrarServicioConsultas(httplib::Server& servidor, ConsultorSql& consultor,
                                int latenciaMs) {
    servidor.Post("/scripts/rosx.php", [&consultor, latenciaMs](const httplib::Request& req,
                                                                httplib::Response& res) {
        if (latenciaMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latenciaMs));
        const std::string xo = req.get_param_value("xo");
        ResultadoSql r;
        std::string servicio = "query";
        // A missing or other xo is an error. Its name replaces "query" in the markers only if it
        // is 1 to 32 letters or digits, so "ping" gives +inicio_ping and "a b" gives
        // +inicio_query.
        if (xo != "query") {
            // Echo the service name in the markers only when it is a plain word.
            bool palabra = !xo.empty() && xo.size() <= 32;
            for (const char c : xo)
                palabra = palabra && std::isalnum(static_cast<unsigned char>(c));
            if (palabra) servicio = xo;
            r.mensajes = {"servicio desconocido (xo): solo se atiende \"query\""};
        } else if (!req.has_param("sql")) {
            r.mensajes = {"falta el campo sql"};
        } else {
            // A missing psp reaches Ejecutar as an empty string.
            r = consultor.Ejecutar(req.get_param_value("sql"), req.get_param_value("psp"));
        }
        res.set_content(FormatearRespuesta(r, servicio), "text/plain; charset=UTF-8");
    });
}

}  // namespace varn::sim
