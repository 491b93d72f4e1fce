// Workbooks walked by a cell cursor.
//
// TLibroOpenCalc writes or reads a spreadsheet file (.ods, .xlsx or .xls,
// chosen by the exact extension) one cell at a time: a 0-based cursor
// (fila, columna) moves right after each cell and down with NuevaFila /
// SaltarFila. In write mode cells are kept in memory and nothing touches the
// disk until Guardar(); a book destroyed without Guardar() is discarded. A
// written book starts with one worksheet, "x"; NuevaHoja adds more after it.
// In read mode only the first worksheet is loaded, when the book is created.
//
// THojaLibro is the in-memory worksheet shared by the book and the format
// modules (ods_formato, xlsx_formato, xls_formato): a grid of small cells
// whose texts and date formats live in side tables, so a numeric cell costs
// no allocation, plus what the sheet shows around its cells (column widths,
// frozen panes). A cell's style is one byte of the cell.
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

// How a number cell looks. Marca: grey text on a pale fill, for values that
// stand for missing data, so that they stand out from measured values.
enum class TEstiloCelda : uint8_t { Normal, Marca };

// Colours of a Marca cell, as RRGGBB.
inline constexpr const char* kColorTextoMarca = "808080";
inline constexpr const char* kColorFondoMarca = "EEEEEE";

// One cell. Texto: indice is the position of its text in THojaLibro::textos.
// FechaHora: valor is the date-time (days since 1899-12-30) and indice the
// position of its format in THojaLibro::formatos. Numero/Entero: valor.
// estilo is used by Numero cells only (the writers; readers leave Normal).
struct TCeldaLibro {
    double valor = 0.0;
    uint32_t indice = 0;
    TTipoCelda tipo = TTipoCelda::Vacia;
    TEstiloCelda estilo = TEstiloCelda::Normal;
};

struct THojaLibro {
    std::string nombre;
    std::vector<std::vector<TCeldaLibro>> filas;
    std::vector<std::string> textos;
    std::vector<std::string> formatos;  // date-time format strings, e.g. "yyyy-mm-dd hh"
    // Width of column j in widths of the digit "0" of the default font (the
    // unit Excel uses for column widths); 0, or no entry, keeps the default.
    // Written, not read back.
    std::vector<double> anchos;
    // The top rows and left columns kept in view while scrolling (frozen
    // panes); 0 and 0 for none. Written, not read back.
    int32_t filasFijas = 0;
    int32_t columnasFijas = 0;

    // Cell at (fila, columna), growing the grid as needed.
    TCeldaLibro& Celda(size_t fila, size_t columna);
    uint32_t AgregarTexto(std::string_view texto);
    // Index of the format in `formatos`, added once.
    uint32_t IndiceFormato(const std::string& formato);
    size_t MaxColumnas() const;
};

// The date-time formats of every sheet of a book, each once (a workbook keeps
// one table of formats for all its sheets), and for each sheet the position
// in `formatos` of each of its own formats.
struct TFormatosLibro {
    std::vector<std::string> formatos;
    std::vector<std::vector<uint32_t>> deHoja;  // deHoja[hoja][indice de la celda]
};
TFormatosLibro FormatosDeLibro(const std::vector<THojaLibro>& hojas);

// About how many widths of the digit "0" a text takes in a proportional font
// (narrow letters and marks count less, capitals and wide letters more); for
// choosing column widths.
double AnchoTexto(std::string_view utf8);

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
    void EscribirReal(double x, TEstiloCelda estilo = TEstiloCelda::Normal);
    void EscribirEntero(int32_t i);
    void EscribirFechaHora(double t, const std::string& formato);
    void NuevaFila();
    void EscribirTextoYSaltar(std::string_view texto);
    void EscribirEnteroYSaltar(int32_t i);

    // Write mode: adds a worksheet after the others and puts the cursor on its
    // first cell; the cell writes and the settings below then go to it.
    void NuevaHoja(std::string nombre);
    // Width of a column of the current sheet, in widths of the digit "0"
    // (THojaLibro::anchos).
    void FijarAnchoColumna(int32_t columna, double ancho);
    // Keeps the first `filas` rows and `columnas` columns of the current sheet
    // in view while scrolling.
    void FijarPanelesFijos(int32_t filas, int32_t columnas);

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
    // The first worksheet (the only one of a book read from a file).
    const THojaLibro& hoja() const { return hojas_.front(); }
    const std::vector<THojaLibro>& hojas() const { return hojas_; }

    int32_t fila = 0;
    int32_t columna = 0;

  private:
    void AnexarCelda(std::string& destino);
    TCeldaLibro& CeldaEscritura();
    THojaLibro& HojaActual() { return hojas_.back(); }

    std::string archivo_;
    bool escribir_;
    TFormatoLibro formato_;
    std::vector<THojaLibro> hojas_;  // write mode: the cursor is on the last one
    char separadorDecimal_ = '.';
};

}  // namespace varn
