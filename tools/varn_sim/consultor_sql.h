// Read-only SQL over the simulator's catalogue database.
//
// The two images of base_datos.h are loaded into one SQLite connection as
// read-only databases (main and public). Every request is one SELECT: the
// statement is prepared under an authorizer that allows only reads (SELECT,
// column reads, functions, recursive CTEs) and refuses everything else
// (INSERT, UPDATE, DELETE, CREATE, DROP, ATTACH, PRAGMA, transactions, ...);
// text after the first statement is refused; a statement that still would
// write is refused. Reading a table of the "public" schema needs the token.
// Results are capped (rows, bytes and running time) so a runaway query fails
// instead of exhausting the process. NOW() returns the local date-time as
// "yyyy-mm-dd hh:nn:ss".
//
// Thread-safe: requests are served one at a time under a mutex.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base_datos.h"

namespace varn::sim {

struct ResultadoSql {
    bool ok = false;
    std::vector<std::string> mensajes;  // failure: message lines
    std::vector<std::string> tipos, nombres;
    std::vector<std::string> valores;  // row after row, field after field (raw text)
    size_t filas = 0;
};

class ConsultorSql {
  public:
    static constexpr size_t kMaxFilas = 200000;
    static constexpr size_t kMaxBytes = 64u << 20;
    static constexpr int kMaxSegundos = 10;

    // Throws std::runtime_error when the images cannot be loaded.
    ConsultorSql(const ImagenesBase& imagenes, std::string token);
    ~ConsultorSql();
    ConsultorSql(const ConsultorSql&) = delete;
    ConsultorSql& operator=(const ConsultorSql&) = delete;

    // Runs one SELECT. psp is the token the request carried (may be empty).
    // Never throws for a bad statement: the failure comes back in mensajes.
    ResultadoSql Ejecutar(const std::string& sql, const std::string& psp);

    // The authorizer's state for the statement being prepared (internal).
    struct Permisos {
        bool conToken = false;
        bool publicoDenegado = false;
        std::string denegado;  // what was refused, for the message
    };

  private:
    sqlite3* db_ = nullptr;
    std::string token_;
    std::mutex mutex_;
    Permisos permisos_;
    std::chrono::steady_clock::time_point limite_;
};

}  // namespace varn::sim
