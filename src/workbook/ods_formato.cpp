/*
 * Writes a list of worksheets as an .ods ZIP. EscribirOds checks the sheet limits, then stores
 * "mimetype" uncompressed first and adds content.xml, styles.xml, meta.xml, settings.xml and the
 * manifest. ContenidoXml appends all of content.xml to the TDeflado's block, and AnexarFilas hands
 * that block on after every row, so the XML is compressed as it grows. Styles written in the
 * automatic-styles section are named from the table body (co<sheet>_<column>, ceFecha<n>, ceEnt,
 * ceMarca, ceAjuste, ceArriba), so the tests that choose them on both sides must agree.
 */
#include "workbook/ods_formato.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "support/archivo_atomico.h"
#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/formato_real.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "workbook/utf8.h"

namespace varn::detalle {
namespace {

// Checked by EscribirOds before anything is written; its error message spells out these two
// numbers, so both change together.
constexpr size_t kMaxFilas = 1048576;
constexpr size_t kMaxColumnas = 16384;

// Shared by the roots of content.xml, styles.xml and meta.xml; it starts with a blank because it
// is appended right after the element name.
const char* const kEspaciosNombres =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.2\"";

// Appends one character escaped for XML text and attribute values; control
// characters XML cannot hold are dropped.
void AnexarCaracterEscapado(std::string& x, char ch) {
    switch (ch) {
        case '&':
            x += "&amp;";
            break;
        case '<':
            x += "&lt;";
            break;
        case '>':
            x += "&gt;";
            break;
        case '"':
            x += "&quot;";
            break;
        default:
            // The cast lets every UTF-8 byte (0x80 and up) through; tab, line end and carriage
            // return are below 0x20 and vanish here, so AnexarParrafos deals with tab and line end
            // before calling.
            if (static_cast<unsigned char>(ch) >= 0x20) x.push_back(ch);
    }
}

// Appends an attribute value or plain element text, escaped. The text is
// valid UTF-8 already.
void AnexarEscapado(std::string& x, std::string_view t) {
    for (char ch : t) AnexarCaracterEscapado(x, ch);
}

// Appends a cell text as paragraphs: a line end starts a new paragraph, a
// tab is <text:tab/>, and every blank that leads a paragraph or follows
// another blank goes into <text:s/> so that it is not collapsed.
void AnexarParrafos(std::string& x, std::string_view texto) {
    const std::string t = Utf8Saneado(texto);
    x += "<text:p>";
    size_t blancos = 0;
    bool inicio = true;
    // Writes the pending blanks: after text the first stays a plain blank and the rest go into
    // text:s, while at the start of a paragraph all of them do. Three blanks after "a" give "
    // <text:s text:c="2"/>", three at the start give "<text:s text:c="3"/>", and a single blank
    // after text gives just " ".
    const auto cerrarBlancos = [&] {
        if (blancos == 0) return;
        size_t resto = blancos;
        if (!inicio) {
            x.push_back(' ');
            --resto;
        }
        if (resto == 1) {
            x += "<text:s/>";
        } else if (resto > 1) {
            x += "<text:s text:c=\"" + std::to_string(resto) + "\"/>";
        }
        blancos = 0;
        inicio = false;
    };
    for (char ch : t) {
        if (ch == ' ') {
            ++blancos;
            continue;
        }
        // Blanks are closed before a line end is handled, so blanks ending a line that is not the
        // last are written like blanks inside the text, not like trailing ones.
        cerrarBlancos();
        if (ch == '\n') {
            x += "</text:p><text:p>";
            inicio = true;
            continue;
        }
        inicio = false;
        if (ch == '\t') {
            x += "<text:tab/>";
        } else {
            AnexarCaracterEscapado(x, ch);
        }
    }
    // Only blanks at the very end of the text reach here; a single one still becomes <text:s
    // text:c="1"/>.
    if (blancos > 0) {
        // Trailing blanks: all of them as text:s so none is lost.
        x += "<text:s text:c=\"" + std::to_string(blancos) + "\"/>";
    }
    x += "</text:p>";
}

void AnexarNumero(std::string& x, double v) {
    char buf[kLargoMaxRealMinimo];
    // The shortest round-trip form; xsd:double accepts both notations.
    x.append(buf, EscribirRealMinimo(buf, v));
}

void AnexarEntero(std::string& x, uint64_t v) {
    // 24 bytes hold the 20 digits of the largest uint64_t.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    x.append(buf, r.ptr);
}

// Column width in centimetres for a width in digits of the default font,
// with the cell's inner margins. An .ods gives widths in centimetres, not in
// digits, so the digit is the widest of the usual default fonts: 10-point
// DejaVu Sans, 6.36 points (Liberation Sans and Arial take 5.56).
void AnexarAnchoCm(std::string& x, double digitos) {
    // 0.2245 cm is about one 6.36-point digit (6.36 × 2.54 / 72 ≈ 0.224), and 0.7 digit is the
    // margin allowance; 10 digits give 10.7 × 0.2245 = 2.40215, written "2.402cm".
    char buf[32];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, (digitos + 0.7) * 0.2245, std::chars_format::fixed, 3);
    x.append(buf, r.ptr);
    x += "cm";
}

// Columns of a table: one element per column with a width of its own (style
// "co<sheet>_<column>"), runs of default columns as one repeated element.
void AnexarColumnas(std::string& x, const THojaLibro& hoja, size_t h) {
    // At least one column, and enough for the widest row and for every stored width, so a width
    // beyond the last used column still gets its element.
    const size_t n = std::max<size_t>(1, std::max(hoja.MaxColumnas(), hoja.anchos.size()));
    size_t porDefecto = 0;
    const auto cerrar = [&] {
        if (porDefecto == 0) return;
        x += "<table:table-column table:number-columns-repeated=\"";
        AnexarEntero(x, porDefecto);
        x += "\"/>";
        porDefecto = 0;
    };
    for (size_t j = 0; j < n; ++j) {
        // The !(w > 0) test also sends zero, negative and NaN widths to the default run. It has to
        // match the test that writes the co styles in ContenidoXml, or an element would name a
        // style that does not exist. Widths {0, 12, 0} with five columns give a repeat of 1,
        // "co<h>_1", then a repeat of 3.
        if (j >= hoja.anchos.size() || !(hoja.anchos[j] > 0)) {
            ++porDefecto;
            continue;
        }
        cerrar();
        x += "<table:table-column table:style-name=\"co";
        AnexarEntero(x, h);
        x.push_back('_');
        AnexarEntero(x, j);
        x += "\"/>";
    }
    cerrar();
}

void AnexarFilas(std::string& x, const THojaLibro& hoja, const std::vector<uint32_t>& formatos,
                 TDeflado& deflado) {
    // Print titles are the rows inside table:table-header-rows (LibreOffice's
    // "rows to repeat").
    const size_t primerTitulo = static_cast<size_t>(std::max(0, hoja.primeraFilaTitulo));
    const size_t finTitulo =
        hoja.filasTitulo > 0 ? primerTitulo + static_cast<size_t>(hoja.filasTitulo) : 0;
    for (size_t i = 0; i < hoja.filas.size(); ++i) {
        const auto& fila = hoja.filas[i];
        if (i == primerTitulo && finTitulo > 0) x += "<table:table-header-rows>";
        x += "<table:table-row>";
        size_t columna = 0;
        size_t vacias = 0;
        bool alguna = false;
        for (const TCeldaLibro& c : fila) {
            // Counted for every cell, empty ones included, so the index is the cell's real column;
            // a columnaAjustada below 0 matches no cell.
            const bool ajustada = static_cast<int64_t>(columna++) == hoja.columnaAjustada;
            if (c.tipo == TTipoCelda::Vacia) {
                ++vacias;
                continue;
            }
            // Empty cells are written as a repeated run only when a non-empty cell follows, so
            // empty cells at the end of a row produce no output.
            if (vacias > 0) {
                x += "<table:table-cell table:number-columns-repeated=\"";
                AnexarEntero(x, vacias);
                x += "\"/>";
                vacias = 0;
            }
            alguna = true;
            switch (c.tipo) {
                case TTipoCelda::Numero:
                    // Both forms keep the full value in office:value; the mark style only changes
                    // the colours.
                    x += c.estilo == TEstiloCelda::Marca
                             ? "<table:table-cell table:style-name=\"ceMarca\" "
                               "office:value-type=\"float\" office:value=\""
                             : "<table:table-cell office:value-type=\"float\" office:value=\"";
                    AnexarNumero(x, c.valor);
                    x += "\"/>";
                    break;
                case TTipoCelda::Entero:
                    // ceEnt shows the value with no decimals through NEnt, but the value itself is
                    // written unrounded.
                    x += "<table:table-cell table:style-name=\"ceEnt\" office:value-type=\"float\" "
                         "office:value=\"";
                    AnexarNumero(x, c.valor);
                    x += "\"/>";
                    break;
                case TTipoCelda::FechaHora:
                    x += "<table:table-cell table:style-name=\"ceFecha";
                    // formatos is this sheet's table from FormatosDeLibro, indexed by the cell's
                    // indice; its value n names the ceFecha<n> style that ContenidoXml wrote for
                    // that format.
                    AnexarEntero(x, formatos[c.indice]);
                    x += "\" office:value-type=\"date\" office:date-value=\"";
                    AnexarFechaHoraOdf(x, c.valor);
                    x += "\"/>";
                    break;
                case TTipoCelda::Texto:
                    // In a sheet with wrapped text every text keeps to the
                    // top of its row, beside the first line of its neighbour.
                    x += ajustada ? "<table:table-cell table:style-name=\"ceAjuste\" "
                                    "office:value-type=\"string\">"
                         : hoja.columnaAjustada >= 0
                             ? "<table:table-cell table:style-name=\"ceArriba\" "
                               "office:value-type=\"string\">"
                             : "<table:table-cell office:value-type=\"string\">";
                    AnexarParrafos(x, hoja.textos[c.indice]);
                    x += "</table:table-cell>";
                    break;
                case TTipoCelda::Vacia:
                    break;
            }
        }
        if (!alguna) x += "<table:table-cell/>";  // a row needs at least one cell
        x += "</table:table-row>";
        // The min closes the group after the last row when the sheet ends inside the title rows.
        if (i + 1 == std::min(finTitulo, hoja.filas.size())) x += "</table:table-header-rows>";
        // From ContenidoXml, x is the TDeflado's block, so handing it on after each row keeps
        // roughly one row's XML in memory.
        deflado.Vaciar();
    }
}

// content.xml, compressed as it is produced: the text of a large sheet
// never exists whole in memory.
void ContenidoXml(const std::vector<THojaLibro>& hojas, TDeflado& deflado) {
    // Date formats of the whole book: each entry of formatos.formatos gets an NFecha/ceFecha style
    // pair, and formatos.deHoja[h] maps sheet h's date cells to them.
    const TFormatosLibro formatos = FormatosDeLibro(hojas);
    // Everything is appended to the deflater's own block; 2 << 20 reserves 2 MiB up front.
    std::string& x = deflado.bloque;
    x.reserve(2 << 20);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    x += kEspaciosNombres;
    x += "><office:automatic-styles>";
    x += "<number:number-style style:name=\"NEnt\"><number:number number:decimal-places=\"0\" "
         "number:min-integer-digits=\"1\"/></number:number-style>";
    x += "<style:style style:name=\"ceEnt\" style:family=\"table-cell\" "
         "style:parent-style-name=\"Default\" style:data-style-name=\"NEnt\"/>";
    x += std::string(
             "<style:style style:name=\"ceMarca\" style:family=\"table-cell\" "
             "style:parent-style-name=\"Default\"><style:table-cell-properties "
             "fo:background-color=\"#") +
         kColorFondoMarca + "\"/><style:text-properties fo:color=\"#" + kColorTextoMarca +
         "\"/></style:style>";
    // Wrapped text, only in books that use it (the others keep their bytes).
    if (std::any_of(hojas.begin(), hojas.end(),
                    [](const THojaLibro& h) { return h.columnaAjustada >= 0; })) {
        // ceAjuste is for the wrapped column and ceArriba for the other texts of such a sheet;
        // AnexarFilas names them only when columnaAjustada >= 0, the same test as here.
        x += "<style:style style:name=\"ceAjuste\" style:family=\"table-cell\" "
             "style:parent-style-name=\"Default\"><style:table-cell-properties "
             "fo:wrap-option=\"wrap\" style:vertical-align=\"top\"/></style:style>"
             "<style:style style:name=\"ceArriba\" style:family=\"table-cell\" "
             "style:parent-style-name=\"Default\"><style:table-cell-properties "
             "style:vertical-align=\"top\"/></style:style>";
    }
    // Style i pairs the number style NFecha<i> with the cell style ceFecha<i>, the name that
    // AnexarFilas uses.
    for (size_t i = 0; i < formatos.formatos.size(); ++i) {
        const std::string n = std::to_string(i);
        x += "<number:date-style style:name=\"NFecha" + n + "\">";
        x += ElementosEstiloFecha(formatos.formatos[i]);
        x += "</number:date-style><style:style style:name=\"ceFecha" + n +
             "\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
             "style:data-style-name=\"NFecha" +
             n + "\"/>";
    }
    for (size_t h = 0; h < hojas.size(); ++h) {
        for (size_t j = 0; j < hojas[h].anchos.size(); ++j) {
            // Same positive-width test as AnexarColumnas, so every co<h>_<j> named there is
            // defined here.
            if (!(hojas[h].anchos[j] > 0)) continue;
            x += "<style:style style:name=\"co";
            AnexarEntero(x, h);
            x.push_back('_');
            AnexarEntero(x, j);
            x += "\" style:family=\"table-column\"><style:table-column-properties "
                 "fo:break-before=\"auto\" style:column-width=\"";
            AnexarAnchoCm(x, hojas[h].anchos[j]);
            x += "\"/></style:style>";
        }
    }
    x += "</office:automatic-styles><office:body><office:spreadsheet>";
    for (size_t h = 0; h < hojas.size(); ++h) {
        x += "<table:table table:name=\"";
        // Sheet names pass through Utf8Saneado and escaping here as in settings.xml, so both files
        // give the table the same name.
        AnexarEscapado(x, Utf8Saneado(hojas[h].nombre));
        x += "\">";
        AnexarColumnas(x, hojas[h], h);
        AnexarFilas(x, hojas[h], formatos.deHoja[h], deflado);
        x += "</table:table>";
    }
    x += "</office:spreadsheet></office:body></office:document-content>";
    // Finishes the stream with what the last rows left in the block.
    deflado.Terminar();
}

void ElementoConfiguracion(std::string& x, const char* nombre, const char* tipo, int64_t valor) {
    x += "<config:config-item config:name=\"";
    x += nombre;
    x += "\" config:type=\"";
    x += tipo;
    x += "\">";
    x += std::to_string(valor);
    x += "</config:config-item>";
}

// The view: frozen panes of each sheet that has them, the first sheet active.
std::string ConfiguracionXml(const std::vector<THojaLibro>& hojas) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" "
        "office:version=\"1.2\"><office:settings>"
        "<config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\">"
        "<config:config-item-map-entry>"
        "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1"
        "</config:config-item>"
        "<config:config-item-map-named config:name=\"Tables\">";
    for (const THojaLibro& h : hojas) {
        // Sheets without frozen rows or columns get no entry and keep the default view.
        if (h.filasFijas <= 0 && h.columnasFijas <= 0) continue;
        x += "<config:config-item-map-entry config:name=\"";
        AnexarEscapado(x, Utf8Saneado(h.nombre));
        x += "\">";
        // Split mode 2 is a freeze; positions count columns and rows.
        ElementoConfiguracion(x, "CursorPositionX", "int", h.columnasFijas);
        ElementoConfiguracion(x, "CursorPositionY", "int", h.filasFijas);
        // With one frozen row and no frozen column: horizontal mode 0, vertical mode 2, split
        // positions 0 and 1, and ActiveSplitRange 2.
        ElementoConfiguracion(x, "HorizontalSplitMode", "short", h.columnasFijas > 0 ? 2 : 0);
        ElementoConfiguracion(x, "VerticalSplitMode", "short", h.filasFijas > 0 ? 2 : 0);
        ElementoConfiguracion(x, "HorizontalSplitPosition", "int", h.columnasFijas);
        ElementoConfiguracion(x, "VerticalSplitPosition", "int", h.filasFijas);
        // The pane that takes the cursor: the one below and right of the split.
        ElementoConfiguracion(x, "ActiveSplitRange", "short",
                              h.filasFijas > 0 ? (h.columnasFijas > 0 ? 3 : 2) : 1);
        ElementoConfiguracion(x, "PositionLeft", "int", 0);
        // The right and bottom panes start at the first unfrozen column and row.
        ElementoConfiguracion(x, "PositionRight", "int", h.columnasFijas);
        ElementoConfiguracion(x, "PositionTop", "int", 0);
        ElementoConfiguracion(x, "PositionBottom", "int", h.filasFijas);
        x += "</config:config-item-map-entry>";
    }
    x += "</config:config-item-map-named>"
         "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">";
    // An empty book leaves ActiveTable empty.
    if (!hojas.empty()) AnexarEscapado(x, Utf8Saneado(hojas.front().nombre));
    x += "</config:config-item></config:config-item-map-entry>"
         "</config:config-item-map-indexed></config:config-item-set>"
         "</office:settings></office:document-settings>";
    return x;
}

// Defines "Default", the parent-style-name of every automatic cell style in content.xml.
std::string EstilosXml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles";
    x += kEspaciosNombres;
    x += "><office:styles><style:default-style style:family=\"table-cell\"/>"
         "<style:style style:name=\"Default\" style:family=\"table-cell\"/></office:styles>"
         "</office:document-styles>";
    return x;
}

std::string MetaXml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta";
    x += kEspaciosNombres;
    x += "><office:meta><meta:generator>varn</meta:generator></office:meta>"
         "</office:document-meta>";
    return x;
}

// Lists the four XML parts; the mimetype entry has no file-entry of its own.
std::string ManifiestoXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
           "manifest:version=\"1.2\">"
           "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
           "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
           "<manifest:file-entry manifest:full-path=\"content.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"styles.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"meta.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"settings.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "</manifest:manifest>";
}

}  // namespace

// Scans the format in runs. Quoted text and any character other than y, m, d, h, n or s (in either
// case) gather in literal, which cerrarLiteral writes as one number:text before the next date
// element and at the end. "yyyy-mm-dd hh:mm" gives a long year, "-", a long month, "-", a long
// day, " ", long hours, ":" and long minutes.
std::string ElementosEstiloFecha(const std::string& formato) {
    std::string x;
    std::string literal;
    const auto cerrarLiteral = [&] {
        if (literal.empty()) return;
        x += "<number:text>";
        AnexarEscapado(x, Utf8Saneado(literal));
        x += "</number:text>";
        literal.clear();
    };
    char anterior = '\0';  // last date or time element kind written
    const size_t n = formato.size();
    for (size_t i = 0; i < n;) {
        const char c = Minuscula(formato[i]);
        if (formato[i] == '"') {  // quoted literal text
            size_t j = formato.find('"', i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            if (j == std::string::npos) j = n;
            literal += formato.substr(i + 1, j - i - 1);
            i = std::min(n, j + 1);
            continue;
        }
        if (c != 'y' && c != 'm' && c != 'd' && c != 'h' && c != 'n' && c != 's') {
            literal.push_back(formato[i++]);
            continue;
        }
        size_t j = i;
        while (j < n && Minuscula(formato[j]) == c) ++j;
        const size_t largo = j - i;
        // Used for month and day runs of one or two letters and for h, n and s; years and textual
        // month and day names have their own thresholds below.
        const char* estilo = largo >= 2 ? "long" : "short";
        char tipo = c;
        if (c == 'm') {
            // Minutes when right after an hour or right before a second run.
            size_t k = j;
            while (k < n && !EsLetra(formato[k])) ++k;
            // Separators are skipped to find the next letter, so in "mm:ss" the m run is minutes;
            // only runs of one or two letters can become minutes, and "mmm" stays a month name.
            const bool antesDeSegundos = k < n && Minuscula(formato[k]) == 's';
            if ((anterior == 'h' || antesDeSegundos) && largo <= 2) tipo = 'n';
        }
        cerrarLiteral();
        switch (tipo) {
            case 'y':
                // "yy" is a short year; three letters or more give a long one.
                x += std::string("<number:year number:style=\"") + (largo >= 3 ? "long" : "short") +
                     "\"/>";
                break;
            case 'm':
                // Three m's give the short month name and four or more the long one; d runs give
                // weekday names the same way.
                if (largo >= 3) {
                    x += std::string("<number:month number:textual=\"true\" number:style=\"") +
                         (largo >= 4 ? "long" : "short") + "\"/>";
                } else {
                    x += std::string("<number:month number:style=\"") + estilo + "\"/>";
                }
                break;
            case 'd':
                if (largo >= 3) {
                    x += std::string("<number:day-of-week number:style=\"") +
                         (largo >= 4 ? "long" : "short") + "\"/>";
                } else {
                    x += std::string("<number:day number:style=\"") + estilo + "\"/>";
                }
                break;
            case 'h':
                x += std::string("<number:hours number:style=\"") + estilo + "\"/>";
                break;
            case 'n':
                x += std::string("<number:minutes number:style=\"") + estilo + "\"/>";
                break;
            case 's':
                x += std::string("<number:seconds number:style=\"") + estilo + "\"/>";
                break;
        }
        // Minutes are remembered as 'n', so an m run after minutes is not turned into minutes
        // again by the hour rule: in "hh:mm mm" the second run is a month.
        anterior = tipo == 'n' ? 'n' : c;
        i = j;
    }
    cerrarLiteral();
    return x;
}

void EscribirOds(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida) {
    // All sheets are checked before the ZIP writer is created, so an oversized book throws before
    // the temporary file is written.
    for (const THojaLibro& hoja : hojas) {
        if (hoja.filas.size() > kMaxFilas || hoja.MaxColumnas() > kMaxColumnas ||
            hoja.anchos.size() > kMaxColumnas) {
            throw Excepcion("No se puede escribir el libro \"" + TextoDeRuta(salida.Destino()) +
                            "\": la hoja excede 1048576 filas o 16384 columnas");
        }
    }
    TZipEscritura zip(salida.Temporal(),
                      "No se puede escribir el libro \"" + TextoDeRuta(salida.Destino()) + "\": ");
    // mimetype is the first entry and is stored uncompressed, as ODF requires for format
    // detection.
    zip.Agregar("mimetype", "application/vnd.oasis.opendocument.spreadsheet",
                TCompresionZip::Ninguna);
    TDeflado contenido;
    // content.xml is compressed while it is built and added already deflated; the smaller parts
    // are compressed by Agregar.
    ContenidoXml(hojas, contenido);
    zip.AgregarDeflado("content.xml", contenido);
    zip.Agregar("styles.xml", EstilosXml(), TCompresionZip::Rapida);
    zip.Agregar("meta.xml", MetaXml(), TCompresionZip::Rapida);
    zip.Agregar("settings.xml", ConfiguracionXml(hojas), TCompresionZip::Rapida);
    zip.Agregar("META-INF/manifest.xml", ManifiestoXml(), TCompresionZip::Rapida);
    // Installing the temporary file over the destination is left to the caller.
    zip.Cerrar();
}

}  // namespace varn::detalle
