/*
 * Runs one read-only SQL statement per call against an in-memory SQLite connection holding the two
 * catalogue images. The constructor opens the connection read-only, attaches "public" and
 * deserializes a copy of each image. It then tightens settings and limits, registers NOW(), and
 * installs a progress handler and an authorizer that read the members limite_ and permisos_.
 * Ejecutar resets those members under mutex_ before preparing, so calls are serialized and the
 * callbacks see only the current request. Preparation runs the authorizer, which records what it
 * refused so the error names the cause. Stepping is capped by kMaxFilas, kMaxBytes and
 * kMaxSegundos, and values come back as text with column names and type names.
 */
#include "consultor_sql.h"

#include <openssl/crypto.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "indice_diarios.h"

namespace varn::sim {
namespace {

using Reloj = std::chrono::steady_clock;

// Builds the name shown after "no se admite:". Codes in SQLite's contiguous create and drop range
// share the label "CREATE/DROP".
const char* NombreAccion(int accion) {
    switch (accion) {
        case SQLITE_INSERT:
            return "INSERT";
        case SQLITE_UPDATE:
            return "UPDATE";
        case SQLITE_DELETE:
            return "DELETE";
        case SQLITE_ATTACH:
            return "ATTACH";
        case SQLITE_DETACH:
            return "DETACH";
        case SQLITE_PRAGMA:
            return "PRAGMA";
        case SQLITE_TRANSACTION:
            return "BEGIN/COMMIT";
        case SQLITE_SAVEPOINT:
            return "SAVEPOINT";
        case SQLITE_ALTER_TABLE:
            return "ALTER TABLE";
        case SQLITE_REINDEX:
            return "REINDEX";
        case SQLITE_ANALYZE:
            return "ANALYZE";
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            return "una tabla virtual";
        default:
            break;
    }
    if (accion >= SQLITE_CREATE_INDEX && accion <= SQLITE_DROP_VIEW) return "CREATE/DROP";
    return "esa operación";
}

// Allows what a plain read needs; refuses the rest. Tables of the public
// schema are readable only with the token.
int Autorizar(void* datos, int accion, const char* arg1, const char*, const char* base,
              const char*) {
    // datos is the permisos_ member registered with sqlite3_set_authorizer, reset by Ejecutar for
    // each call.
    auto& p = *static_cast<ConsultorSql::Permisos*>(datos);
    switch (accion) {
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            // Only reads of tables in the attached "public" schema need the token. The flag lets
            // Ejecutar report that cause instead of a generic refusal.
            if (base && sqlite3_stricmp(base, "public") == 0 && !p.conToken) {
                p.publicoDenegado = true;
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default: {
            // DROP and CREATE also edit the schema table; name what the user asked for.
            const bool tablaInterna = arg1 && sqlite3_strnicmp(arg1, "sqlite_", 7) == 0;
            // Only the first refusal that names a user object is kept. Later refusals of the same
            // statement leave the message unchanged.
            if (p.denegado.empty() && !tablaInterna) p.denegado = NombreAccion(accion);
            return SQLITE_DENY;
        }
    }
}

// NOW() returns local time as text in the same format SegundosATexto produces. SQLITE_TRANSIENT
// makes SQLite copy the text before t is destroyed.
void Ahora(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string t = SegundosATexto(AhoraLocal());
    sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// Interrupts a statement that runs past its time limit.
int Progreso(void* datos) { return Reloj::now() > *static_cast<Reloj::time_point*>(datos) ? 1 : 0; }

// Type name for a result column: the declared type when the column is a
// table column (int4, varchar, float8, timestamp), else one taken from the
// value's storage class in the first row.
std::string TipoColumna(sqlite3_stmt* st, int i, int claseFila1) {
    // Declared types lose any size and are lower-cased, so "VARCHAR(40)" becomes "varchar".
    // Computed columns have no declared type and fall to the storage class.
    if (const char* d = sqlite3_column_decltype(st, i)) {
        std::string t(d);
        if (const size_t p = t.find('('); p != std::string::npos) t.resize(p);
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!t.empty()) return t;
    }
    // If the first row held NULL, or there were no rows, the type is "text".
    switch (claseFila1) {
        case SQLITE_INTEGER:
            return "int8";
        case SQLITE_FLOAT:
            return "float8";
        case SQLITE_BLOB:
            return "bytea";
        default:
            return "text";
    }
}

// Every value is returned as text. NULL becomes an empty string, so NULL and '' look the same to
// the caller.
void AgregarValor(sqlite3_stmt* st, int i, std::vector<std::string>& valores) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            valores.emplace_back();
            return;
        case SQLITE_INTEGER: {
            // 24 bytes holds any int64, which needs at most 20 characters.
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_int64(st, i));
            valores.emplace_back(buf, r.ptr);
            return;
        }
        case SQLITE_FLOAT: {
            char buf[32];
            // to_chars without a format gives the shortest text that reads back to the same
            // double.
            const auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, i));
            valores.emplace_back(buf, r.ptr);
            return;
        }
        default: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
            const int n = sqlite3_column_bytes(st, i);
            valores.emplace_back(p ? p : "", p ? static_cast<size_t>(n) : 0);
            return;
        }
    }
}

// Splits an error into one message per line and drops empty lines. For example, "a\r\nb" gives "a"
// and "b". A message with no text at all becomes "error".
ResultadoSql Falla(std::string mensaje) {
    ResultadoSql r;
    size_t desde = 0;
    while (desde <= mensaje.size()) {
        size_t fin = mensaje.find_first_of("\r\n", desde);
        if (fin == std::string::npos) fin = mensaje.size();
        if (fin > desde) r.mensajes.push_back(mensaje.substr(desde, fin - desde));
        desde = fin + 1;
    }
    if (r.mensajes.empty()) r.mensajes.push_back("error");
    return r;
}

// Finalizes on every return path; finalizing a null statement does nothing.
struct Sentencia {
    sqlite3_stmt* st = nullptr;
    ~Sentencia() { sqlite3_finalize(st); }
};

}  // namespace

ConsultorSql::ConsultorSql(const ImagenesBase& imagenes, std::string token)
    : token_(std::move(token)) {
    // Closes any half-built connection before throwing, because the destructor does not run when a
    // constructor throws.
    auto fallar = [&](const std::string& que) {
        const std::string m = db_ ? sqlite3_errmsg(db_) : "?";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("sqlite: " + que + ": " + m);
    };
    // The connection itself is read-only, and so are both images loaded into it.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        fallar("open");
    }
    // The "public" schema must exist before sqlite3_deserialize can load an image into it.
    if (sqlite3_exec(db_, "ATTACH DATABASE ':memory:' AS public", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        fallar("attach");
    }
    const std::pair<const char*, const std::string*> imagenesPorEsquema[] = {
        {"main", &imagenes.principal}, {"public", &imagenes.publica}};
    for (const auto& [esquema, bytes] : imagenesPorEsquema) {
        const auto tam = static_cast<sqlite3_int64>(bytes->size());
        // SQLite frees FREEONCLOSE buffers itself, so the image is copied into memory from
        // sqlite3_malloc64 rather than lent from the std::string.
        auto* copia =
            static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(tam)));
        if (!copia) fallar("memory");
        std::memcpy(copia, bytes->data(), bytes->size());
        // FREEONCLOSE hands the copy to SQLite, also when the call fails.
        if (sqlite3_deserialize(db_, esquema, copia, tam, tam,
                                SQLITE_DESERIALIZE_READONLY | SQLITE_DESERIALIZE_FREEONCLOSE) !=
            SQLITE_OK) {
            fallar(std::string("load ") + esquema);
        }
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // SQL text and any single value are capped at 1 MiB.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
    // Only the one attachment made above fits, so any later ATTACH fails even apart from the
    // authorizer.
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 1);
    if (sqlite3_create_function_v2(db_, "NOW", 0, SQLITE_UTF8, nullptr, Ahora, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        fallar("NOW()");
    }
    // Progreso is checked every 10000 virtual-machine steps. A statement overrunning limite_
    // returns SQLITE_INTERRUPT.
    sqlite3_progress_handler(db_, 10000, Progreso, &limite_);
    sqlite3_set_authorizer(db_, Autorizar, &permisos_);
}

ConsultorSql::~ConsultorSql() { sqlite3_close(db_); }

ResultadoSql ConsultorSql::Ejecutar(const std::string& sql, const std::string& psp) {
    std::lock_guard<std::mutex> cerrojo(mutex_);
    permisos_ = {};
    // The comparison takes the same time wherever the strings differ. With an empty token_, no
    // request ever gets the public schema.
    permisos_.conToken = !token_.empty() && psp.size() == token_.size() &&
                         CRYPTO_memcmp(psp.data(), token_.data(), token_.size()) == 0;
    limite_ = Reloj::now() + std::chrono::seconds(kMaxSegundos);

    Sentencia s;
    const char* resto = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.st, &resto);
    if (rc != SQLITE_OK) {
        // The most specific cause is reported first: public access, then a named refused action,
        // then SQLite's own authorization error, then any other prepare error.
        if (permisos_.publicoDenegado) {
            return Falla(
                "acceso denegado al esquema public: la consulta requiere el pasaporte (psp)");
        }
        if (!permisos_.denegado.empty()) {
            return Falla("solo se admiten consultas de lectura; no se admite: " +
                         permisos_.denegado);
        }
        const std::string mensaje = sqlite3_errmsg(db_);
        if (sqlite3_errcode(db_) == SQLITE_AUTH || mensaje == "not authorized") {
            return Falla("solo se admiten consultas de lectura");
        }
        return Falla(mensaje);
    }
    // SQL that is empty or holds only comments prepares successfully but yields no statement.
    if (!s.st) return Falla("consulta vacía");
    // Whatever follows the first statement may only be blanks, comments or ';'.
    const char* fin = sql.data() + sql.size();
    // Each remaining piece is prepared only to detect a second statement, and it is never run. The
    // loop stops when preparation makes no further progress.
    while (resto && resto < fin) {
        Sentencia otra;
        const char* siguiente = nullptr;
        const int rc2 =
            sqlite3_prepare_v2(db_, resto, static_cast<int>(fin - resto), &otra.st, &siguiente);
        if (rc2 != SQLITE_OK || otra.st) return Falla("solo se admite una sentencia por consulta");
        if (!siguiente || siguiente <= resto) break;
        resto = siguiente;
    }
    // This check rejects, after preparation, any statement that SQLite itself does not report as
    // read-only.
    if (!sqlite3_stmt_readonly(s.st)) return Falla("solo se admiten consultas de lectura");

    const int campos = sqlite3_column_count(s.st);
    ResultadoSql r;
    r.ok = true;
    for (int i = 0; i < campos; ++i) r.nombres.emplace_back(sqlite3_column_name(s.st, i));
    std::vector<int> clases(static_cast<size_t>(campos), SQLITE_NULL);
    size_t bytes = 0;
    for (;;) {
        const int paso = sqlite3_step(s.st);
        if (paso == SQLITE_DONE) break;
        if (paso != SQLITE_ROW) {
            if (paso == SQLITE_INTERRUPT) {
                return Falla("consulta interrumpida: excede " + std::to_string(kMaxSegundos) +
                             " s");
            }
            return Falla(sqlite3_errmsg(db_));
        }
        // This check comes before storing the row, so exactly kMaxFilas rows are allowed and the
        // next row fails the whole query.
        if (r.filas == kMaxFilas) {
            return Falla("la consulta devuelve más de " + std::to_string(kMaxFilas) + " filas");
        }
        for (int i = 0; i < campos; ++i) {
            if (r.filas == 0) clases[static_cast<size_t>(i)] = sqlite3_column_type(s.st, i);
            AgregarValor(s.st, i, r.valores);
            bytes += r.valores.back().size();
        }
        // Only value bytes count toward kMaxBytes, not names or types. The check runs after each
        // whole row.
        if (bytes > kMaxBytes) return Falla("la respuesta de la consulta es demasiado grande");
        ++r.filas;
    }
    // Types are derived only after stepping, because the fallback needs the first row's storage
    // classes.
    for (int i = 0; i < campos; ++i)
        r.tipos.push_back(TipoColumna(s.st, i, clases[static_cast<size_t>(i)]));
    return r;
}

}  // namespace varn::sim
