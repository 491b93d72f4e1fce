/*
 * Builds the catalogue's SQL texts, runs each over the query connection through Consultar, and
 * turns the rows into list texts or single values. Every query path goes through Consultar, so a
 * missing result always becomes an Excepcion named after the operation. Rows are read from First
 * until Eof, by fixed column positions that match the SELECT lists of the Sql functions.
 */
#include "catalogue/controlador_catalogo.h"

#include "scada_store/sincronizacion.h"
#include "support/errores.h"

namespace varn {
namespace {

// Gives plain decimal text with a minus sign for negatives, so -12 becomes "-12" in the WHERE
// clause.
std::string Entero(int32_t n) { return std::to_string(n); }

}  // namespace

TukestroController::TukestroController(std::unique_ptr<TDBrosxCon> con)
    : esDuenoConexion(true), propia_(std::move(con)), conexion_(propia_.get()) {}

TukestroController::TukestroController(TDBrosxCon& con) : esDuenoConexion(false), conexion_(&con) {}

void TukestroController::FijarProxy(const std::string& host, const std::string& puerto,
                                    const std::string& usuario, const std::string& clave) {
    conexion_->proxy_host = host;
    conexion_->proxy_puerto = puerto;
    conexion_->proxy_user = usuario;
    conexion_->proxy_pass = clave;
}

std::string TukestroController::SqlCentrales(int32_t sistema) {
    std::string sql = "SELECT nid, centralgeneradora FROM centrales WHERE ";
    // Only a negative sistema drops the filter: 0 and above add "sistema = n AND", so
    // ListaCentrales(0) asks for system 0.
    if (sistema >= 0) sql += " sistema = " + Entero(sistema) + " AND ";
    sql += " activo > 0 ORDER BY centralgeneradora ASC";
    return sql;
}

std::string TukestroController::SqlTiposMedida(int32_t central) {
    // The runs of blanks, the missing blank before ORDER and the trailing
    // blank are part of the text the service has always received.
    return "SELECT   tms.nid, TRIM(tms.descripcion), TRIM(tms.unidades), TRIM(cms.codigo) "
           "FROM     tiposmedidasscada AS tms "
           "JOIN     codigosmedidasscada AS cms ON tms.nid = cms.tipomedida "
           "WHERE    cms.central = " +
           Entero(central) + " " + "AND      TRIM(cms.codigo) <> 'X'" + "ORDER BY tms.nid ASC ";
}

std::string TukestroController::SqlNidMedida(int32_t central, int32_t tipoMedida) {
    return "SELECT nid FROM codigosmedidasscada WHERE tipomedida = " + Entero(tipoMedida) +
           " AND central = " + Entero(central);
}

std::string TukestroController::SqlUnidades(int32_t tipoMedida) {
    return "SELECT unidades FROM tiposmedidasscada WHERE nid = " + Entero(tipoMedida);
}

std::unique_ptr<TResultadoQuery> TukestroController::Consultar(const char* operacion,
                                                               const std::string& sql) {
    auto r = conexion_->Consultar(sql);
    // A null result is how the connection reports a failure, and its ultimoError is appended as it
    // stands.
    if (!r) {
        throw Excepcion(std::string(operacion) +
                        ": no se pudo consultar el catálogo: " + conexion_->ultimoError);
    }
    return r;
}

std::vector<std::string> TukestroController::ListaCentrales(int32_t sistema) {
    auto r = Consultar("ListaCentrales", SqlCentrales(sistema));
    std::vector<std::string> lista;
    for (r->First(); !r->Eof(); r->Next()) {
        // Fields[0] is nid and Fields[1] the name, as in SqlCentrales; a name keeps its blanks,
        // giving for example "3:  Bahía ".
        lista.push_back(r->Fields[0].AsString() + ": " + r->Fields[1].AsString());
    }
    return lista;
}

std::vector<std::string> TukestroController::ListaTiposMedida(int32_t central) {
    auto r = Consultar("ListaTiposMedida", SqlTiposMedida(central));
    std::vector<std::string> lista;
    for (r->First(); !r->Eof(); r->Next()) {
        // Columns 0 to 2 are nid, description and units; the fourth, the measure code, only
        // filters rows and never shows.
        lista.push_back(r->Fields[0].AsString() + ": " + r->Fields[1].AsString() + " (" +
                        r->Fields[2].AsString() + ")");
    }
    return lista;
}

int32_t TukestroController::NidMedida(int32_t central, int32_t tipoMedida) {
    auto r = Consultar("NidMedida", SqlNidMedida(central, tipoMedida));
    // Only the first row counts: with rows 1204 and 1299 the result is 1204.
    r->First();
    if (r->Eof()) return -1;
    return r->Fields[0].AsInteger(0);
}

std::string TukestroController::Unidades(int32_t tipoMedida) {
    auto r = Consultar("Unidades", SqlUnidades(tipoMedida));
    r->First();
    if (r->Eof()) return {};
    return r->Fields[0].AsString();
}

bool TukestroController::Sincronizar(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta) {
    return SincronizarDiarios(*conexion_, nid_Medida, kDiaDesde, kDiaHasta);
}

}  // namespace varn
