#include "codigos.h"

#include <iostream>
#include <memory>

#include "support/errores.h"

namespace varn {
namespace {

// The texts are sent exactly as written here, double blanks included.
constexpr const char* kSqlDemandas =
    "SELECT centrales.centralgeneradora as nombre, (codigosmedidasscada.nid) as nid_SCADA,  "
    "codigosmedidasscada.codigo as codigo, latitud as lat, longitud as lon FROM "
    "codigosmedidasscada INNER JOIN centrales ON centrales.nid = codigosmedidasscada.central "
    "JOIN tiposdecentrales on centrales.tipo = tiposdecentrales.nid WHERE centrales.tipo IN (9) "
    "AND codigosmedidasscada.tipomedida IN (1, 17) AND codigosmedidasscada.estado > 0 ORDER BY "
    "tipo";

constexpr const char* kSqlLineas =
    "SELECT b_a.tension AS tension_a, b_b.tension AS tension_b, b_a.descripcion as estacion_a, "
    "b_b.descripcion as estacion_b, medida_scada as nid_SCADA FROM public.linea_alta JOIN "
    "public.barra_alta AS b_a ON linea_alta.barra_a=b_a.id JOIN public.barra_alta AS b_b ON "
    "linea_alta.barra_b=b_b.id WHERE b_a.tension>=150 AND b_b.tension>=150 AND b_a.estacion>0 "
    "AND b_b.estacion>0 AND b_a.estacion<>b_b.estacion;";

constexpr const char* kSqlCentrales =
    "SELECT centrales.centralgeneradora as nombre, (codigosmedidasscada.nid) as nid_SCADA,  "
    "codigosmedidasscada.codigo as codigo, latitud as lat, longitud as lon FROM "
    "codigosmedidasscada INNER JOIN centrales ON centrales.nid = codigosmedidasscada.central "
    "JOIN tiposdecentrales on centrales.tipo = tiposdecentrales.nid WHERE centrales.tipo IN "
    "(0,1,2,3,4, 6) AND codigosmedidasscada.tipomedida IN (1, 17) AND "
    "codigosmedidasscada.estado > 0 ORDER BY tipo";

struct Lista {
    std::unique_ptr<TResultadoQuery> resultado;
    std::string error;  // the failed query's own message
};

Lista Consultar(TDBrosxCon& conexion, const char* sql) {
    Lista l;
    l.resultado = conexion.Consultar(sql);
    if (!l.resultado) l.error = conexion.ultimoError;
    return l;
}

void Guardar(Lista& lista, const std::string& archivo) {
    if (!lista.resultado) throw Excepcion(lista.error);
    lista.resultado->SavaDataSet(archivo);
}

}  // namespace

void BajarCodigos(TDBrosxCon& primera, TDBrosxCon& segunda, const std::string& prefijo) {
    Lista demandas = Consultar(primera, kSqlDemandas);
    Lista lineas = Consultar(segunda, kSqlLineas);
    Lista centrales = Consultar(primera, kSqlCentrales);
    Guardar(demandas, prefijo + "demandas");
    Guardar(lineas, prefijo + "lineas");
    Guardar(centrales, prefijo + "centrales");
}

void EscribirLinea(std::string_view texto) { std::cout << texto << std::endl; }

}  // namespace varn
