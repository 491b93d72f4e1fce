/*
 * Builds the simulator's database as two SQLite in-memory schemas, "main" and the attached
 * "public", from a catalogue and a daily index, and returns each schema serialized to bytes. Base
 * owns the connection. Insercion owns one prepared statement, which it fills column by column with
 * chained calls and runs once per row. ConstruirBase attaches "public", creates the tables, and
 * fills them in one transaction before serializing. Any SQLite failure is thrown as
 * std::runtime_error.
 */
#include "base_datos.h"

#include <sqlite3.h>

#include <stdexcept>

namespace varn::sim {
namespace {

// Tables are named with their schema, so "public" must already be attached when this runs.
constexpr const char* kEsquema = R"(
CREATE TABLE main.tiposdecentrales (nid int4 PRIMARY KEY, descripcion varchar);
CREATE TABLE main.centrales (nid int4 PRIMARY KEY, centralgeneradora varchar, tipo int4,
    latitud float8, longitud float8, sistema int4, activo int4, potencia_instalada float8);
CREATE TABLE main.tiposmedidasscada (nid int4 PRIMARY KEY, descripcion varchar, unidades varchar);
CREATE TABLE main.codigosmedidasscada (nid int4 PRIMARY KEY, central int4, tipomedida int4,
    codigo varchar, estado int4);
CREATE TABLE main.tsdb_diarios (medida int4, dia int4, dt_ultima_actualizacion timestamp,
    dt_ultimo_dump timestamp, PRIMARY KEY (medida, dia));
CREATE TABLE public.barra_alta (id int4 PRIMARY KEY, tension float8, descripcion varchar,
    estacion int4);
CREATE TABLE public.linea_alta (barra_a int4, barra_b int4, medida_scada int4);
)";

class Base {
  public:
    Base() {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error("sqlite: cannot open a memory database");
        }
    }
    ~Base() { sqlite3_close(db_); }
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    void Ejecutar(const char* sql) {
        char* error = nullptr;
        // sqlite3_exec runs every statement in the text, which kEsquema needs. Its message is
        // copied before being freed with sqlite3_free.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string m = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + m);
        }
    }

    // One prepared INSERT, reused for every row.
    class Insercion {
      public:
        // Holds the connection as a raw pointer, so it must not outlive its Base. A failed prepare
        // throws from the constructor.
        Insercion(sqlite3* db, const char* sql) : db_(db) {
            if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) Fallar();
        }
        ~Insercion() { sqlite3_finalize(st_); }
        Insercion(const Insercion&) = delete;
        Insercion& operator=(const Insercion&) = delete;

        Insercion& Entero(int i, int64_t v) {
            // Parameter indexes start at 1. Returning *this allows chaining the bindings of one
            // row.
            sqlite3_bind_int64(st_, i, v);
            return *this;
        }
        Insercion& Real(int i, double v) {
            sqlite3_bind_double(st_, i, v);
            return *this;
        }
        Insercion& Texto(int i, const std::string& v) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so temporary strings such as those from
            // SegundosATexto may die before Fila() runs.
            sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            return *this;
        }
        void Fila() {
            if (sqlite3_step(st_) != SQLITE_DONE) Fallar();
            // Reset and cleared bindings let the statement take the next row; a parameter not
            // bound again would be NULL.
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }

      private:
        [[noreturn]] void Fallar() {
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
        }
        sqlite3* db_;
        sqlite3_stmt* st_ = nullptr;
    };

    // Insercion can be neither copied nor moved; returning the prvalue works only through C++17's
    // guaranteed copy elision.
    Insercion Preparar(const char* sql) { return Insercion(db_, sql); }

    std::string Imagen(const char* esquema) {
        sqlite3_int64 tam = 0;
        // With flags 0, SQLite returns its own copy of the schema's pages, which must be released
        // with sqlite3_free after copying into the string. A null pointer means failure.
        unsigned char* p = sqlite3_serialize(db_, esquema, &tam, 0);
        if (!p) throw std::runtime_error(std::string("sqlite: cannot serialize ") + esquema);
        std::string bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(tam));
        sqlite3_free(p);
        return bytes;
    }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace

ImagenesBase ConstruirBase(const Catalogo& c, const IndiceDiarios& indice) {
    Base b;
    // Must come before kEsquema, whose public.* tables need the attached schema.
    b.Ejecutar("ATTACH DATABASE ':memory:' AS public");
    b.Ejecutar(kEsquema);
    // One transaction for all inserts. Each block ends its Insercion, finalizing its statement
    // once its table is filled.
    b.Ejecutar("BEGIN");
    {
        auto ins = b.Preparar("INSERT INTO tiposdecentrales VALUES (?, ?)");
        for (const TipoCentral& t : c.tiposCentral)
            ins.Entero(1, t.nid).Texto(2, t.descripcion).Fila();
    }
    {
        auto ins = b.Preparar("INSERT INTO centrales VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const Central& p : c.centrales) {
            ins.Entero(1, p.nid).Texto(2, p.nombre).Entero(3, p.tipo).Real(4, p.latitud);
            ins.Real(5, p.longitud).Entero(6, p.sistema).Entero(7, p.activo).Real(8, p.potencia);
            ins.Fila();
        }
    }
    {
        auto ins = b.Preparar("INSERT INTO tiposmedidasscada VALUES (?, ?, ?)");
        for (const TipoMedida& t : c.tiposMedida) {
            ins.Entero(1, t.nid).Texto(2, t.descripcion).Texto(3, t.unidades).Fila();
        }
    }
    {
        auto ins = b.Preparar("INSERT INTO codigosmedidasscada VALUES (?, ?, ?, ?, ?)");
        for (const Medida& m : c.medidas) {
            if (m.central < 0) continue;  // line measures are listed with the lines only
            ins.Entero(1, m.nid).Entero(2, m.central).Entero(3, m.tipoMedida).Texto(4, m.codigo);
            ins.Entero(5, m.estado).Fila();
        }
    }
    {
        auto ins = b.Preparar("INSERT INTO tsdb_diarios VALUES (?, ?, ?, ?)");
        for (const auto& [medida, dias] : indice.Entradas()) {
            for (const EntradaIndice& e : dias) {
                // The update and dump times are stored as text made by SegundosATexto, in two
                // columns declared as timestamp.
                ins.Entero(1, medida).Entero(2, e.dia).Texto(3, SegundosATexto(e.actualizacion));
                ins.Texto(4, SegundosATexto(e.volcado)).Fila();
            }
        }
    }
    {
        auto ins = b.Preparar("INSERT INTO public.barra_alta VALUES (?, ?, ?, ?)");
        for (const Barra& x : c.barras) {
            ins.Entero(1, x.id)
                .Real(2, x.tension)
                .Texto(3, x.descripcion)
                .Entero(4, x.estacion)
                .Fila();
        }
    }
    {
        auto ins = b.Preparar("INSERT INTO public.linea_alta VALUES (?, ?, ?)");
        for (const Linea& l : c.lineas) {
            ins.Entero(1, l.barraA).Entero(2, l.barraB).Entero(3, l.medidaScada).Fila();
        }
    }
    b.Ejecutar("COMMIT");
    // Serialized after COMMIT so both images hold every row; the order is main, then public.
    return {b.Imagen("main"), b.Imagen("public")};
}

}  // namespace varn::sim
