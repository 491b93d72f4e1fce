/*
 * Wraps a loopback HTTP server whose one handler stores the request's sql parameter and answers
 * with the body set by Responder. A mutex is shared between that handler, which runs on the server
 * thread, and the test thread's Responder and Sql.
 */
#include "comun/servicio_catalogo.h"

#include "comun/respuesta_consulta.h"

namespace varn::prueba {

ServicioCatalogo::ServicioCatalogo() {
    // Routes must be registered before Iniciar starts serving.
    s_.servidor().Post("/scripts/rosx.php",
                       [this](const httplib::Request& q, httplib::Response& r) {
                           std::lock_guard<std::mutex> l(m_);
                           sql_ = q.get_param_value("sql");
                           // Until Responder is called, respuesta_ is empty and every reply has an
                           // empty body.
                           r.set_content(respuesta_, "text/plain");
                       });
    s_.Iniciar();
}

void ServicioCatalogo::Responder(std::string respuesta) {
    std::lock_guard<std::mutex> l(m_);
    respuesta_ = std::move(respuesta);
}

std::string ServicioCatalogo::Sql() {
    std::lock_guard<std::mutex> l(m_);
    return sql_;
}

// The connection targets this server's port and the same path as the route above.
std::unique_ptr<TDBrosxCon> ServicioCatalogo::Conexion() const {
    return std::make_unique<TDBrosxCon>("127.0.0.1", std::to_string(s_.puerto()),
                                        "/scripts/rosx.php", "");
}

std::string Respuesta(int campos, const std::vector<std::vector<std::string>>& filas) {
    std::vector<CampoConsulta> c;
    // For campos = 3 the fields are named c0, c1 and c2; a value of 0 or less gives no fields.
    for (int i = 0; i < campos; ++i) {
        // Appended: GCC 12 at -O3 warns falsely about "c" + std::string.
        std::string nombre = "c";
        nombre += std::to_string(i);
        c.push_back({"text", std::move(nombre)});
    }
    return RespuestaConsulta(c, filas);
}

}  // namespace varn::prueba
