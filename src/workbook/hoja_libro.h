// The in-memory worksheet of a workbook: a grid of small cells whose texts
// and date formats live in side tables, so a numeric cell costs no
// allocation, plus what the sheet shows around its cells (column widths,
// frozen panes). A cell's style is one byte of the cell.
//
// THojaLibro is what TLibroOpenCalc fills and reads, and what the format
// modules (ods_formato, xlsx_formato, xls_formato) write and read. A sheet
// is a plain value; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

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
    // Print titles: the rows primeraFilaTitulo .. primeraFilaTitulo +
    // filasTitulo - 1 (from 0) are printed again at the top of every page;
    // filasTitulo 0 for none. Written (.ods, .xlsx, .xls), not read back.
    int32_t primeraFilaTitulo = 0;
    int32_t filasTitulo = 0;
    // The column (from 0) whose text cells wrap within its width, so that a
    // long text grows its row instead of running over the page; -1 for none.
    // Written (.ods, .xlsx), not read back.
    int32_t columnaAjustada = -1;

    // Cell at (fila, columna), growing the grid as needed.
    TCeldaLibro& Celda(size_t fila, size_t columna);
    uint32_t AgregarTexto(std::string_view texto);
    // Index of the format in `formatos`, added once.
    uint32_t IndiceFormato(const std::string& formato);
    size_t MaxColumnas() const;
};

// About how many widths of the digit "0" a text takes in a proportional font
// (narrow letters and marks count less, capitals and wide letters more); for
// choosing column widths.
double AnchoTexto(std::string_view utf8);

namespace detalle {

// The date-time formats of every sheet of a book, each once (a workbook keeps
// one table of formats for all its sheets), and for each sheet the position
// in `formatos` of each of its own formats.
struct TFormatosLibro {
    std::vector<std::string> formatos;
    std::vector<std::vector<uint32_t>> deHoja;  // deHoja[hoja][indice de la celda]
};
TFormatosLibro FormatosDeLibro(const std::vector<THojaLibro>& hojas);

}  // namespace detalle
}  // namespace varn
