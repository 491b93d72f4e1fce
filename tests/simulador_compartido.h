// The simulator that the simulator's own end-to-end tests share, and the
// ways they talk to it. One process per test binary, started on first use:
// a month of data (March 2024), seed 7, user "analista" with kClave, token
// kToken, and a failing day (kDiaQueFalla) whose archive is not a ZIP. The
// tests are split by service: simulador_consultas_test.cpp and
// simulador_catalogo_test.cpp (the query service), simulador_archivo_test.cpp
// (the archive service, with the store synchronising from it),
// simulador_login_test.cpp (the login service) and simulador_test.cpp (the
// process: addresses, command line, stop).
//
//   const auto filas = Consulta("SELECT nid FROM centrales WHERE activo = 0");
//   auto v = VentanaDe(Sim().Demo("potencia"), kDesde);
//
// Failures are reported to the running test (ADD_FAILURE) and give empty
// results; use them from the test's own thread.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comun/simulador.h"
#include "query/urosx.h"
#include "scada_store/ventana_diaria.h"
#include "support/fechas.h"

namespace varn::prueba {

inline const int32_t kDesde = DiaDeFecha(2024, 3, 1);
inline const int32_t kHasta = DiaDeFecha(2024, 3, 31);
inline const int32_t kDiaQueFalla = DiaDeFecha(2024, 3, 10);
inline constexpr const char* kToken = "tok-prueba_7";
inline constexpr const char* kClave = "cl@ve &=+#% x";

// The shared simulator.
SimuladorEnMarcha& Sim();

// A query client on its query service, sending psp as the token.
std::unique_ptr<TDBrosxCon> Conexion(const std::string& psp = "");

// Every row of a result as texts, and the field names.
std::vector<std::vector<std::string>> Filas(TResultadoQuery& r);
std::vector<std::string> Nombres(const TResultadoQuery& r);

// The rows of a query on a new connection; a failed query fails the test.
std::vector<std::vector<std::string>> Consulta(const std::string& sql, const std::string& psp = "");

// The only entry of a ZIP held in memory: its name and bytes; empty texts
// when the bytes are not a ZIP of exactly one entry.
std::pair<std::string, std::string> UnicaEntrada(const std::string& zipBytes);

// A form posted to the archive service, and the form of a measure's day
// with the right code and year.
httplib::Result PedirArchivo(const httplib::Params& campos);
httplib::Params CamposArchivo(int32_t medida, int32_t dia);

// A measure's day as the archive service serves it, read as a daily file;
// nullptr (and a failed test) when it serves none.
std::unique_ptr<TVentanaDiaria> VentanaDe(int32_t medida, int32_t dia);

}  // namespace varn::prueba
