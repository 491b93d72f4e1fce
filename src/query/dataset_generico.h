// The generic in-memory table that holds a query result, read like a database
// cursor:
//
//   for (ds.First(); !ds.Eof(); ds.Next())
//       use(ds.Fields[0].AsString(), ds.Fields[1].AsInteger(-1));
//
// Every value is text, exactly as received; nothing is typed until a TField
// conversion is asked for. A dataset is set up once (Create), filled once by
// its creator and then only read. Field names are stored in lower case by the
// filler (the query client); types are stored as sent and never interpreted.
//
// Ownership: the dataset owns its field descriptions, its rows and every
// TField handed out by Fields[i]; a TField reference stays valid until the
// dataset is destroyed. A dataset is neither copied nor moved (its rows and
// Fields point back at it); hold it by value or in a unique_ptr.
//
// Storage: the values' bytes sit one after another in one text owned by the
// dataset, each cell being a span of it, so a result takes little more than
// the reply it came from (a row is 16 bytes, a cell 8 plus its bytes).
// Not thread-safe: a dataset is used by the thread that filled it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/fields.h"

namespace varn {

struct TDescripcionDeCampo {
    std::string nombre;  // lower case
    std::string tipo;    // as the service spelled it
};
using TDescripcionDeCampos = std::vector<TDescripcionDeCampo>;

class TDataSetGenerico;

// One row: a view of row `fila` of its dataset. Its nCampos values are all
// empty at creation.
class TDataRecord {
  public:
    TDataRecord(TDataSetGenerico& dataSet_, int32_t fila_) : dataSet(&dataSet_), fila(fila_) {}

    // Plain access to value i. Both throw ErrorIndiceLista unless
    // 0 <= i < nCampos. A view returned by GetValor stays valid until the
    // next SetValor on the same dataset.
    void SetValor(int32_t i, std::string_view valor);
    std::string_view GetValor(int32_t i) const;

    // A new holder with a copy of value i, owned by the dataset (every call
    // makes a new one). Throws ErrorIndiceLista unless 0 <= i < nCampos.
    TField& CrearField(int32_t i);

    // Every value in field order, each followed by ", ": "a, b, ".
    std::string ToString() const;

    TDataSetGenerico* dataSet;
    int32_t fila;
};

// The rows of a dataset, in order; owns them.
class TDataRecords {
  public:
    TDataRecords() = default;
    // dataSet.nRegistros rows of dataSet.nCampos empty values.
    explicit TDataRecords(TDataSetGenerico& dataSet_);

    int32_t Count() const { return static_cast<int32_t>(filas_.size()); }
    // Row i; throws ErrorIndiceLista when i is outside 0 .. Count() - 1.
    TDataRecord& operator[](int32_t i);
    const TDataRecord& operator[](int32_t i) const;

    const TDataSetGenerico* dataSet = nullptr;

  private:
    std::vector<TDataRecord> filas_;
};

// Fields[i]: the i-th value of the current row as a new TField (see
// TDataSetGenerico::Campo).
class TFieldListEmulator {
  public:
    explicit TFieldListEmulator(TDataSetGenerico& dataSet_) : dataSet(&dataSet_) {}
    TField& operator[](int32_t i) const;

    TDataSetGenerico* dataSet;
};

class TDataSetGenerico {
  public:
    // A dataset not set up yet: no rows, no fields, cursor at -1.
    TDataSetGenerico();
    // A dataset set up with Create(nRegistros, nCampos).
    TDataSetGenerico(int32_t nRegistros_, int32_t nCampos_);
    virtual ~TDataSetGenerico();
    TDataSetGenerico(const TDataSetGenerico&) = delete;
    TDataSetGenerico& operator=(const TDataSetGenerico&) = delete;

    // Set-up: nRegistros rows of nCampos empty values, nCampos empty field
    // descriptions, cursor at -1. Throws ErrorIndiceLista for a negative
    // count. Callers bound the counts (the query client checks them against
    // the reply before calling).
    void Create(int32_t nRegistros_, int32_t nCampos_);

    // Room for about `bytes` bytes of values, for a filler that knows how
    // much is coming (the text then need not grow while it is filled).
    void ReservarTextos(size_t bytes);

    // Cursor := 0.
    void First();
    // Cursor := cursor + 1, never above the row count.
    void Next();
    // Applies Next first when the cursor is below 0; then true when the
    // cursor is at or past the row count.
    bool Eof();

    // Row i; throws ErrorIndiceLista outside 0 .. nRegistros - 1.
    TDataRecord& Registro(int32_t i);
    // The row under the cursor, or nullptr when the cursor is at or past the
    // row count (or before the first row).
    TDataRecord* RegistroActual();

    // Applies Next first when the cursor is below 0; then a new holder of
    // value i of the current row, owned by that row. Throws ErrorIndiceLista
    // at end of data or when i is not a field index.
    TField& Campo(int32_t i);

    // Index of the first field whose name equals nombre, compared in lower
    // case. Throws Excepcion(" No se encuentra el campo: " + nombre).
    int32_t IndiceDeCampo(std::string_view nombre) const;

    // Value of field nombre in row fila, with every byte up to and including
    // space removed from both ends; porDefecto when that leaves nothing.
    // Throws as IndiceDeCampo and Registro do.
    std::string GetValor(int32_t fila, std::string_view nombre, std::string_view porDefecto);
    // GetValor with the empty text as default.
    std::string GetAsString(int32_t fila, std::string_view nombre);

    // Writes archivo + ".xlt": a header line of the field names and one line
    // per row, cells separated by TAB (no quoting), lines ended by CR LF; each
    // cell is GetAsString(row, name of its field). The file replaces an
    // earlier one only once complete (TArchivoAtomico). With no fields
    // Excepcion("SavaDataSet ( Datast vacío ) ") is thrown and nothing is
    // touched. A file that cannot be created or written, or a name that
    // exists and is not a regular file, throws ErrorEntradaSalida naming it.
    void SavaDataSet(const std::string& archivo);

    int32_t iRegistro = -1;
    int32_t nRegistros = 0;
    int32_t nCampos = 0;
    TDescripcionDeCampos campos;
    TDataRecords registros;
    TFieldListEmulator Fields;
    // Every holder made by Fields[i] or CrearField, kept until destruction.
    std::vector<std::unique_ptr<TField>> fieldsCreados;

  private:
    friend class TDataRecord;
    // Where a cell's bytes lie in textos_.
    struct Tramo {
        uint32_t inicio = 0, largo = 0;
    };
    Tramo& TramoDe(int32_t fila, int32_t campo);
    std::string textos_;         // the values' bytes, one after another
    std::vector<Tramo> tramos_;  // nRegistros x nCampos, row after row
};

}  // namespace varn
