/*
 * Downloads three fixed code lists over two connections and saves each result under a prefix.
 * Every query runs before any save. A failed query keeps its message in Lista until its file is
 * due, and then Guardar throws it.
 */
#include "codigos.h"

#include <iostream>
#include <memory>

#include "support/errores.h"

namespace varn {
namespace {

struct Lista {
    std::unique_ptr<TResultadoQuery> resultado;
    std::string error;  // the failed query's own message
};

Lista Consultar(TDBrosxCon& conexion, const char* sql) {
    Lista l;
    l.resultado = conexion.Consultar(sql);
    // The error is read at once because primera runs two queries, and the next one would overwrite
    // ultimoError.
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
