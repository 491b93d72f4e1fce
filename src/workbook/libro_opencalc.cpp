/*
 * Implements the cell-cursor workbook. In write mode, each write finds or creates the cell at
 * (fila, columna) on the last sheet, sets its type and value, and moves columna right; texts and
 * date formats go into that sheet's side tables first, and Guardar hands every sheet to the
 * format's writer. In read mode, the constructor loads the first sheet once and AnexarCelda
 * renders the cell under the cursor as text, with LeerCelda and LeerRenglon built on it. fila and
 * columna are public, so callers may also set them directly.
 */
#include "workbook/libro_opencalc.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/archivo_atomico.h"
#include "support/convenciones.h"
#include "support/errores.h"
#include "support/formato_real.h"
#include "support/plataforma.h"

namespace varn {

TLibroOpenCalc::TLibroOpenCalc(bool escribir, std::string archivo)
    : archivo_(std::move(archivo)), escribir_(escribir), formato_(FormatoDeArchivo(archivo_)) {
    if (escribir_) {
        hojas_.emplace_back().nombre.assign(1, 'x');  // not = "x": GCC 12's false -Wrestrict
        return;
    }
    hojas_.push_back(detalle::LeerPrimeraHoja(formato_, archivo_));
}

void TLibroOpenCalc::Guardar() {
    TArchivoAtomico salida(RutaDeTexto(archivo_));
    // Instalar runs only after the writer has returned, so an exception from it skips the rename.
    Guardar(salida);
    salida.Instalar();
}

void TLibroOpenCalc::Guardar(TArchivoAtomico& salida) {
    if (!escribir_) throw Excepcion("El libro \"" + archivo_ + "\" se abrió para lectura");
    detalle::EscribirHojas(formato_, hojas_, salida);
}

TCeldaLibro& TLibroOpenCalc::CeldaEscritura() {
    if (fila < 0 || columna < 0) throw Excepcion("Cursor del libro fuera de la hoja");
    // The check catches a cursor set negative by hand. The cell is returned at the old column, the
    // cursor moves one right, and the grid grows to reach the cell.
    return HojaActual().Celda(static_cast<size_t>(fila), static_cast<size_t>(columna++));
}

void TLibroOpenCalc::EscribirTexto(std::string_view texto) {
    const uint32_t i = HojaActual().AgregarTexto(texto);
    auto& c = CeldaEscritura();
    c.tipo = TTipoCelda::Texto;
    c.indice = i;
}

void TLibroOpenCalc::EscribirReal(double x, TEstiloCelda estilo) {
    if (!std::isfinite(x)) {  // no format stores these as numbers
        EscribirTexto(RealLibro(x));
        return;
    }
    auto& c = CeldaEscritura();
    c.tipo = TTipoCelda::Numero;
    c.valor = x;
    c.estilo = estilo;
}

void TLibroOpenCalc::EscribirEntero(int32_t i) {
    auto& c = CeldaEscritura();
    c.tipo = TTipoCelda::Entero;
    // A double holds every int32_t exactly, so an Entero cell reads back without a fraction, for
    // example -7 as "-7".
    c.valor = i;
}

void TLibroOpenCalc::EscribirFechaHora(double t, const std::string& formato) {
    const uint32_t f = HojaActual().IndiceFormato(formato);
    auto& c = CeldaEscritura();
    c.tipo = TTipoCelda::FechaHora;
    c.valor = t;
    c.indice = f;
}

void TLibroOpenCalc::NuevaFila() {
    ++fila;
    columna = 0;
}

void TLibroOpenCalc::EscribirTextoYSaltar(std::string_view texto) {
    EscribirTexto(texto);
    NuevaFila();
}

void TLibroOpenCalc::EscribirEnteroYSaltar(int32_t i) {
    EscribirEntero(i);
    NuevaFila();
}

void TLibroOpenCalc::NuevaHoja(std::string nombre) {
    if (!escribir_) throw Excepcion("El libro \"" + archivo_ + "\" se abrió para lectura");
    // HojaActual now returns this new sheet, so the cursor restarts at its first cell.
    hojas_.emplace_back().nombre = std::move(nombre);
    fila = 0;
    columna = 0;
}

void TLibroOpenCalc::FijarAnchoColumna(int32_t c, double ancho) {
    if (c < 0) throw Excepcion("Columna del libro fuera de la hoja");
    auto& anchos = HojaActual().anchos;
    // Columns skipped in between get 0, the default width: setting column 3 first gives anchos {0,
    // 0, 0, w}.
    if (anchos.size() <= static_cast<size_t>(c)) anchos.resize(static_cast<size_t>(c) + 1, 0.0);
    anchos[static_cast<size_t>(c)] = ancho;
}

void TLibroOpenCalc::FijarPanelesFijos(int32_t filas, int32_t columnas) {
    THojaLibro& h = HojaActual();
    // Negative counts are clamped to 0, which means none.
    h.filasFijas = std::max(0, filas);
    h.columnasFijas = std::max(0, columnas);
}

void TLibroOpenCalc::FijarFilasTitulo(int32_t primera, int32_t filas) {
    THojaLibro& h = HojaActual();
    h.primeraFilaTitulo = std::max(0, primera);
    h.filasTitulo = std::max(0, filas);
}

void TLibroOpenCalc::AjustarTextoColumna(int32_t c) {
    // Any value below -1 becomes -1, which means no column.
    HojaActual().columnaAjustada = std::max(-1, c);
}

void TLibroOpenCalc::AnexarCelda(std::string& destino) {
    // Reading always uses the first sheet; in write mode that is "x", not a sheet NuevaHoja added.
    const THojaLibro& hoja = hojas_.front();
    // columna advances even for a position outside the grid, so reading past a row's end still
    // walks right and yields "".
    const int32_t c = columna++;
    if (fila < 0 || c < 0 || static_cast<size_t>(fila) >= hoja.filas.size()) return;
    const auto& f = hoja.filas[static_cast<size_t>(fila)];
    if (static_cast<size_t>(c) >= f.size()) return;
    const TCeldaLibro& celda = f[static_cast<size_t>(c)];
    switch (celda.tipo) {
        case TTipoCelda::Vacia:
            return;
        case TTipoCelda::Texto:
            destino += hoja.textos[celda.indice];
            return;
        case TTipoCelda::Numero:
        case TTipoCelda::Entero: {
            char buf[kLargoMaxRealLibro];
            char* const fin = EscribirRealLibro(buf, celda.valor);
            // Only numbers follow separadorDecimal_: with ',' the value 0.1 gives "0,1".
            if (separadorDecimal_ != '.') std::replace(buf, fin, '.', separadorDecimal_);
            destino.append(buf, fin);
            return;
        }
        case TTipoCelda::FechaHora: {
            char buf[64];
            const auto r =
                std::to_chars(buf, buf + sizeof buf, celda.valor, std::chars_format::general, 15);
            // Date-times follow the process convention, as dates do elsewhere.
            std::replace(buf, r.ptr, '.', SeparadorDecimal());
            destino.append(buf, r.ptr);
            return;
        }
    }
}

std::string TLibroOpenCalc::LeerCelda() {
    std::string r;
    AnexarCelda(r);
    return r;
}

void TLibroOpenCalc::SaltarFila() {
    ++fila;
    columna = 0;
}

void TLibroOpenCalc::LeerRenglon(std::string& linea, int maxVacias) {
    linea.clear();
    int vacias = 0;
    std::string celda;
    // With maxVacias 0 or less, no cell is read and only the row changes.
    while (vacias < maxVacias) {
        celda.clear();
        AnexarCelda(celda);
        vacias = celda.empty() ? vacias + 1 : 0;
        // A TAB goes in only once linea holds something, so empty cells at the start of a row
        // leave no trace, while each cell after data adds one. Two empties, four values and three
        // empties give "v1\tv2\tv3\tv4\t\t\t".
        if (!linea.empty()) linea.push_back('\t');
        linea += celda;
    }
    SaltarFila();
}

}  // namespace varn
