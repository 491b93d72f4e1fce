/*
 * Builds an .xlsx package in salida's temporary file from the given sheets. EscribirXlsx first
 * checks the size limits, then adds the fixed parts whole (content types, relationships, workbook,
 * styles, shared strings) and streams each worksheet through a TDeflado. The parts agree by
 * position: sheet h is sheetN.xml with N = h + 1 and id rIdN. Shared strings are numbered sheet by
 * sheet in the order TextosXml writes them. The cell-format indices HojaXml writes in s= follow
 * the order of EstilosXml's xf elements.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "support/archivo_atomico.h"
#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/formato_real.h"
#include "support/plataforma.h"
#include "workbook/excel_comun.h"
#include "workbook/utf8.h"
#include "workbook/xlsx_formato.h"

namespace varn::detalle {
namespace {

// Custom number formats are numbered from here: the date format at position i of the workbook list
// gets id 164 + i, both in numFmts and in its cellXfs entry.
constexpr uint32_t kPrimerFormatoPropio = 164;  // ids below are built in
// Number of fixed cell formats (general, integer, mark) ahead of the date ones, so a date cell
// whose workbook format index is k gets s = 3 + k.
constexpr uint32_t kPrimerXfFecha = 3;          // cell formats: see EstilosXml

const char* const kNsPrincipal = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kNsRelaciones =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kCabecera = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Column letters in bijective base 26 from a 0-based index. Example: columna 27 gives c = 28, so
// the first letter is 'B' (27 % 26 = 1) and c becomes 1. The next letter is 'A', and the letters
// are written reversed as "AB". Index 16383 gives "XFD".
void AnexarColumna(std::string& x, size_t columna) {
    char buf[4];
    int n = 0;
    size_t c = columna + 1;
    while (c > 0) {
        buf[n++] = static_cast<char>('A' + (c - 1) % 26);
        c = (c - 1) / 26;
    }
    while (n > 0) x.push_back(buf[--n]);
}

void AnexarEntero(std::string& x, uint64_t v) {
    // 24 bytes hold the 20 digits of the largest uint64_t, so to_chars cannot run out of room
    // here.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    x.append(buf, r.ptr);
}

// The cell address of the first cell below and right of the frozen panes.
void AnexarReferencia(std::string& x, size_t fila, size_t columna) {
    AnexarColumna(x, columna);
    // Rows are 1-based in references: fila 2, columna 1 gives "B3".
    AnexarEntero(x, fila + 1);
}

// Writes the sheet view. Only the first sheet is marked as the selected tab, matching activeTab 0
// in LibroXml. Negative frozen counts are treated as zero.
void AnexarVista(std::string& x, const THojaLibro& hoja, bool primera) {
    x += "<sheetViews><sheetView";
    if (primera) x += " tabSelected=\"1\"";
    x += " workbookViewId=\"0\"";
    if (hoja.filasFijas <= 0 && hoja.columnasFijas <= 0) {
        x += "/></sheetViews>";
        return;
    }
    const auto filas = static_cast<size_t>(std::max(0, hoja.filasFijas));
    const auto columnas = static_cast<size_t>(std::max(0, hoja.columnasFijas));
    // The active pane is the one holding the scrolling cells: frozen rows alone give bottomLeft,
    // frozen columns alone give topRight, and both give bottomRight.
    const char* panel = filas > 0 ? (columnas > 0 ? "bottomRight" : "bottomLeft") : "topRight";
    x += "><pane";
    if (columnas > 0) {
        x += " xSplit=\"";
        AnexarEntero(x, columnas);
        x += "\"";
    }
    if (filas > 0) {
        x += " ySplit=\"";
        AnexarEntero(x, filas);
        x += "\"";
    }
    x += " topLeftCell=\"";
    // With one frozen row and no frozen columns, this writes ySplit="1". topLeftCell, activeCell
    // and sqref are all "A2", and the pane is bottomLeft.
    AnexarReferencia(x, filas, columnas);
    x += "\" activePane=\"";
    x += panel;
    x += "\" state=\"frozen\"/><selection pane=\"";
    x += panel;
    x += "\" activeCell=\"";
    AnexarReferencia(x, filas, columnas);
    x += "\" sqref=\"";
    AnexarReferencia(x, filas, columnas);
    x += "\"/></sheetView></sheetViews>";
}

// Widths in characters: a digit's width of the default font, plus the 5
// pixels of margin (of a 7-pixel digit) that Excel adds to every column.
void AnexarColumnas(std::string& x, const THojaLibro& hoja) {
    bool alguna = false;
    for (size_t j = 0; j < hoja.anchos.size(); ++j) {
        // Widths that are zero, negative or NaN leave the column at its default width. The <cols>
        // element is opened only before the first width that is kept.
        if (!(hoja.anchos[j] > 0)) continue;
        if (!alguna) x += "<cols>";
        alguna = true;
        x += "<col min=\"";
        AnexarEntero(x, j + 1);
        x += "\" max=\"";
        AnexarEntero(x, j + 1);
        x += "\" width=\"";
        char buf[32];
        // The 0.71 is 5/7 of a digit. A width of 10 is written "10.71", always with two decimals.
        x.append(buf, std::to_chars(buf, buf + sizeof buf, hoja.anchos[j] + 0.71,
                                    std::chars_format::fixed, 2)
                          .ptr);
        x += "\" customWidth=\"1\"/>";
    }
    if (alguna) x += "</cols>";
}

// A worksheet part, compressed as it is produced. Texts are numbered from
// primerTexto in the shared-strings part; date formats through `formatos`.
// Height in points of a line of the default font (Calibri 11).
constexpr size_t kAltoLinea = 15;

// The lines a row's wrapped text takes in its column (1 when the row has
// none): its width in digits over the column's, with a digit to spare.
size_t LineasAjustadas(const THojaLibro& hoja, const std::vector<TCeldaLibro>& fila) {
    // The row keeps one line when there is no wrapped column, when this row's cell there is not
    // text, or when the column has no width above 2.
    if (hoja.columnaAjustada < 0) return 1;
    const auto j = static_cast<size_t>(hoja.columnaAjustada);
    if (j >= fila.size() || fila[j].tipo != TTipoCelda::Texto || j >= hoja.anchos.size() ||
        !(hoja.anchos[j] > 2)) {
        return 1;
    }
    // Example: a text 25 digits wide in a column 10 wide gives ceil(25 / 9) = 3 lines, so HojaXml
    // writes a height of 45 points.
    const double lineas = std::ceil(AnchoTexto(hoja.textos[fila[j].indice]) / (hoja.anchos[j] - 1));
    return lineas > 1 ? static_cast<size_t>(lineas) : 1;
}

// xfAjuste is the cell format of wrapped text (EstilosXml).
void HojaXml(const THojaLibro& hoja, bool primera, uint32_t primerTexto,
             const std::vector<uint32_t>& formatos, uint32_t xfAjuste, TDeflado& deflado) {
    // Everything is appended to deflado.bloque. Vaciar is called once after each complete row, and
    // Terminar once after the closing tags.
    std::string& x = deflado.bloque;
    x.reserve(2 << 20);
    x += kCabecera;
    x += std::string("<worksheet xmlns=\"") + kNsPrincipal + "\" xmlns:r=\"" + kNsRelaciones +
         "\"><dimension ref=\"A1";
    // The dimension is "A1" alone for an empty sheet. Otherwise it spans to the widest row's last
    // column and the last row: 3 columns and 10 rows give "A1:C10".
    const size_t columnas = hoja.MaxColumnas();
    if (!hoja.filas.empty() && columnas > 0) {
        x.push_back(':');
        AnexarColumna(x, columnas - 1);
        AnexarEntero(x, hoja.filas.size());
    }
    x += "\"/>";
    AnexarVista(x, hoja, primera);
    AnexarColumnas(x, hoja);
    x += "<sheetData>";
    // One buffer of kLargoMaxRealLibro bytes serves every number; EscribirRealLibro returns the
    // end of the text it wrote.
    char numero[kLargoMaxRealLibro];
    for (size_t i = 0; i < hoja.filas.size(); ++i) {
        const auto& fila = hoja.filas[i];
        x += "<row r=\"";
        AnexarEntero(x, i + 1);
        // A wrapped text gets the height of its lines: not every reader
        // grows a row by itself on opening.
        if (const size_t lineas = LineasAjustadas(hoja, fila); lineas > 1) {
            x += "\" ht=\"";
            AnexarEntero(x, lineas * kAltoLinea);
            x += "\" customHeight=\"1";
        }
        x += "\">";
        for (size_t j = 0; j < fila.size(); ++j) {
            const TCeldaLibro& c = fila[j];
            // Empty cells are left out. Every row and cell still carries its r= reference, so
            // later cells land in the right place.
            if (c.tipo == TTipoCelda::Vacia) continue;
            x += "<c r=\"";
            AnexarColumna(x, j);
            AnexarEntero(x, i + 1);
            switch (c.tipo) {
                case TTipoCelda::Texto:
                    // In a sheet with wrapped text every text keeps to the
                    // top of its row, beside the first line of its neighbour.
                    if (hoja.columnaAjustada >= 0) {
                        x += "\" s=\"";
                        AnexarEntero(x, static_cast<int64_t>(j) == hoja.columnaAjustada
                                            ? xfAjuste
                                            : xfAjuste + 1);
                    }
                    x += "\" t=\"s\"><v>";
                    // Shared-string index: with 5 texts on the first sheet, text 0 of the second
                    // sheet is written as 5.
                    AnexarEntero(x, primerTexto + c.indice);
                    break;
                case TTipoCelda::Numero:
                    // Mark numbers use format 2 (grey font on a pale fill). Other numbers use the
                    // default format 0 and carry no s=.
                    x += c.estilo == TEstiloCelda::Marca ? "\" s=\"2\"><v>" : "\"><v>";
                    x.append(numero, EscribirRealLibro(numero, c.valor));
                    break;
                case TTipoCelda::Entero:
                    x += "\" s=\"1\"><v>";
                    x.append(numero, EscribirRealLibro(numero, c.valor));
                    break;
                case TTipoCelda::FechaHora:
                    x += "\" s=\"";
                    // formatos maps the cell's own format index to its position in the workbook's
                    // date-format list.
                    AnexarEntero(x, kPrimerXfFecha + formatos[c.indice]);
                    x += "\"><v>";
                    x.append(numero, EscribirRealLibro(numero, c.valor));
                    break;
                case TTipoCelda::Vacia:
                    break;
            }
            x += "</v></c>";
        }
        x += "</row>";
        deflado.Vaciar();
    }
    x += "</sheetData></worksheet>";
    deflado.Terminar();
}

// Every text of every sheet becomes one <si>, in sheet order, and repeats are not merged. That is
// why count and uniqueCount are both the total, and why HojaXml can number texts by offset.
std::string TextosXml(const std::vector<THojaLibro>& hojas) {
    std::string x;
    size_t total = 0, n = 0;
    for (const auto& h : hojas) {
        for (const auto& t : h.textos) total += t.size();
        n += h.textos.size();
    }
    // The reserve allows about 40 bytes of tags per string on top of its text.
    x.reserve(256 + total + n * 40);
    x += kCabecera;
    x += std::string("<sst xmlns=\"") + kNsPrincipal + "\" count=\"";
    AnexarEntero(x, n);
    x += "\" uniqueCount=\"";
    AnexarEntero(x, n);
    x += "\">";
    for (const auto& h : hojas) {
        for (const auto& t : h.textos) {
            // xml:space="preserve" keeps leading, trailing and repeated spaces when the text is
            // read back.
            x += "<si><t xml:space=\"preserve\">";
            AnexarTextoXml(x, Utf8Saneado(t), false);
            x += "</t></si>";
        }
    }
    x += "</sst>";
    return x;
}

// Cell formats: 0 general, 1 integer "0", 2 mark (grey font 1 on the solid
// pale fill 2, general number format), 3.. one per date-time format, and
// after them, when `ajuste`, wrapped text aligned to the top and text
// aligned to the top.
std::string EstilosXml(const std::vector<std::string>& formatos, bool ajuste) {
    // Font 1 and fill 2 exist only for the mark format. The xf order below must stay as the
    // comment above describes, because HojaXml and EscribirXlsx compute indices from it.
    std::string x = kCabecera;
    x += std::string("<styleSheet xmlns=\"") + kNsPrincipal + "\">";
    if (!formatos.empty()) {
        x += "<numFmts count=\"" + std::to_string(formatos.size()) + "\">";
        for (size_t i = 0; i < formatos.size(); ++i) {
            x += "<numFmt numFmtId=\"" + std::to_string(kPrimerFormatoPropio + i) +
                 "\" formatCode=\"";
            AnexarTextoXml(x, Utf8Saneado(FormatoFechaExcel(formatos[i])), true);
            x += "\"/>";
        }
        x += "</numFmts>";
    }
    x += std::string(
             "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
             "<family val=\"2\"/></font><font><sz val=\"11\"/><color rgb=\"FF") +
         kColorTextoMarca +
         "\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill>"
         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" +
         kColorFondoMarca +
         "\"/><bgColor indexed=\"64\"/></patternFill></fill></fills><borders count=\"1\">"
         "<border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
         "</cellStyleXfs>";
    // Example: two date formats with ajuste give 3 + 2 + 2 = 7 formats. The wrapped one is at 5
    // and the top-aligned one at 6, which are xfAjuste and xfAjuste + 1.
    x += "<cellXfs count=\"" + std::to_string(kPrimerXfFecha + formatos.size() + (ajuste ? 2 : 0)) +
         "\">";
    x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    x += "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
         "applyNumberFormat=\"1\"/>";
    x += "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" "
         "applyFont=\"1\" applyFill=\"1\"/>";
    for (size_t i = 0; i < formatos.size(); ++i) {
        x += "<xf numFmtId=\"" + std::to_string(kPrimerFormatoPropio + i) +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    if (ajuste) {
        x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
             "applyAlignment=\"1\"><alignment vertical=\"top\" wrapText=\"1\"/></xf>";
        x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
             "applyAlignment=\"1\"><alignment vertical=\"top\"/></xf>";
    }
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles></styleSheet>";
    return x;
}

// Sheets with an empty name are written as "x". sheetId and r:id are h + 1, matching the ids
// RelacionesLibro gives the worksheets.
std::string LibroXml(const std::vector<THojaLibro>& hojas) {
    std::string x = kCabecera;
    x += std::string("<workbook xmlns=\"") + kNsPrincipal + "\" xmlns:r=\"" + kNsRelaciones +
         "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    for (size_t h = 0; h < hojas.size(); ++h) {
        x += "<sheet name=\"";
        AnexarTextoXml(x, Utf8Saneado(hojas[h].nombre.empty() ? "x" : hojas[h].nombre), true);
        x += "\" sheetId=\"" + std::to_string(h + 1) + "\" r:id=\"rId" + std::to_string(h + 1) +
             "\"/>";
    }
    x += "</sheets>";
    // Print titles: a defined name per sheet that has them, 'sheet'!$a:$b.
    bool algunaTitulo = false;
    for (size_t h = 0; h < hojas.size(); ++h) {
        if (hojas[h].filasTitulo <= 0) continue;
        if (!algunaTitulo) x += "<definedNames>";
        algunaTitulo = true;
        std::string nombre = Utf8Saneado(hojas[h].nombre.empty() ? "x" : hojas[h].nombre);
        std::string citado = "'";
        for (const char c : nombre) {
            citado += c;
            if (c == '\'') citado += '\'';  // a quote inside a quoted name is doubled
        }
        // Rows are 1-based. Example: primeraFilaTitulo 0 and filasTitulo 2 on a sheet named O'Neil
        // give 'O''Neil'!$1:$2.
        citado += "'!$" + std::to_string(hojas[h].primeraFilaTitulo + 1) + ":$" +
                  std::to_string(hojas[h].primeraFilaTitulo + hojas[h].filasTitulo);
        // localSheetId is the 0-based position of the sheet in <sheets>.
        x += "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" + std::to_string(h) + "\">";
        // Written as element text, so a tab or newline in the name stays literal.
        AnexarTextoXml(x, citado, false);
        x += "</definedName>";
    }
    if (algunaTitulo) x += "</definedNames>";
    x += "</workbook>";
    return x;
}

// Writes one override per sheet, sheet1.xml through sheetN.xml, the names EscribirXlsx gives the
// worksheet parts.
std::string TiposContenido(size_t hojas) {
    std::string x = kCabecera;
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (size_t h = 1; h <= hojas; ++h) {
        x += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(h) +
             ".xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    x += "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
         "</Types>";
    return x;
}

// Relationships of the workbook: rId1..rIdN the sheets, then the styles and
// the shared strings.
std::string RelacionesLibro(size_t hojas) {
    const char* const kTipo =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string x = kCabecera;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t h = 1; h <= hojas; ++h) {
        x += "<Relationship Id=\"rId" + std::to_string(h) + "\" Type=\"" + kTipo +
             "worksheet\" Target=\"worksheets/sheet" + std::to_string(h) + ".xml\"/>";
    }
    // Styles and shared strings take the ids after the sheets, N + 1 and N + 2, so they never
    // collide with rId1..rIdN.
    x += "<Relationship Id=\"rId" + std::to_string(hojas + 1) + "\" Type=\"" + kTipo +
         "styles\" Target=\"styles.xml\"/>";
    x += "<Relationship Id=\"rId" + std::to_string(hojas + 2) + "\" Type=\"" + kTipo +
         "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    x += "</Relationships>";
    return x;
}

// Package-level relationship pointing at the workbook part; EscribirXlsx puts the XML declaration
// in front of it.
const char* const kRelacionesPaquete =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

}  // namespace

void EscribirXlsx(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida) {
    const std::string archivo = TextoDeRuta(salida.Destino());
    size_t textos = 0;
    for (const THojaLibro& hoja : hojas) {
        // All limits are checked before the zip is opened, so an oversize sheet fails with nothing
        // written to the temporary file.
        if (hoja.filas.size() > kMaxFilasXlsx || hoja.MaxColumnas() > kMaxColumnasXlsx ||
            hoja.anchos.size() > kMaxColumnasXlsx) {
            throw Excepcion("No se puede escribir el libro \"" + archivo +
                            "\": la hoja excede 1048576 filas o 16384 columnas");
        }
        for (const auto& t : hoja.textos) {
            if (UnidadesUtf16(t) > kMaxCaracteresCeldaExcel) {
                throw Excepcion("No se puede escribir el libro \"" + archivo +
                                "\": un texto excede 32767 caracteres");
            }
        }
        textos += hoja.textos.size();
    }
    // Text indices are uint32_t (primerTexto and the <v> numbers), so the total across all sheets
    // must fit in one.
    if (textos > UINT32_MAX) {
        throw Excepcion("No se puede escribir el libro \"" + archivo + "\": demasiados textos");
    }
    const TFormatosLibro formatos = FormatosDeLibro(hojas);
    TZipEscritura zip(salida.Temporal(), "No se puede escribir el libro \"" + archivo + "\": ");
    zip.Agregar("[Content_Types].xml", TiposContenido(hojas.size()), TCompresionZip::Rapida);
    zip.Agregar("_rels/.rels", std::string(kCabecera) + kRelacionesPaquete, TCompresionZip::Rapida);
    zip.Agregar("xl/workbook.xml", LibroXml(hojas), TCompresionZip::Rapida);
    zip.Agregar("xl/_rels/workbook.xml.rels", RelacionesLibro(hojas.size()),
                TCompresionZip::Rapida);
    const bool ajuste = std::any_of(hojas.begin(), hojas.end(),
                                    [](const THojaLibro& h) { return h.columnaAjustada >= 0; });
    // The wrap formats follow the date formats in EstilosXml, so xfAjuste is 3 plus their count.
    // It is computed even when no sheet wraps, and is then not used.
    const auto xfAjuste = static_cast<uint32_t>(kPrimerXfFecha + formatos.formatos.size());
    zip.Agregar("xl/styles.xml", EstilosXml(formatos.formatos, ajuste), TCompresionZip::Rapida);
    zip.Agregar("xl/sharedStrings.xml", TextosXml(hojas), TCompresionZip::Rapida);
    uint32_t primerTexto = 0;
    for (size_t h = 0; h < hojas.size(); ++h) {
        // Each worksheet gets a fresh TDeflado, which is handed to the zip once HojaXml returns.
        TDeflado parte;
        HojaXml(hojas[h], h == 0, primerTexto, formatos.deHoja[h], xfAjuste, parte);
        zip.AgregarDeflado("xl/worksheets/sheet" + std::to_string(h + 1) + ".xml", parte);
        // primerTexto advances by each sheet's text count, in the same order in which TextosXml
        // wrote the texts.
        primerTexto += static_cast<uint32_t>(hojas[h].textos.size());
    }
    // Cerrar finishes the zip; installing the temporary file is left to the caller.
    zip.Cerrar();
}

}  // namespace varn::detalle
