// Workbooks of one worksheet walked by a cell cursor.
//
// TLibroOpenCalc writes or reads a spreadsheet file (.ods, .xlsx or .xls,
// chosen by the exact extension) one cell at a time: a 0-based cursor
// (fila, columna) moves right after each cell and down with NuevaFila /
// SaltarFila. In write mode cells are kept in memory and nothing touches the
// disk until Guardar(); a book destroyed without Guardar() is discarded. In
// read mode the whole first worksheet is loaded when the book is created.
//
// THojaLibro is the in-memory worksheet shared by the book and the format
// modules (ods_formato, xlsx_formato, xls_formato): a grid of small cells
// whose texts and date formats live in side tables, so a numeric cell costs
// no allocation.
//
// Not thread-safe; one book belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

class TArchivoAtomico;

enum class TFormatoLibro { Ods, Xlsx, Xls };

// ".ods", ".xlsx" or ".xls" (compared exactly, case as written). Any other
// text throws Excepcion("TLibroOpenCalc.FromatOfExt; No se reconoce la
// extensión: " + extension).
TFormatoLibro FromatOfExt(const std::string& extension);

// Start-up step of the workbook support: puts the system's number and date
// conventions back if something changed the decimal separator (our formats
// never do; spreadsheet libraries once did). Returns true when it had to.
bool IniciarSoporteLibros();

enum class TTipoCelda : uint8_t { Vacia, Texto, Numero, Entero, FechaHora };

// One cell. Texto: indice is the position of its text in THojaLibro::textos.
// FechaHora: valor is the date-time (days since 1899-12-30) and indice the
// position of its format in THojaLibro::formatos. Numero/Entero: valor.
struct TCeldaLibro {
    double valor = 0.0;
    uint32_t indice = 0;
    TTipoCelda tipo = TTipoCelda::Vacia;
};

struct THojaLibro {
    std::string nombre;
    std::vector<std::vector<TCeldaLibro>> filas;
    std::vector<std::string> textos;
    std::vector<std::string> formatos;  // date-time format strings, e.g. "yyyy-mm-dd hh"

    // Cell at (fila, columna), growing the grid as needed.
    TCeldaLibro& Celda(size_t fila, size_t columna);
    uint32_t AgregarTexto(std::string_view texto);
    // Index of the format in `formatos`, added once.
    uint32_t IndiceFormato(const std::string& formato);
    size_t MaxColumnas() const;
};

// Shortest text that reads back to the same double, "." as decimal point;
// fixed notation for moderate exponents (100000 gives "100000", 0.25 "0.25"),
// scientific otherwise ("1e-07"). Non-finite values give "NaN", "INF", "-INF".
std::string TextoRealExacto(double x);
// The same written at `destino`, which has room for kLargoTextoRealExacto
// characters; returns the end (no terminating NUL).
inline constexpr size_t kLargoTextoRealExacto = 40;
char* EscribirTextoRealExacto(char* destino, double x);

// The text as valid UTF-8: well-formed sequences are kept, every other byte
// is taken as a Latin-1 character. XML formats need this.
std::string Utf8Saneado(std::string_view texto);

class TLibroOpenCalc {
  public:
    // Write mode: an empty book with one worksheet named "x". Read mode: loads
    // the first worksheet of `archivo`; a file that cannot be read throws
    // Excepcion with the reason. Both throw for an unknown extension
    // (FromatOfExt).
    //   TLibroOpenCalc libro(true, "/tmp/serie.ods");
    TLibroOpenCalc(bool escribir, std::string archivo);
    ~TLibroOpenCalc() = default;
    TLibroOpenCalc(const TLibroOpenCalc&) = delete;
    TLibroOpenCalc& operator=(const TLibroOpenCalc&) = delete;

    // Write mode only: writes the book to `archivo`, replacing an existing
    // regular file. The book goes first to a temporary file in the same
    // folder that is then renamed over `archivo` (TArchivoAtomico), so a
    // failure leaves the earlier file intact. Throws Excepcion on any failure
    // (limits of the format, disk; ErrorEntradaSalida when `archivo` exists
    // and is not a regular file).
    void Guardar();
    // Write mode only: writes the book, in the format of `archivo`, into
    // salida's temporary file; the caller installs it.
    void Guardar(TArchivoAtomico& salida);

    // Writing at the cursor; each moves columna + 1.
    void EscribirTexto(std::string_view texto);
    void EscribirReal(double x);
    void EscribirEntero(int32_t i);
    void EscribirFechaHora(double t, const std::string& formato);
    void NuevaFila();
    void EscribirTextoYSaltar(std::string_view texto);
    void EscribirEnteroYSaltar(int32_t i);

    // Reading at the cursor. LeerCelda gives the cell's text and moves
    // columna + 1: a number as the shortest text that reads back to it with
    // the book's decimal separator; a date-time as its serial number with up
    // to 15 significant digits and the process decimal separator
    // (SeparadorDecimal()); a text as held; an empty or absent cell as "".
    std::string LeerCelda();
    void SaltarFila();
    // Cells of the current row joined by TAB, stopping after maxVacias
    // consecutive empty cells; then SaltarFila.
    void LeerRenglon(std::string& linea, int maxVacias);

    void FijarSeparadorDecimal(char separador) { separadorDecimal_ = separador; }

    const std::string& archivo() const { return archivo_; }
    bool escribir() const { return escribir_; }
    TFormatoLibro formato() const { return formato_; }
    const THojaLibro& hoja() const { return hoja_; }

    int32_t fila = 0;
    int32_t columna = 0;

  private:
    void AnexarCelda(std::string& destino);
    TCeldaLibro& CeldaEscritura();

    std::string archivo_;
    bool escribir_;
    TFormatoLibro formato_;
    THojaLibro hoja_;
    char separadorDecimal_ = '.';
};

}  // namespace varn
