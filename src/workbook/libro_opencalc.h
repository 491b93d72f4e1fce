// Workbooks walked by a cell cursor.
//
// TLibroOpenCalc writes or reads a spreadsheet file (.ods, .xlsx or .xls,
// chosen by the exact extension: formato_libro.h) one cell at a time: a
// 0-based cursor (fila, columna) moves right after each cell and down with
// NuevaFila / SaltarFila. In write mode cells are kept in memory and nothing
// touches the disk until Guardar(); a book destroyed without Guardar() is
// discarded. A written book starts with one worksheet, "x"; NuevaHoja adds
// more after it. In read mode only the first worksheet is loaded, when the
// book is created.
//
// The cells live in THojaLibro (hoja_libro.h), the in-memory worksheet the
// format modules write and read. This header is the workbook facade: it
// brings the sheet and the format choice with it.
//
// Not thread-safe; one book belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/formato_libro.h"
#include "workbook/hoja_libro.h"

namespace varn {

class TArchivoAtomico;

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
    // Prints `filas` rows from `primera` (from 0) again at the top of every
    // printed page of the current sheet (THojaLibro::filasTitulo).
    void FijarFilasTitulo(int32_t primera, int32_t filas);
    // The text cells of column c of the current sheet wrap within its width
    // (THojaLibro::columnaAjustada).
    void AjustarTextoColumna(int32_t c);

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
