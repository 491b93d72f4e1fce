/*
 * Implements the workbook cursor class and its helpers: choosing the file format from the
 * extension, an in-memory sheet grid with side tables, estimating text width, writing exact number
 * text and sanitising UTF-8. In write mode, each Escribir method places a cell at (fila, columna)
 * on the last sheet through CeldaEscritura, which grows the grid and advances columna. Guardar
 * then hands every sheet to the writer for the format. In read mode the constructor loads one
 * sheet through the matching reader, and AnexarCelda turns the cell under the cursor into text for
 * LeerCelda and LeerRenglon.
 */
#include "series/libro_opencalc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "series/ods_formato.h"
#include "series/xls_formato.h"
#include "series/xlsx_formato.h"
#include "support/archivo_atomico.h"
#include "support/convenciones.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

// Extension exactly as written, dot included ("" when there is none).
std::string Extension(const std::string& archivo) {
    return TextoDeRuta(RutaDeTexto(archivo).extension());
}

}  // namespace

bool IniciarSoporteLibros() { return RestaurarFormatoSiCambio(); }

// The comparison is case-sensitive, so "datos.ODS" yields ".ODS" and throws.
TFormatoLibro FromatOfExt(const std::string& extension) {
    if (extension == ".ods") return TFormatoLibro::Ods;
    if (extension == ".xlsx") return TFormatoLibro::Xlsx;
    if (extension == ".xls") return TFormatoLibro::Xls;
    throw Excepcion("TLibroOpenCalc.FromatOfExt; No se reconoce la extensión: " + extension);
}

// ---------------------------------------------------------------- THojaLibro

TCeldaLibro& THojaLibro::Celda(size_t fila, size_t columna) {
    // Only the requested row is widened, so rows can have different lengths. For example,
    // Celda(2,3) on an empty sheet gives three rows, with only row 2 holding four Vacia cells.
    if (filas.size() <= fila) filas.resize(fila + 1);
    auto& f = filas[fila];
    if (f.size() <= columna) f.resize(columna + 1);
    return f[columna];
}

uint32_t THojaLibro::AgregarTexto(std::string_view texto) {
    // Texts are not deduplicated: writing the same text twice stores it twice, each with its own
    // index.
    textos.emplace_back(texto);
    return static_cast<uint32_t>(textos.size() - 1);
}

uint32_t THojaLibro::IndiceFormato(const std::string& formato) {
    // A linear search lets repeated formats share one index, unlike AgregarTexto.
    for (size_t i = 0; i < formatos.size(); ++i) {
        if (formatos[i] == formato) return static_cast<uint32_t>(i);
    }
    formatos.push_back(formato);
    return static_cast<uint32_t>(formatos.size() - 1);
}

size_t THojaLibro::MaxColumnas() const {
    size_t n = 0;
    // Rows can be ragged, so the widest row sets the count.
    for (const auto& f : filas) n = std::max(n, f.size());
    return n;
}

TFormatosLibro FormatosDeLibro(const std::vector<THojaLibro>& hojas) {
    TFormatosLibro r;
    for (const THojaLibro& h : hojas) {
        auto& mapa = r.deHoja.emplace_back();
        for (const std::string& f : h.formatos) {
            const auto p = std::find(r.formatos.begin(), r.formatos.end(), f);
            // The index is taken before push_back, so a format that was not found gets the old
            // size, which is exactly where it is appended. For example, sheets {"a","b"} and
            // {"b","c"} give formatos {"a","b","c"} and deHoja {{0,1},{1,2}}.
            mapa.push_back(static_cast<uint32_t>(p - r.formatos.begin()));
            if (p == r.formatos.end()) r.formatos.push_back(f);
        }
    }
    return r;
}

double AnchoTexto(std::string_view t) {
    double ancho = 0;
    for (char ch : t) {
        const auto u = static_cast<unsigned char>(ch);
        if ((u & 0xC0) == 0x80) continue;  // continuation byte of a UTF-8 character
        // Only lead bytes get here, so each non-ASCII character counts once. For example, "Día"
        // gives 1.25 + 1.1 + 1.0 = 3.35.
        if (u >= 0x80) {
            ancho += 1.1;  // accented letters and the like
        } else if (std::strchr("ijlI.,:;'!|", ch) != nullptr) {
            ancho += 0.45;
        } else if (std::strchr("ftr ()[]-/\\\"", ch) != nullptr) {
            ancho += 0.6;
        } else if (std::strchr("mwMW@%", ch) != nullptr) {
            ancho += 1.6;
        } else if (ch >= 'A' && ch <= 'Z') {
            ancho += 1.25;
        } else {
            ancho += 1.0;
        }
    }
    return ancho;
}

// ---------------------------------------------------------------- texts

std::string TextoRealExacto(double x) {
    char buf[kLargoTextoRealExacto];
    return std::string(buf, EscribirTextoRealExacto(buf, x));
}

char* EscribirTextoRealExacto(char* destino, double x) {
    char* const fin = destino + kLargoTextoRealExacto;
    if (std::isnan(x)) return std::copy_n("NaN", 3, destino);
    if (std::isinf(x))
        return x > 0 ? std::copy_n("INF", 3, destino) : std::copy_n("-INF", 4, destino);
    // The shortest form is fixed or scientific, whichever is shorter; moderate
    // exponents are shown in fixed notation, which to_chars keeps shortest too.
    auto r = std::to_chars(destino, fin, x);
    const char* e = std::find(destino, r.ptr, 'e');
    // If there is no 'e', to_chars already chose fixed notation as the shorter form.
    if (e == r.ptr) return r.ptr;
    int exponente = 0;
    // from_chars rejects a leading '+' but accepts '-', so only '+' is skipped.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, exponente);
    // For example, 0.0001 comes out of to_chars as "1e-04", has exponent -4, and is rewritten as
    // "0.0001". 1e-07 keeps "1e-07".
    if (exponente >= -5 && exponente < 16) {
        r = std::to_chars(destino, fin, x, std::chars_format::fixed);
    }
    return r.ptr;
}

std::string Utf8Saneado(std::string_view t) {
    std::string r;
    r.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        const auto c = static_cast<unsigned char>(t[i]);
        size_t n = 0;
        // C0, C1, F5 to FF and stray continuation bytes leave n at 0 and are treated as invalid.
        if (c < 0x80) {
            n = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
        }
        // A sequence cut short by the end of the text is invalid.
        bool valida = n > 0 && i + n <= t.size();
        for (size_t k = 1; valida && k < n; ++k) {
            valida = (static_cast<unsigned char>(t[i + k]) & 0xC0) == 0x80;
        }
        if (valida && n >= 3) {
            // No overlong forms, surrogates or code points past U+10FFFF.
            const auto c1 = static_cast<unsigned char>(t[i + 1]);
            // These second-byte ranges reject overlong three- and four-byte forms, UTF-16
            // surrogates (ED A0 and above) and values past F4 8F.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
                (c == 0xF4 && c1 >= 0x90)) {
                valida = false;
            }
        }
        if (valida) {
            r.append(t.substr(i, n));
            i += n;
        } else {
            // The byte is re-encoded as the Latin-1 character with that value: a lone 0xE9 becomes
            // C3 A9. Only one byte is consumed, so the bytes that follow are examined afresh.
            r.push_back(static_cast<char>(0xC0 | (c >> 6)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            ++i;
        }
    }
    return r;
}

// ---------------------------------------------------------------- book

TLibroOpenCalc::TLibroOpenCalc(bool escribir, std::string archivo)
    : archivo_(std::move(archivo)),
      escribir_(escribir),
      formato_(FromatOfExt(Extension(archivo_))) {
    // formato_ is computed from archivo_ rather than the moved-from parameter, which works because
    // archivo_ is declared before formato_.
    if (escribir_) {
        hojas_.emplace_back().nombre.assign(1, 'x');  // not = "x": GCC 12's false -Wrestrict
        return;
    }
    // Only one sheet is ever loaded, so reading always uses hojas_.front().
    switch (formato_) {
        case TFormatoLibro::Ods:
            hojas_.push_back(LeerOds(archivo_));
            break;
        case TFormatoLibro::Xlsx:
            hojas_.push_back(LeerXlsx(archivo_));
            break;
        case TFormatoLibro::Xls:
            hojas_.push_back(LeerXls(archivo_));
            break;
    }
}

void TLibroOpenCalc::Guardar() {
    // If Guardar throws, Instalar is never reached and the temporary file is not installed.
    TArchivoAtomico salida(RutaDeTexto(archivo_));
    Guardar(salida);
    salida.Instalar();
}

void TLibroOpenCalc::Guardar(TArchivoAtomico& salida) {
    // The check lives here, so both overloads refuse a book opened for reading.
    if (!escribir_) throw Excepcion("El libro \"" + archivo_ + "\" se abrió para lectura");
    switch (formato_) {
        case TFormatoLibro::Ods:
            EscribirOds(hojas_, salida);
            break;
        case TFormatoLibro::Xlsx:
            EscribirXlsx(hojas_, salida);
            break;
        case TFormatoLibro::Xls:
            EscribirXls(hojas_, salida);
            break;
    }
}

TCeldaLibro& TLibroOpenCalc::CeldaEscritura() {
    // fila and columna are public, so callers can set them to negative values.
    if (fila < 0 || columna < 0) throw Excepcion("Cursor del libro fuera de la hoja");
    // The post-increment writes at the current column and leaves the cursor one to the right.
    return HojaActual().Celda(static_cast<size_t>(fila), static_cast<size_t>(columna++));
}

void TLibroOpenCalc::EscribirTexto(std::string_view texto) {
    const uint32_t i = HojaActual().AgregarTexto(texto);
    auto& c = CeldaEscritura();
    c.tipo = TTipoCelda::Texto;
    c.indice = i;
}

void TLibroOpenCalc::EscribirReal(double x, TEstiloCelda estilo) {
    // NaN and infinities become "NaN", "INF" or "-INF" in a Texto cell.
    if (!std::isfinite(x)) {  // no format stores these as numbers
        EscribirTexto(TextoRealExacto(x));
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
    // Every int32_t is held exactly in the double valor.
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
    // Same effect as SaltarFila.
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
    // Earlier sheets keep their cells, and later writes go to this new last sheet.
    hojas_.emplace_back().nombre = std::move(nombre);
    fila = 0;
    columna = 0;
}

void TLibroOpenCalc::FijarAnchoColumna(int32_t c, double ancho) {
    if (c < 0) throw Excepcion("Columna del libro fuera de la hoja");
    auto& anchos = HojaActual().anchos;
    // Gaps are filled with 0.0, which keeps the default width. For example, FijarAnchoColumna(3,
    // 12) on a new sheet gives {0,0,0,12}.
    if (anchos.size() <= static_cast<size_t>(c)) anchos.resize(static_cast<size_t>(c) + 1, 0.0);
    anchos[static_cast<size_t>(c)] = ancho;
}

void TLibroOpenCalc::FijarPanelesFijos(int32_t filas, int32_t columnas) {
    THojaLibro& h = HojaActual();
    // Negative counts are clamped to 0, meaning no frozen panes.
    h.filasFijas = std::max(0, filas);
    h.columnasFijas = std::max(0, columnas);
}

void TLibroOpenCalc::AnexarCelda(std::string& destino) {
    const THojaLibro& hoja = hojas_.front();
    // columna advances even when the cell is absent or empty, so repeated reads still walk across
    // the row.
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
            char buf[kLargoTextoRealExacto];
            char* const fin = EscribirTextoRealExacto(buf, celda.valor);
            // Entero cells also go through this path, so 5 becomes "5" and 2.5 becomes "2,5" when
            // the separator is ','.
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
    while (vacias < maxVacias) {
        celda.clear();
        AnexarCelda(celda);
        // A non-empty cell resets the count, so reading stops only after maxVacias empty cells in
        // a row. A maxVacias of 0 or less reads nothing.
        vacias = celda.empty() ? vacias + 1 : 0;
        // A TAB is added only once linea has content, so for cells "a", "", "" with maxVacias 2
        // the result is "a\t\t".
        if (!linea.empty()) linea.push_back('\t');
        linea += celda;
    }
    SaltarFila();
}

}  // namespace varn
