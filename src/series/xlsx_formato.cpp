/*
 * Writes and reads Office Open XML workbooks. EscribirXlsx checks the sheets against Excel's
 * limits first. It then adds the fixed package parts (content types, relationships, workbook,
 * styles, shared strings) to a zip, and finally each worksheet, which is compressed through
 * TDeflado as it is built. All sheets share one shared-strings table: each sheet's texts start at
 * the running total of the earlier sheets' texts. Date cells pick their cell format through the
 * per-sheet map from FormatosDeLibro. LeerXlsx goes the other way for the first sheet only. It
 * finds the sheet through the workbook and its relationships, loads the shared strings and which
 * cell formats show dates, then rebuilds a THojaLibro while capping the grid it grows.
 */
#include "series/xlsx_formato.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <pugixml.hpp>
#include <unordered_map>

#include "series/ods_formato.h"
#include "series/ods_zip.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

// Excel's sheet limits, checked both when writing and when reading.
constexpr size_t kMaxFilas = 1048576;
constexpr size_t kMaxColumnas = 16384;
// Cells of the grid a read may build (as in the .ods reader): 2^25 cells are
// 512 MiB, which a few KB of cells in far columns can ask for.
constexpr size_t kMaxCeldas = size_t{1} << 25;
constexpr uint32_t kPrimerFormatoPropio = 164;  // ids below are built in
constexpr uint32_t kPrimerXfFecha = 3;          // cell formats: see EstilosXml

const char* const kNsPrincipal = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kNsRelaciones =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kCabecera = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

[[noreturn]] void FalloLectura(const std::string& archivo, const std::string& motivo) {
    throw Excepcion("No se puede leer el libro \"" + archivo + "\": " + motivo);
}

// Escaped XML text. Characters XML 1.0 cannot hold, and a "_" that would
// start an "_xHHHH_" escape, use Excel's "_xHHHH_" form.
void AnexarTextoXml(std::string& x, std::string_view t, bool atributo) {
    for (size_t i = 0; i < t.size(); ++i) {
        const char ch = t[i];
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&':
                x += "&amp;";
                continue;
            case '<':
                x += "&lt;";
                continue;
            case '>':
                x += "&gt;";
                continue;
            case '"':
                x += "&quot;";
                continue;
            case '\r':
                x += "&#13;";
                continue;
            default:
                break;
        }
        if (atributo && (ch == '\t' || ch == '\n')) {
            x += ch == '\t' ? "&#9;" : "&#10;";
            continue;
        }
        if (u < 0x20 && ch != '\t' && ch != '\n') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", u);
            x += buf;
            continue;
        }
        // The test i + 6 < t.size() keeps t[i+6] inside the text before the pattern is checked.
        if (ch == '_' && i + 6 < t.size() + 0 && t[i + 1] == 'x' && t[i + 6] == '_' &&
            std::isxdigit(static_cast<unsigned char>(t[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(t[i + 3])) &&
            std::isxdigit(static_cast<unsigned char>(t[i + 4])) &&
            std::isxdigit(static_cast<unsigned char>(t[i + 5]))) {
            x += "_x005F_";
            continue;
        }
        x.push_back(ch);
    }
}

// Undoes the "_xHHHH_" escapes of Excel texts.
std::string SinEscapesExcel(std::string_view t) {
    // Texts without "_x" are returned unchanged. Otherwise "_x000D_" becomes a carriage return and
    // "_x005F_" becomes "_"; a "_x" not followed by four hex digits and "_" stays as it is.
    if (t.find("_x") == std::string_view::npos) return std::string(t);
    std::string r;
    r.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '_' && i + 6 < t.size() && t[i + 1] == 'x' && t[i + 6] == '_') {
            unsigned v = 0;
            const auto res = std::from_chars(t.data() + i + 2, t.data() + i + 6, v, 16);
            // The four hex digits must all parse, so "_x00G1_" is copied through unchanged.
            if (res.ec == std::errc() && res.ptr == t.data() + i + 6) {
                // Code points below U+0800 are all these escapes carry in practice.
                if (v < 0x80) {
                    r.push_back(static_cast<char>(v));
                } else if (v < 0x800) {
                    r.push_back(static_cast<char>(0xC0 | (v >> 6)));
                    r.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                } else {
                    r.push_back(static_cast<char>(0xE0 | (v >> 12)));
                    r.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
                    r.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                }
                i += 6;
                continue;
            }
        }
        r.push_back(t[i]);
    }
    return r;
}

// Bijective base 26: 0 gives A, 25 gives Z, 26 gives AA, and 16383 gives XFD. Four letters of
// buffer cover every column up to the limit.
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
    // 24 bytes hold the 20 digits of the largest uint64_t.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    x.append(buf, r.ptr);
}

// The cell address of the first cell below and right of the frozen panes.
void AnexarReferencia(std::string& x, size_t fila, size_t columna) {
    AnexarColumna(x, columna);
    AnexarEntero(x, fila + 1);
}

// Only the first sheet is marked selected. With filasFijas 1 and columnasFijas 0 this writes
// ySplit="1", pane bottomLeft and top-left cell A2. Negative counts act as 0.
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
        // This test also skips zero, negative and NaN widths, which keep Excel's default. A width
        // of 10 is written as "10.71".
        if (!(hoja.anchos[j] > 0)) continue;
        if (!alguna) x += "<cols>";
        alguna = true;
        x += "<col min=\"";
        AnexarEntero(x, j + 1);
        x += "\" max=\"";
        AnexarEntero(x, j + 1);
        x += "\" width=\"";
        char buf[32];
        x.append(buf, std::to_chars(buf, buf + sizeof buf, hoja.anchos[j] + 0.71,
                                    std::chars_format::fixed, 2)
                          .ptr);
        x += "\" customWidth=\"1\"/>";
    }
    if (alguna) x += "</cols>";
}

// A worksheet part, compressed as it is produced. Texts are numbered from
// primerTexto in the shared-strings part; date formats through `formatos`.
void HojaXml(const THojaLibro& hoja, bool primera, uint32_t primerTexto,
             const std::vector<uint32_t>& formatos, TDeflado& deflado) {
    std::string& x = deflado.bloque;
    // Space for 2 MiB of XML up front; each row is passed to Vaciar once it is complete.
    x.reserve(2 << 20);
    x += kCabecera;
    x += std::string("<worksheet xmlns=\"") + kNsPrincipal + "\" xmlns:r=\"" + kNsRelaciones +
         "\"><dimension ref=\"A1";
    const size_t columnas = hoja.MaxColumnas();
    // "A1" alone for an empty sheet; otherwise for example "A1:E3" for 3 rows with 5 columns at
    // most.
    if (!hoja.filas.empty() && columnas > 0) {
        x.push_back(':');
        AnexarColumna(x, columnas - 1);
        AnexarEntero(x, hoja.filas.size());
    }
    x += "\"/>";
    AnexarVista(x, hoja, primera);
    AnexarColumnas(x, hoja);
    x += "<sheetData>";
    char numero[kLargoTextoRealExacto];
    for (size_t i = 0; i < hoja.filas.size(); ++i) {
        const auto& fila = hoja.filas[i];
        x += "<row r=\"";
        AnexarEntero(x, i + 1);
        x += "\">";
        for (size_t j = 0; j < fila.size(); ++j) {
            const TCeldaLibro& c = fila[j];
            // Empty cells are omitted, but every row is written even when all its cells are empty.
            if (c.tipo == TTipoCelda::Vacia) continue;
            x += "<c r=\"";
            AnexarColumna(x, j);
            AnexarEntero(x, i + 1);
            switch (c.tipo) {
                case TTipoCelda::Texto:
                    x += "\" t=\"s\"><v>";
                    // The table index is offset by the earlier sheets' texts: text 0 of the second
                    // sheet, after 40 texts in the first, is 40.
                    AnexarEntero(x, primerTexto + c.indice);
                    break;
                case TTipoCelda::Numero:
                    // Only numbers can carry the mark style, which is cell format 2.
                    x += c.estilo == TEstiloCelda::Marca ? "\" s=\"2\"><v>" : "\"><v>";
                    x.append(numero, EscribirTextoRealExacto(numero, c.valor));
                    break;
                case TTipoCelda::Entero:
                    x += "\" s=\"1\"><v>";
                    x.append(numero, EscribirTextoRealExacto(numero, c.valor));
                    break;
                case TTipoCelda::FechaHora:
                    x += "\" s=\"";
                    // formatos maps the sheet's own format index to the workbook's index, and date
                    // cell formats start at 3.
                    AnexarEntero(x, kPrimerXfFecha + formatos[c.indice]);
                    x += "\"><v>";
                    x.append(numero, EscribirTextoRealExacto(numero, c.valor));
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
    // Terminar is called only after the closing tags have been appended.
    deflado.Terminar();
}

// Every text of every sheet is listed, duplicates and empty texts included, so that positions
// match the offsets HojaXml uses. This is also why count and uniqueCount are both n. xml:space
// keeps leading and trailing spaces.
std::string TextosXml(const std::vector<THojaLibro>& hojas) {
    std::string x;
    size_t total = 0, n = 0;
    for (const auto& h : hojas) {
        for (const auto& t : h.textos) total += t.size();
        n += h.textos.size();
    }
    x.reserve(256 + total + n * 40);
    x += kCabecera;
    x += std::string("<sst xmlns=\"") + kNsPrincipal + "\" count=\"";
    AnexarEntero(x, n);
    x += "\" uniqueCount=\"";
    AnexarEntero(x, n);
    x += "\">";
    for (const auto& h : hojas) {
        for (const auto& t : h.textos) {
            x += "<si><t xml:space=\"preserve\">";
            AnexarTextoXml(x, Utf8Saneado(t), false);
            x += "</t></si>";
        }
    }
    x += "</sst>";
    return x;
}

// Cell formats: 0 general, 1 integer "0", 2 mark (grey font 1 on the solid
// pale fill 2, general number format), 3.. one per date-time format.
std::string EstilosXml(const std::vector<std::string>& formatos) {
    std::string x = kCabecera;
    x += std::string("<styleSheet xmlns=\"") + kNsPrincipal + "\">";
    if (!formatos.empty()) {
        x += "<numFmts count=\"" + std::to_string(formatos.size()) + "\">";
        for (size_t i = 0; i < formatos.size(); ++i) {
            // Custom number formats are numbered 164 onward in list order, the same numbering the
            // cell formats below use.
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
    // The count is 3 fixed formats plus one per date format; the order of the xf elements is the
    // order of the s values HojaXml writes.
    x += "<cellXfs count=\"" + std::to_string(kPrimerXfFecha + formatos.size()) + "\">";
    x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    x += "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
         "applyNumberFormat=\"1\"/>";
    x += "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" "
         "applyFont=\"1\" applyFill=\"1\"/>";
    for (size_t i = 0; i < formatos.size(); ++i) {
        x += "<xf numFmtId=\"" + std::to_string(kPrimerFormatoPropio + i) +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles></styleSheet>";
    return x;
}

// Sheet h is given sheetId h+1 and relationship rIdh+1, matching RelacionesLibro. An empty name
// becomes "x"; names are not cut here.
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
    x += "</sheets></workbook>";
    return x;
}

std::string TiposContenido(size_t hojas) {
    std::string x = kCabecera;
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // One entry per sheet, named sheet1..sheetN as EscribirXlsx adds them.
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
    // Styles and shared strings come after the sheets, so sheet h stays rIdh as LibroXml expects.
    x += "<Relationship Id=\"rId" + std::to_string(hojas + 1) + "\" Type=\"" + kTipo +
         "styles\" Target=\"styles.xml\"/>";
    x += "<Relationship Id=\"rId" + std::to_string(hojas + 2) + "\" Type=\"" + kTipo +
         "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    x += "</Relationships>";
    return x;
}

// The package's root relationship, pointing readers to xl/workbook.xml.
const char* const kRelacionesPaquete =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// ---------------------------------------------------------------- reading

pugi::xml_document Analizar(const TZipLectura& zip, const std::string& nombre,
                            const std::string& archivo, std::string& buffer) {
    // load_buffer_inplace parses inside buffer itself, so the caller's buffer must outlive the
    // returned document. parse_ws_pcdata keeps texts made only of spaces.
    buffer = zip.Leer(nombre);
    pugi::xml_document doc;
    const auto r =
        doc.load_buffer_inplace(buffer.data(), buffer.size(),
                                pugi::parse_minimal | pugi::parse_escapes | pugi::parse_ws_pcdata);
    if (!r) FalloLectura(archivo, nombre + ": " + r.description());
    return doc;
}

// Local name of an element ("x:row" and "row" both give "row").
const char* Local(const pugi::xml_node& n) {
    const char* nom = n.name();
    const char* dos = std::strchr(nom, ':');
    return dos != nullptr ? dos + 1 : nom;
}

// Returns the first element child with that local name, or a null node. Because a null node yields
// null children too, chained calls on a missing element give empty nodes instead of failing.
pugi::xml_node Hijo(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node h = n.first_child(); h; h = h.next_sibling()) {
        if (h.type() == pugi::node_element && std::strcmp(Local(h), local) == 0) return h;
    }
    return {};
}

// Attribute by local name (r:id, id).
pugi::xml_attribute Atributo(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* nom = a.name();
        const char* dos = std::strchr(nom, ':');
        if (std::strcmp(dos != nullptr ? dos + 1 : nom, local) == 0) return a;
    }
    return {};
}

// Text of <t> elements below n (rich runs included, phonetic runs skipped).
void TextoDe(const pugi::xml_node& n, std::string& t) {
    // Only t and r children are read, so phonetic runs are skipped. Texts are appended to t, so
    // runs join in order.
    for (pugi::xml_node h = n.first_child(); h; h = h.next_sibling()) {
        if (h.type() != pugi::node_element) continue;
        const char* l = Local(h);
        if (std::strcmp(l, "t") == 0) {
            t += SinEscapesExcel(h.text().get());
        } else if (std::strcmp(l, "r") == 0) {
            TextoDe(h, t);
        }
    }
}

// "B12" -> column 1, row 11 (0-based); false when malformed.
bool Referencia(const char* r, size_t& fila, size_t& columna) {
    // Only upper-case letters (up to 4) and digits (up to 8) are accepted. "AA3" gives column 26,
    // row 2; "$A$1", "a1" and "A0" are rejected.
    size_t c = 0;
    int letras = 0;
    while (*r >= 'A' && *r <= 'Z' && letras < 4) {
        c = c * 26 + static_cast<size_t>(*r - 'A' + 1);
        ++r;
        ++letras;
    }
    size_t f = 0;
    int digitos = 0;
    while (*r >= '0' && *r <= '9' && digitos < 8) {
        f = f * 10 + static_cast<size_t>(*r - '0');
        ++r;
        ++digitos;
    }
    if (letras == 0 || digitos == 0 || *r != '\0' || f == 0) return false;
    columna = c - 1;
    fila = f - 1;
    return true;
}

// Only the first sheet element counts. Its id is matched by local name, so r:id is found whatever
// the prefix. A relative Target is taken under xl/ and an absolute one loses its leading slash;
// without relationships or a match, the usual first-sheet path is used. The name is copied out
// before the parsed buffers go away.
std::string RutaHoja(const TZipLectura& zip, const std::string& archivo, std::string& nombre) {
    std::string b1, b2;
    const pugi::xml_document libro = Analizar(zip, "xl/workbook.xml", archivo, b1);
    const pugi::xml_node hojas = Hijo(Hijo(libro, "workbook"), "sheets");
    const pugi::xml_node hoja = Hijo(hojas, "sheet");
    if (!hoja) FalloLectura(archivo, "no tiene hojas");
    nombre = hoja.attribute("name").value();
    const std::string id = Atributo(hoja, "id").value();
    if (zip.Existe("xl/_rels/workbook.xml.rels")) {
        const pugi::xml_document rel = Analizar(zip, "xl/_rels/workbook.xml.rels", archivo, b2);
        for (pugi::xml_node r = Hijo(rel, "Relationships").first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || id != r.attribute("Id").value()) continue;
            std::string destino = r.attribute("Target").value();
            if (!destino.empty() && destino[0] == '/') return destino.substr(1);
            return "xl/" + destino;
        }
    }
    return "xl/worksheets/sheet1.xml";
}

}  // namespace

// Counts only lead bytes, and a four-byte sequence counts as two units (a surrogate pair): "año"
// plus one emoji gives 5.
size_t UnidadesUtf16(std::string_view t) {
    size_t n = 0;
    for (char ch : t) {
        const auto u = static_cast<unsigned char>(ch);
        if ((u & 0xC0) != 0x80) n += u >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Every n or N outside double quotes becomes m: "hh:nn" gives "hh:mm", while "\"n\"" is left as it
// is.
std::string FormatoFechaExcel(const std::string& formato) {
    std::string r = formato;
    bool comillas = false;
    for (char& ch : r) {
        if (ch == '"') comillas = !comillas;
        if (!comillas && (ch == 'n' || ch == 'N')) ch = 'm';
    }
    return r;
}

// Only the first section decides. "dd/mm/yyyy" and "[h]:mm" are dates; "0.00", "General", "[Red]0"
// and "0;[h]" are not. An escaped "\d" is not a date either.
bool EsFormatoFechaExcel(std::string_view codigo) {
    bool comillas = false, corchete = false;
    for (size_t i = 0; i < codigo.size(); ++i) {
        const char ch = codigo[i];
        if (ch == '\\' || ch == '_' || ch == '*') {  // next character is literal or padding
            ++i;
            continue;
        }
        if (ch == '"') comillas = !comillas;
        if (comillas) continue;
        if (ch == '[') {
            // [h], [mm], [ss] are elapsed times; colours and locales are not.
            const size_t fin = codigo.find(']', i);
            const std::string_view dentro =
                codigo.substr(i + 1, fin == std::string_view::npos ? 0 : fin - i - 1);
            // A bracket counts as elapsed time only when it repeats one of h, m or s, as in
            // "[mm]"; "[Red]" instead starts a stretch that is skipped up to "]".
            if (!dentro.empty() && std::strchr("hHmMsS", dentro[0]) != nullptr &&
                dentro.find_first_not_of(dentro[0]) == std::string_view::npos) {
                return true;
            }
            corchete = true;
        }
        if (ch == ']') corchete = false;
        if (corchete) continue;
        if (std::strchr("yYmMdDhHsS", ch) != nullptr) return true;
        if (ch == ';') break;  // the first section decides
    }
    return false;
}

void EscribirXlsx(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida) {
    const std::string archivo = TextoDeRuta(salida.Destino());
    size_t textos = 0;
    for (const THojaLibro& hoja : hojas) {
        // All limits are checked before the zip is opened, so a rejected workbook writes nothing.
        if (hoja.filas.size() > kMaxFilas || hoja.MaxColumnas() > kMaxColumnas ||
            hoja.anchos.size() > kMaxColumnas) {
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
    // Table positions are 32-bit, as primerTexto shows.
    if (textos > UINT32_MAX) {
        throw Excepcion("No se puede escribir el libro \"" + archivo + "\": demasiados textos");
    }
    const TFormatosLibro formatos = FormatosDeLibro(hojas);
    TZipEscritura zip(salida);
    // The fixed parts go first and the worksheets last, each sheet streamed into the zip.
    zip.Agregar("[Content_Types].xml", TiposContenido(hojas.size()), true);
    zip.Agregar("_rels/.rels", std::string(kCabecera) + kRelacionesPaquete, true);
    zip.Agregar("xl/workbook.xml", LibroXml(hojas), true);
    zip.Agregar("xl/_rels/workbook.xml.rels", RelacionesLibro(hojas.size()), true);
    zip.Agregar("xl/styles.xml", EstilosXml(formatos.formatos), true);
    zip.Agregar("xl/sharedStrings.xml", TextosXml(hojas), true);
    uint32_t primerTexto = 0;
    for (size_t h = 0; h < hojas.size(); ++h) {
        TDeflado parte;
        HojaXml(hojas[h], h == 0, primerTexto, formatos.deHoja[h], parte);
        zip.AgregarDeflado("xl/worksheets/sheet" + std::to_string(h + 1) + ".xml", parte);
        // The running offset follows the order in which TextosXml lists the texts.
        primerTexto += static_cast<uint32_t>(hojas[h].textos.size());
    }
    zip.Cerrar();
}

// Only the first sheet is read. Any failure raises through FalloLectura with the file's name.
THojaLibro LeerXlsx(const std::string& archivo) {
    const TZipLectura zip(archivo);
    if (!zip.Existe("xl/workbook.xml")) FalloLectura(archivo, "falta xl/workbook.xml");
    std::string nombreHoja;
    const std::string rutaHoja = RutaHoja(zip, archivo, nombreHoja);

    // Shared strings.
    std::vector<std::string> compartidos;
    if (zip.Existe("xl/sharedStrings.xml")) {
        std::string b;
        const pugi::xml_document d = Analizar(zip, "xl/sharedStrings.xml", archivo, b);
        // One entry per si element, in order, so the number in a cell's v indexes it directly.
        for (pugi::xml_node si = Hijo(d, "sst").first_child(); si; si = si.next_sibling()) {
            if (si.type() != pugi::node_element || std::strcmp(Local(si), "si") != 0) continue;
            std::string t;
            TextoDe(si, t);
            compartidos.push_back(std::move(t));
        }
    }

    // Which cell styles show dates.
    std::vector<bool> estiloFecha;
    if (zip.Existe("xl/styles.xml")) {
        std::string b;
        const pugi::xml_document d = Analizar(zip, "xl/styles.xml", archivo, b);
        const pugi::xml_node raiz = Hijo(d, "styleSheet");
        std::unordered_map<unsigned, bool> propios;
        for (pugi::xml_node f = Hijo(raiz, "numFmts").first_child(); f; f = f.next_sibling()) {
            if (f.type() != pugi::node_element) continue;
            // Custom formats are keyed by id and take precedence over the built-in date ranges
            // below.
            propios[f.attribute("numFmtId").as_uint()] =
                EsFormatoFechaExcel(f.attribute("formatCode").value());
        }
        for (pugi::xml_node xf = Hijo(raiz, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
            if (xf.type() != pugi::node_element) continue;
            const unsigned id = xf.attribute("numFmtId").as_uint();
            const auto p = propios.find(id);
            // Ids absent from numFmts fall back to the built-in ranges that are treated as dates.
            const bool fecha = p != propios.end()
                                   ? p->second
                                   : (id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
                                         (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
            // Indexed by a cell's s attribute, in the order of the xf elements.
            estiloFecha.push_back(fecha);
        }
    }

    std::string b;
    const pugi::xml_document d = Analizar(zip, rutaHoja, archivo, b);
    const pugi::xml_node datos = Hijo(Hijo(d, "worksheet"), "sheetData");
    THojaLibro hoja;
    hoja.nombre = nombreHoja;
    // A row without r follows the previous one, and a cell without r follows the previous cell of
    // its row. A row r="5" followed by a row without r gives row indices 4 and 5.
    size_t siguienteFila = 0;
    size_t celdasGrilla = 0;
    for (pugi::xml_node fila = datos.first_child(); fila; fila = fila.next_sibling()) {
        if (fila.type() != pugi::node_element || std::strcmp(Local(fila), "row") != 0) continue;
        size_t f = siguienteFila;
        if (pugi::xml_attribute r = fila.attribute("r")) {
            const unsigned long long v = r.as_ullong(0);
            // as_ullong(0) makes an unreadable r count as 0, so it fails here too.
            if (v == 0 || v > kMaxFilas) FalloLectura(archivo, "fila inválida");
            f = static_cast<size_t>(v - 1);
        }
        siguienteFila = f + 1;
        size_t siguienteColumna = 0;
        for (pugi::xml_node c = fila.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || std::strcmp(Local(c), "c") != 0) continue;
            size_t fc = f, cc = siguienteColumna;
            if (pugi::xml_attribute r = c.attribute("r")) {
                // A cell's own reference sets both its row and its column, even when the row
                // differs from its row element.
                if (!Referencia(r.value(), fc, cc) || cc >= kMaxColumnas) {
                    FalloLectura(archivo, std::string("celda inválida ") + r.value());
                }
            }
            siguienteColumna = cc + 1;
            const char* t = c.attribute("t").value();
            const char* v = Hijo(c, "v").text().get();
            TCeldaLibro celda;
            if (std::strcmp(t, "s") == 0) {
                // A missing or unreadable index reads as ~0 and fails the check below. An empty
                // shared text leaves the cell empty.
                const unsigned long long i = Hijo(c, "v").text().as_ullong(~0ULL);
                if (i >= compartidos.size()) FalloLectura(archivo, "texto compartido inexistente");
                if (!compartidos[i].empty()) {
                    celda.tipo = TTipoCelda::Texto;
                    celda.indice = hoja.AgregarTexto(compartidos[i]);
                }
            } else if (std::strcmp(t, "inlineStr") == 0 || std::strcmp(t, "str") == 0 ||
                       std::strcmp(t, "e") == 0) {
                std::string texto;
                if (std::strcmp(t, "inlineStr") == 0) {
                    TextoDe(Hijo(c, "is"), texto);
                } else {
                    texto = SinEscapesExcel(v);
                }
                if (!texto.empty()) {
                    celda.tipo = TTipoCelda::Texto;
                    celda.indice = hoja.AgregarTexto(texto);
                }
            } else if (std::strcmp(t, "d") == 0) {
                double x = 0;
                // An ISO date that does not parse leaves the cell empty.
                if (IsoOdfAFechaHora(v, x)) {
                    celda.tipo = TTipoCelda::FechaHora;
                    celda.valor = x;
                }
            } else if (*v != '\0') {  // "n", "b" or no type: a number
                double x = 0;
                const char* fin = v + std::strlen(v);
                const auto res = std::from_chars(v, fin, x);
                if (res.ec != std::errc() || res.ptr != fin) {
                    FalloLectura(archivo, std::string("número inválido ") + v);
                }
                const unsigned s = c.attribute("s").as_uint(0);
                // A boolean stays a number (0 or 1) even under a date style, and an s past the
                // known styles also gives a number.
                celda.tipo = std::strcmp(t, "b") != 0 && s < estiloFecha.size() && estiloFecha[s]
                                 ? TTipoCelda::FechaHora
                                 : TTipoCelda::Numero;
                celda.valor = x;
            }
            if (celda.tipo == TTipoCelda::Vacia) continue;
            // Cells far apart would make a huge grid out of a small file.
            const size_t ancho = fc < hoja.filas.size() ? hoja.filas[fc].size() : 0;
            // Adds the columns that row fc must grow by, so a lone cell at XFD1 adds 16384 toward
            // the 2^25 cap.
            if (cc >= ancho) celdasGrilla += cc + 1 - ancho;
            if (celdasGrilla > kMaxCeldas) FalloLectura(archivo, "la hoja es demasiado grande");
            // A later cell at the same address overwrites an earlier one.
            hoja.Celda(fc, cc) = celda;
        }
    }
    return hoja;
}

}  // namespace varn
