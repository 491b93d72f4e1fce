/*
 * Implements the result table. Every cell value lives in the one byte string textos_, and each
 * cell is a Tramo (offset, length) in a row-major vector of nRegistros × nCampos. Rows hold only a
 * back pointer and a row number, and reach their cells through TramoDe, which checks both indices.
 * Create must run before any row is used. The cursor methods and Fields[i] hand out a new
 * dataset-owned TField per access. SavaDataSet installs its output file only after every line is
 * written.
 */
#include "query/dataset_generico.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "support/tokenizador.h"

namespace varn {

// ---- TDataRecord ----

void TDataRecord::SetValor(int32_t i, std::string_view valor) {
    auto& t = dataSet->TramoDe(fila, i);
    std::string& textos = dataSet->textos_;
    // A value no longer than the old one is written over it. Any old bytes past the new length
    // stay in textos_ unused.
    if (valor.size() <= t.largo) {
        // Fits where the old value was (memmove: valor may be a view of it).
        std::memmove(textos.data() + t.inicio, valor.data(), valor.size());
    } else {
        // Keeps every offset plus length within uint32_t: with textos_ at UINT32_MAX - 3 bytes, a
        // 5-byte value throws.
        if (valor.size() > UINT32_MAX - textos.size()) {
            throw Excepcion("Los valores del conjunto de datos superan los 4 GiB");
        }
        // A longer value is appended at the end of textos_ and the cell is pointed there. Its old
        // bytes remain as dead space, so repeated growth only enlarges the text.
        t.inicio = static_cast<uint32_t>(textos.size());
        textos.append(valor);
    }
    t.largo = static_cast<uint32_t>(valor.size());
}

std::string_view TDataRecord::GetValor(int32_t i) const {
    const auto& t = dataSet->TramoDe(fila, i);
    // The view points into textos_, so an append that reallocates it leaves the view dangling.
    return std::string_view(dataSet->textos_).substr(t.inicio, t.largo);
}

TField& TDataRecord::CrearField(int32_t i) {
    // The holder takes a copy, so it does not depend on textos_. The unique_ptr keeps its address
    // fixed while fieldsCreados grows.
    dataSet->fieldsCreados.push_back(std::make_unique<TField>(std::string(GetValor(i))));
    return *dataSet->fieldsCreados.back();
}

std::string TDataRecord::ToString() const {
    std::string r;
    for (int32_t i = 0; i < dataSet->nCampos; ++i) {
        r += GetValor(i);
        r += ", ";
    }
    return r;
}

// ---- TDataRecords ----

TDataRecords::TDataRecords(TDataSetGenerico& dataSet_) : dataSet(&dataSet_) {
    // Each row stores a pointer back to the dataset, which is why the dataset cannot be copied or
    // moved.
    filas_.reserve(static_cast<size_t>(dataSet_.nRegistros));
    for (int32_t i = 0; i < dataSet_.nRegistros; ++i) filas_.emplace_back(dataSet_, i);
}

TDataRecord& TDataRecords::operator[](int32_t i) {
    if (i < 0 || i >= Count()) throw ErrorIndiceLista::Fuera(i);
    return filas_[static_cast<size_t>(i)];
}

const TDataRecord& TDataRecords::operator[](int32_t i) const {
    if (i < 0 || i >= Count()) throw ErrorIndiceLista::Fuera(i);
    return filas_[static_cast<size_t>(i)];
}

// ---- TFieldListEmulator ----

TField& TFieldListEmulator::operator[](int32_t i) const { return dataSet->Campo(i); }

// ---- TDataSetGenerico ----

TDataSetGenerico::TDataSetGenerico() : Fields(*this) {}

TDataSetGenerico::TDataSetGenerico(int32_t nRegistros_, int32_t nCampos_) : Fields(*this) {
    Create(nRegistros_, nCampos_);
}

TDataSetGenerico::~TDataSetGenerico() = default;

void TDataSetGenerico::Create(int32_t nRegistros_, int32_t nCampos_) {
    // Negative counts are refused before any member changes, so a failed Create leaves the earlier
    // set-up intact.
    if (nRegistros_ < 0) throw ErrorIndiceLista::Fuera(nRegistros_);
    if (nCampos_ < 0) throw ErrorIndiceLista::Fuera(nCampos_);
    nRegistros = nRegistros_;
    nCampos = nCampos_;
    campos.assign(static_cast<size_t>(nCampos), TDescripcionDeCampo{});
    textos_.clear();
    // The product is taken in size_t: 100000 rows × 50000 fields would overflow int32_t.
    tramos_.assign(static_cast<size_t>(nRegistros) * static_cast<size_t>(nCampos), Tramo{});
    // Rows are rebuilt after the counts are set, because the TDataRecords constructor reads
    // nRegistros.
    registros = TDataRecords(*this);
    iRegistro = -1;
}

void TDataSetGenerico::ReservarTextos(size_t bytes) {
    // Capped at UINT32_MAX, since no offset past that can be stored in a Tramo.
    textos_.reserve(std::min<size_t>(bytes, UINT32_MAX));
}

TDataSetGenerico::Tramo& TDataSetGenerico::TramoDe(int32_t fila, int32_t campo) {
    if (campo < 0 || campo >= nCampos) throw ErrorIndiceLista::Fuera(campo);
    if (fila < 0 || fila >= nRegistros) throw ErrorIndiceLista::Fuera(fila);
    // Row-major order: with nCampos 3, row 2, field 1 is element 2*3+1 = 7.
    return tramos_[static_cast<size_t>(fila) * static_cast<size_t>(nCampos) +
                   static_cast<size_t>(campo)];
}

void TDataSetGenerico::First() { iRegistro = 0; }

void TDataSetGenerico::Next() {
    // Next stops at nRegistros, so Eof stays true however often Next is called: five Next calls
    // over 3 rows leave the cursor at 3.
    if (iRegistro < nRegistros) ++iRegistro;
}

bool TDataSetGenerico::Eof() {
    // A cursor still at -1 moves to 0, so a loop that never calls First starts at the first row.
    if (iRegistro < 0) Next();
    return iRegistro >= nRegistros;
}

TDataRecord& TDataSetGenerico::Registro(int32_t i) { return registros[i]; }

TDataRecord* TDataSetGenerico::RegistroActual() {
    if (iRegistro < 0 || iRegistro >= nRegistros) return nullptr;
    return &registros[iRegistro];
}

TField& TDataSetGenerico::Campo(int32_t i) {
    // At end of data Registro(nRegistros) throws ErrorIndiceLista; no holder is made.
    if (iRegistro < 0) Next();
    return Registro(iRegistro).CrearField(i);
}

int32_t TDataSetGenerico::IndiceDeCampo(std::string_view nombre) const {
    for (size_t k = 0; k < campos.size(); ++k) {
        // A linear search in which the first match wins, so a repeated name always resolves to its
        // first field.
        if (IgualesEnMinusculas(campos[k].nombre, nombre)) return static_cast<int32_t>(k);
    }
    throw Excepcion(" No se encuentra el campo: " + std::string(nombre));
}

std::string TDataSetGenerico::GetValor(int32_t fila, std::string_view nombre,
                                       std::string_view porDefecto) {
    const int32_t k = IndiceDeCampo(nombre);
    // The cell is trimmed with Recortar, so a value made only of spaces or tabs counts as empty
    // and yields porDefecto.
    const std::string_view v = Recortar(Registro(fila).GetValor(k));
    return std::string(v.empty() ? porDefecto : v);
}

std::string TDataSetGenerico::GetAsString(int32_t fila, std::string_view nombre) {
    return GetValor(fila, nombre, {});
}

void TDataSetGenerico::SavaDataSet(const std::string& archivo) {
    // A result without fields is refused before anything is touched: an
    // earlier list of that name stays as it was.
    if (nCampos < 1) throw Excepcion("SavaDataSet ( Datast vacío ) ");
    // The extension is always appended; archivo is a base name.
    const std::string ruta = archivo + ".xlt";
    TArchivoAtomico salida(RutaDeTexto(ruta));
    std::FILE* f = salida.Abrir();
    const auto escribir = [&](const std::string& linea) {
        // A short write throws before Instalar is reached, so the incomplete output is never
        // installed.
        if (std::fwrite(linea.data(), 1, linea.size(), f) != linea.size()) {
            throw ErrorEntradaSalida("No se puede escribir el archivo " + ruta);
        }
    };

    // Each cell is read by its field's name, so a repeated name shows the
    // first field of that name; the lookup is done once per column.
    std::vector<int32_t> columna(campos.size());
    std::string linea;
    for (size_t j = 0; j < campos.size(); ++j) {
        // Columns are resolved by name once, before any row is written: with names x, x, y the map
        // is 0, 0, 2.
        columna[j] = IndiceDeCampo(campos[j].nombre);
        if (j > 0) linea += '\t';
        linea += campos[j].nombre;
    }
    linea += "\r\n";
    escribir(linea);
    for (int32_t i = 0; i < nRegistros; ++i) {
        const TDataRecord& fila = registros[i];
        linea.clear();
        for (size_t j = 0; j < columna.size(); ++j) {
            if (j > 0) linea += '\t';
            // Cells are trimmed but not quoted, so a TAB inside a value is written as it is held.
            linea += Recortar(fila.GetValor(columna[j]));
        }
        linea += "\r\n";
        escribir(linea);
    }
    // Runs only after the header and every row have been written.
    salida.Instalar();
}

}  // namespace varn
