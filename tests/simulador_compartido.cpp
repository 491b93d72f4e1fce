/*
 * Runs one simulator for the whole test binary and gives tests handles on its services. Query
 * helpers open a TDBrosxCon at the reported query address and flatten a result's cursor into rows
 * of text. Archive helpers post a form to the archive address, unpack the single ZIP entry and
 * read it as a daily file.
 */
#include "simulador_compartido.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn::prueba {

SimuladorEnMarcha& Sim() {
    // A function-local static starts the process on the first call and keeps it until program
    // exit, so every test shares this seed, range and credentials.
    static SimuladorEnMarcha sim({"--seed", "7", "--desde", "2024-03-01", "--hasta", "2024-03-31",
                                  "--usuario", "analista", "--clave", kClave, "--token", kToken,
                                  "--fallar-dias", "2024-03-10"});
    return sim;
}

std::unique_ptr<TDBrosxCon> Conexion(const std::string& psp) {
    return std::make_unique<TDBrosxCon>(Sim().Valor("query_host"), Sim().Valor("query_port"),
                                        "/scripts/rosx.php", psp);
}

// Every row of a result as texts.
std::vector<std::vector<std::string>> Filas(TResultadoQuery& r) {
    std::vector<std::vector<std::string>> filas;
    // Walks the result's own cursor from First, which is why the result cannot be const.
    for (r.First(); !r.Eof(); r.Next()) {
        std::vector<std::string> fila;
        for (int32_t i = 0; i < r.nCampos; ++i) fila.push_back(r.Fields[i].AsString());
        filas.push_back(std::move(fila));
    }
    return filas;
}

std::vector<std::string> Nombres(const TResultadoQuery& r) {
    std::vector<std::string> n;
    for (const auto& c : r.campos) n.push_back(c.nombre);
    return n;
}

std::vector<std::vector<std::string>> Consulta(const std::string& sql, const std::string& psp) {
    auto con = Conexion(psp);
    auto r = con->Consultar(sql);
    // A failed query reports the SQL with the error but still returns, as zero rows.
    if (!r) ADD_FAILURE() << sql << "\n-> " << con->ultimoError;
    return r ? Filas(*r) : std::vector<std::vector<std::string>>{};
}

std::pair<std::string, std::string> UnicaEntrada(const std::string& zipBytes) {
    try {
        const TZipLectura zip = TZipLectura::DeMemoria(zipBytes, "");
        // Zero or several entries give no entry, and bytes that are not a ZIP throw Excepcion;
        // both end as empty texts.
        const std::optional<TEntradaZip> e = zip.Cantidad() == 1 ? zip.Entrada(0) : std::nullopt;
        if (!e) return {"", ""};
        return {e->nombre, zip.Leer(e->nombre)};
    } catch (const Excepcion&) {
        return {"", ""};
    }
}

httplib::Result PedirArchivo(const httplib::Params& campos) {
    const std::string host = Sim().Valor("archive_host");
    // Only the port after the first colon is used, and the connection always goes to 127.0.0.1.
    httplib::Client c("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c.Post("/zeros/getvhdiario.php", campos);
}

// The year field comes from the day number, and d is the day number itself.
httplib::Params CamposArchivo(int32_t medida, int32_t dia) {
    return {{"p", "qxv"},
            {"a", std::to_string(DescomponerFechaHora(dia).anio)},
            {"m", std::to_string(medida)},
            {"d", std::to_string(dia)}};
}

std::unique_ptr<TVentanaDiaria> VentanaDe(int32_t medida, int32_t dia) {
    auto r = PedirArchivo(CamposArchivo(medida, dia));
    if (!r || r->status != 200) {
        ADD_FAILURE() << "no archive for " << medida << "/" << dia;
        return nullptr;
    }
    const auto [nombre, bytes] = UnicaEntrada(r->body);
    // Appended: GCC 12 at -O3 warns falsely about "m" + std::string.
    std::string esperado = "m";
    esperado += std::to_string(medida);
    esperado += 'd';
    esperado += std::to_string(dia);
    esperado += ".dat";
    EXPECT_EQ(nombre, esperado);
    std::istringstream flujo(bytes);
    return TVentanaDiaria::CreateFromStream(flujo, nombre);
}

}  // namespace varn::prueba
