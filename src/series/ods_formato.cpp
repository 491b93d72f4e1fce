/*
 * Writes a one-sheet THojaLibro as an OpenDocument spreadsheet and reads the first sheet of one
 * back into a THojaLibro. Writing builds content.xml row by row straight into a TDeflado, handing
 * it on after each row, and packs it into a zip with fixed styles, meta and manifest parts,
 * mimetype first. Reading parses content.xml in place with pugixml in minimal mode, so entity
 * references stay raw and AnexarSinEntidades expands them only for the sheet name and cell texts.
 * LectorTabla walks rows and cells, folding repeated and empty runs, and throws Excepcion when
 * row, column or cell caps are passed; LeerOds rethrows it with the file name.
 */
#include "series/ods_formato.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

#include "series/ods_zip.h"
#include "support/errores.h"
#include "support/fechas.h"

namespace varn {
namespace {

// Row cap, checked by EscribirOds before writing and by LectorTabla while reading; kMaxColumnas
// below is the matching column cap.
constexpr size_t kMaxFilas = 1048576;
constexpr size_t kMaxColumnas = 16384;
// Cells a read may materialise (repeated cells included) before the file is
// taken as hostile.
constexpr size_t kMaxCeldas = 200'000'000;

// Namespace declarations and version shared by the root elements of content.xml, styles.xml and
// meta.xml; it starts with a blank so it can follow the element name directly.
const char* const kEspaciosNombres =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.2\"";

// Appends an attribute value or plain element text, escaped. The text is
// valid UTF-8 already; control characters XML cannot hold are dropped.
void AnexarEscapado(std::string& x, std::string_view t) {
    for (char ch : t) {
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
                // The unsigned cast keeps the bytes of multibyte UTF-8 sequences, which would be
                // negative where char is signed; tab, line feed and carriage return are below 0x20
                // and are dropped as well.
                if (static_cast<unsigned char>(ch) >= 0x20) x.push_back(ch);
        }
    }
}

// Appends a cell text as paragraphs: a line end starts a new paragraph, a
// tab is <text:tab/>, and every blank that leads a paragraph or follows
// another blank goes into <text:s/> so that it is not collapsed.
void AnexarParrafos(std::string& x, std::string_view texto) {
    const std::string t = Utf8Saneado(texto);
    x += "<text:p>";
    size_t blancos = 0;
    bool inicio = true;
    // Writes a pending run of blanks: after text the first stays a literal space and the rest go
    // into text:s, at paragraph start all of them do. Example: "a   b" gives "a <text:s
    // text:c=\"2\"/>b", and "  b" gives "<text:s text:c=\"2\"/>b".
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
        cerrarBlancos();
        // Blanks just before a line end were flushed above under the in-paragraph rule; the new
        // paragraph starts counting leading blanks again.
        if (ch == '\n') {
            x += "</text:p><text:p>";
            inicio = true;
            continue;
        }
        inicio = false;
        switch (ch) {
            case '\t':
                x += "<text:tab/>";
                break;
            case '&':
                x += "&amp;";
                break;
            case '<':
                x += "&lt;";
                break;
            case '>':
                x += "&gt;";
                break;
            default:
                if (static_cast<unsigned char>(ch) >= 0x20) x.push_back(ch);
        }
    }
    // Unlike cerrarBlancos, even the first trailing blank goes into text:s, so "a  " ends with
    // <text:s text:c="2"/>.
    if (blancos > 0) {
        // Trailing blanks: all of them as text:s so none is lost.
        x += "<text:s text:c=\"" + std::to_string(blancos) + "\"/>";
    }
    x += "</text:p>";
}

void AnexarNumero(std::string& x, double v) {
    // 64 bytes holds any shortest double form, so to_chars cannot run out of room and r.ptr always
    // marks the end of the text.
    char buf[64];
    // The shortest round-trip form; xsd:double accepts both notations.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    x.append(buf, r.ptr);
}

void AnexarEntero(std::string& x, uint64_t v) {
    // 24 bytes fits the 20 digits of the largest uint64_t.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    x.append(buf, r.ptr);
}

// Appends the last two decimal digits of a non-negative v, zero padded: 7 gives "07", 2026 gives
// "26".
void Dos(std::string& x, int v) {
    x.push_back(static_cast<char>('0' + v / 10 % 10));
    x.push_back(static_cast<char>('0' + v % 10));
}

// content.xml, compressed as it is produced: the text of a large sheet
// never exists whole in memory.
void ContenidoXml(const THojaLibro& hoja, TDeflado& deflado) {
    // Everything is appended to deflado.bloque and handed to deflado.Vaciar once per row, with
    // Terminar after the closing tags.
    std::string& x = deflado.bloque;
    // 2 << 20 reserves 2 MiB for the block up front.
    x.reserve(2 << 20);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    x += kEspaciosNombres;
    x += "><office:automatic-styles>";
    // Style for Entero cells: a zero-decimal number format, so integers display without decimals
    // while the stored value stays a float.
    x += "<number:number-style style:name=\"NEnt\"><number:number number:decimal-places=\"0\" "
         "number:min-integer-digits=\"1\"/></number:number-style>";
    x += "<style:style style:name=\"ceEnt\" style:family=\"table-cell\" "
         "style:parent-style-name=\"Default\" style:data-style-name=\"NEnt\"/>";
    // One date style pair per entry of hoja.formatos; a FechaHora cell names its pair through its
    // indice as ceFecha<indice>.
    for (size_t i = 0; i < hoja.formatos.size(); ++i) {
        const std::string n = std::to_string(i);
        x += "<number:date-style style:name=\"NFecha" + n + "\">";
        x += ElementosEstiloFecha(hoja.formatos[i]);
        x += "</number:date-style><style:style style:name=\"ceFecha" + n +
             "\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
             "style:data-style-name=\"NFecha" +
             n + "\"/>";
    }
    x += "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"";
    AnexarEscapado(x, Utf8Saneado(hoja.nombre));
    x += "\"><table:table-column table:number-columns-repeated=\"";
    // One column element repeated to the widest row, at least 1 so an empty sheet still declares a
    // column.
    AnexarEntero(x, std::max<size_t>(1, hoja.MaxColumnas()));
    x += "\"/>";
    for (const auto& fila : hoja.filas) {
        x += "<table:table-row>";
        // Empty cells are only counted, and written as one repeated cell when a non-empty cell
        // follows; empties at the end of a row are never written. Example: Numero, Vacia, Vacia,
        // Texto gives the number, one cell repeated 2, then the text.
        size_t vacias = 0;
        bool alguna = false;
        for (const TCeldaLibro& c : fila) {
            if (c.tipo == TTipoCelda::Vacia) {
                ++vacias;
                continue;
            }
            if (vacias > 0) {
                x += "<table:table-cell table:number-columns-repeated=\"";
                AnexarEntero(x, vacias);
                x += "\"/>";
                vacias = 0;
            }
            alguna = true;
            switch (c.tipo) {
                case TTipoCelda::Numero:
                    x += "<table:table-cell office:value-type=\"float\" office:value=\"";
                    AnexarNumero(x, c.valor);
                    x += "\"/>";
                    break;
                // Entero differs from Numero only by the ceEnt style; its value is written the
                // same way, and LectorTabla reads it back as Numero.
                case TTipoCelda::Entero:
                    x += "<table:table-cell table:style-name=\"ceEnt\" office:value-type=\"float\" "
                         "office:value=\"";
                    AnexarNumero(x, c.valor);
                    x += "\"/>";
                    break;
                case TTipoCelda::FechaHora:
                    x += "<table:table-cell table:style-name=\"ceFecha";
                    AnexarEntero(x, c.indice);
                    x += "\" office:value-type=\"date\" office:date-value=\"";
                    // The cell's value is a day count, written as ISO text; its indice picks the
                    // date style.
                    x += FechaHoraAIsoOdf(c.valor);
                    x += "\"/>";
                    break;
                case TTipoCelda::Texto:
                    x += "<table:table-cell office:value-type=\"string\">";
                    // Text cells hold an index into hoja.textos, not the text itself.
                    AnexarParrafos(x, hoja.textos[c.indice]);
                    x += "</table:table-cell>";
                    break;
                case TTipoCelda::Vacia:
                    break;
            }
        }
        if (!alguna) x += "<table:table-cell/>";  // a row needs at least one cell
        x += "</table:table-row>";
        // Flushing once per row keeps the uncompressed text in memory to about one row rather than
        // the whole sheet.
        deflado.Vaciar();
    }
    x += "</table:table></office:spreadsheet></office:body></office:document-content>";
    // Completes the compressed stream that EscribirOds then stores with AgregarDeflado.
    deflado.Terminar();
}

// Minimal styles part defining the Default cell style that ceEnt and every ceFecha style name as
// parent.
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

// Lists the package root with the spreadsheet media type and the three XML parts; the mimetype
// entry itself is not listed.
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
           "</manifest:manifest>";
}

// ---------------------------------------------------------------- reading

// Appends an XML text with its character and entity references expanded.
// The parse leaves them in place: only texts need them, and expanding them
// everywhere costs a good part of the parse.
void AnexarSinEntidades(std::string& t, const char* x) {
    // Copies text up to each '&', then decodes the reference up to the next ';' into UTF-8.
    while (*x != '\0') {
        const char* amp = std::strchr(x, '&');
        if (amp == nullptr) {
            t += x;
            return;
        }
        t.append(x, amp);
        const char* fin = std::strchr(amp, ';');
        // An '&' with no later ';' ends the scan and the rest is copied as is.
        if (fin == nullptr) {
            t += amp;
            return;
        }
        // ref is the text between '&' and ';', for example "#x41" for "&#x41;".
        const std::string_view ref(amp + 1, static_cast<size_t>(fin - amp - 1));
        uint32_t cp = 0;
        if (ref == "lt") {
            cp = '<';
        } else if (ref == "gt") {
            cp = '>';
        } else if (ref == "amp") {
            cp = '&';
        } else if (ref == "quot") {
            cp = '"';
        } else if (ref == "apos") {
            cp = '\'';
        } else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const char* ini = ref.data() + (hex ? 2 : 1);
            const auto r = std::from_chars(ini, ref.data() + ref.size(), cp, hex ? 16 : 10);
            // Any parse failure, trailing junk, value above 0x10FFFF or a bare "#x" leaves cp at
            // 0, as does "&#0;", and the reference is kept as written. Example: "&#x41;" gives cp
            // 0x41 and appends 'A'.
            if (r.ec != std::errc() || r.ptr != ref.data() + ref.size() || cp > 0x10FFFF) cp = 0;
        }
        if (cp == 0) {  // not a reference we know: keep the text as it is
            t.append(amp, fin + 1);
        } else if (cp < 0x80) {
            t.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            t.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            t.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            t.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            t.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            t.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            t.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            t.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        x = fin + 1;
    }
}

// Reads one table:table into hoja, carrying the counts that the size caps need from row to row.
struct LectorTabla {
    // Reference to the sheet being filled; the reader must not outlive it.
    THojaLibro& hoja;
    // Pending empty rows are materialised only when a non-empty row follows, so trailing empty
    // rows never enter hoja.filas.
    size_t filasPendientes = 0;  // empty rows not yet materialised
    // Running total of materialised cells, repeats included, checked against kMaxCeldas.
    size_t celdas = 0;

    [[noreturn]] void Demasiado() const {
        throw Excepcion("La hoja del libro es demasiado grande");
    }

    // A missing or zero count reads as 1; larger counts are clipped to 16 times kMaxFilas, which
    // still exceeds both caps, so a clipped repeat that gets materialised still throws.
    static size_t Repeticion(const pugi::xml_node& n, const char* atributo) {
        const pugi::xml_attribute a = n.attribute(atributo);
        if (!a) return 1;
        const unsigned long long v = a.as_ullong(1);
        return v == 0 ? 1 : static_cast<size_t>(std::min<unsigned long long>(v, kMaxFilas * 16));
    }

    // Appends the text of a paragraph or span, recursing into child elements: text:s gives spaces
    // (count capped at 65536, 0 read as 1), text:tab a tab, text:line-break a line end;
    // annotations and notes are skipped with their contents.
    static void TextoDe(const pugi::xml_node& n, std::string& t) {
        for (pugi::xml_node h = n.first_child(); h; h = h.next_sibling()) {
            // Whitespace-only text nodes exist because LeerOds parses with parse_ws_pcdata, so
            // blanks between spans survive.
            if (h.type() == pugi::node_pcdata || h.type() == pugi::node_cdata) {
                AnexarSinEntidades(t, h.value());
                continue;
            }
            if (h.type() != pugi::node_element) continue;
            const char* nom = h.name();
            if (std::strcmp(nom, "text:s") == 0) {
                const size_t c =
                    std::min<unsigned long long>(h.attribute("text:c").as_ullong(1), 65536);
                t.append(c == 0 ? 1 : c, ' ');
            } else if (std::strcmp(nom, "text:tab") == 0) {
                t.push_back('\t');
            } else if (std::strcmp(nom, "text:line-break") == 0) {
                t.push_back('\n');
            } else if (std::strcmp(nom, "office:annotation") != 0 &&
                       std::strcmp(nom, "text:note") != 0) {
                TextoDe(h, t);
            }
        }
    }

    // The cell's content; Vacia when it holds nothing.
    TCeldaLibro Celda(const pugi::xml_node& c) {
        TCeldaLibro r;
        const char* tipo = c.attribute("office:value-type").value();
        // A cell covered by a merged neighbour is returned without content.
        if (std::strcmp(c.name(), "table:covered-table-cell") == 0) return r;
        // Percentage and currency cells keep only their numeric value, as Numero.
        if (std::strcmp(tipo, "float") == 0 || std::strcmp(tipo, "percentage") == 0 ||
            std::strcmp(tipo, "currency") == 0) {
            const char* v = c.attribute("office:value").value();
            const char* fin = v + std::strlen(v);
            double x = 0;
            const auto res = std::from_chars(v, fin, x);
            // The whole attribute must parse; a missing or partial value falls through to the
            // paragraph text below.
            if (res.ec == std::errc() && res.ptr == fin) {
                r.tipo = TTipoCelda::Numero;
                r.valor = x;
                return r;
            }
        } else if (std::strcmp(tipo, "date") == 0) {
            double t = 0;
            if (IsoOdfAFechaHora(c.attribute("office:date-value").value(), t)) {
                r.tipo = TTipoCelda::FechaHora;
                r.valor = t;
                return r;
            }
        } else if (std::strcmp(tipo, "time") == 0) {
            double t = 0;
            if (DuracionOdf(c.attribute("office:time-value").value(), t)) {
                r.tipo = TTipoCelda::FechaHora;
                r.valor = t;
                return r;
            }
        } else if (std::strcmp(tipo, "boolean") == 0) {
            r.tipo = TTipoCelda::Numero;
            r.valor = std::strcmp(c.attribute("office:boolean-value").value(), "true") == 0 ? 1 : 0;
            return r;
        }
        // Strings, and any value the file did not give in a readable form,
        // are taken from the paragraphs.
        std::string t;
        bool primero = true;
        // Paragraphs are joined with line ends, the reverse of how AnexarParrafos splits a text on
        // write.
        for (pugi::xml_node p = c.child("text:p"); p; p = p.next_sibling("text:p")) {
            if (!primero) t.push_back('\n');
            primero = false;
            TextoDe(p, t);
        }
        if (!t.empty()) {  // an empty text reads as an empty cell
            r.tipo = TTipoCelda::Texto;
            // The text goes into the sheet's text table and the cell keeps its index.
            r.indice = hoja.AgregarTexto(t);
        }
        return r;
    }

    void Fila(const pugi::xml_node& f) {
        std::vector<TCeldaLibro> celdasFila;
        size_t vacias = 0;
        for (pugi::xml_node c = f.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const char* nom = c.name();
            if (std::strcmp(nom, "table:table-cell") != 0 &&
                std::strcmp(nom, "table:covered-table-cell") != 0) {
                continue;
            }
            // A non-empty cell is copied rep times; an empty one only adds rep to vacias, so a
            // long empty run costs nothing unless a non-empty cell follows it.
            const size_t rep = Repeticion(c, "table:number-columns-repeated");
            const TCeldaLibro celda = Celda(c);
            if (celda.tipo == TTipoCelda::Vacia) {
                vacias += rep;
                continue;
            }
            // Checked before resizing, so the gap plus the repeats can never push the row past
            // kMaxColumnas; 16380 cells, a gap of 3 and rep 2 make 16385 and throw.
            if (celdasFila.size() + vacias + rep > kMaxColumnas) Demasiado();
            celdasFila.resize(celdasFila.size() + vacias);
            vacias = 0;
            for (size_t k = 0; k < rep; ++k) celdasFila.push_back(celda);
        }
        const size_t rep = Repeticion(f, "table:number-rows-repeated");
        // A row with no content, however repeated, is only counted.
        if (celdasFila.empty()) {
            filasPendientes += rep;
            return;
        }
        // Pending empty rows count toward the row cap, since they are about to be materialised.
        if (hoja.filas.size() + filasPendientes + rep > kMaxFilas) Demasiado();
        // Repeats count in full, so a row repeated a million times weighs as a million rows.
        celdas += celdasFila.size() * rep;
        if (celdas > kMaxCeldas) Demasiado();
        hoja.filas.resize(hoja.filas.size() + filasPendientes);
        filasPendientes = 0;
        // k starts at 1 because the last copy is moved rather than copied.
        for (size_t k = 1; k < rep; ++k) hoja.filas.push_back(celdasFila);
        hoja.filas.push_back(std::move(celdasFila));
    }

    // Recurses into row groups, header rows and row containers, so rows are read in document order
    // whatever their grouping; other children, such as column definitions, are skipped.
    void Filas(const pugi::xml_node& padre) {
        for (pugi::xml_node n = padre.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element) continue;
            const char* nom = n.name();
            if (std::strcmp(nom, "table:table-row") == 0) {
                Fila(n);
            } else if (std::strcmp(nom, "table:table-row-group") == 0 ||
                       std::strcmp(nom, "table:table-header-rows") == 0 ||
                       std::strcmp(nom, "table:table-rows") == 0) {
                Filas(n);
            }
        }
    }

    // "PT05H30M00S" (also with days and a fraction of seconds) in days.
    static bool DuracionOdf(std::string_view t, double& dias) {
        bool negativo = false;
        if (!t.empty() && t[0] == '-') {
            negativo = true;
            t.remove_prefix(1);
        }
        if (t.empty() || t[0] != 'P') return false;
        t.remove_prefix(1);
        double segundos = 0;
        bool enHora = false;
        while (!t.empty()) {
            if (t[0] == 'T') {
                enHora = true;
                t.remove_prefix(1);
                continue;
            }
            double v = 0;
            const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            // Each number must be followed by a unit letter; a number at the very end fails.
            if (r.ec != std::errc() || r.ptr == t.data() + t.size()) return false;
            const char u = *r.ptr;
            t.remove_prefix(static_cast<size_t>(r.ptr - t.data()) + 1);
            // D is accepted only before T, and H, M and S only after it; anything else, including
            // Y or a month M, fails. Example: "PT05H30M00S" gives 19800 seconds, about 0.2292
            // days.
            if (u == 'D' && !enHora) {
                segundos += v * 86400;
            } else if (u == 'H' && enHora) {
                segundos += v * 3600;
            } else if (u == 'M' && enHora) {
                segundos += v * 60;
            } else if (u == 'S' && enHora) {
                segundos += v;
            } else {
                return false;
            }
        }
        dias = (negativo ? -segundos : segundos) / 86400.0;
        return true;
    }
};

}  // namespace

// Formats a day count as ISO date and time for office:date-value: year padded to four digits with
// '-' when negative, two-digit fields, milliseconds only when non-zero. Example: year 25, 4 March,
// 06:07:08.009 gives "0025-03-04T06:07:08.009".
std::string FechaHoraAIsoOdf(double t) {
    const PartesFechaHora p = DescomponerFechaHora(t);
    std::string x;
    if (p.anio < 0) x.push_back('-');
    const int a = std::abs(p.anio);
    if (a < 1000) x.append(a < 10 ? "000" : a < 100 ? "00" : "0");
    x += std::to_string(a);
    x.push_back('-');
    Dos(x, p.mes);
    x.push_back('-');
    Dos(x, p.dia);
    x.push_back('T');
    Dos(x, p.hora);
    x.push_back(':');
    Dos(x, p.minuto);
    x.push_back(':');
    Dos(x, p.segundo);
    if (p.milisegundo != 0) {
        x.push_back('.');
        x.push_back(static_cast<char>('0' + p.milisegundo / 100));
        Dos(x, p.milisegundo % 100);
    }
    return x;
}

// Parses office:date-value text into a day count; the time part is optional and any text after the
// last field read, such as a zone, is ignored.
bool IsoOdfAFechaHora(std::string_view t, double& r) {
    // Reads at most 9 digits, so int cannot overflow, and fails when fewer than minimo were read;
    // more are accepted, as in a five-digit year.
    const auto numero = [&](size_t& i, size_t minimo, int& v) {
        const size_t ini = i;
        v = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - ini < 9) {
            v = v * 10 + (t[i] - '0');
            ++i;
        }
        return i - ini >= minimo;
    };
    size_t i = 0;
    bool negativo = false;
    if (i < t.size() && t[i] == '-') {
        negativo = true;
        ++i;
    }
    PartesFechaHora p;
    if (!numero(i, 4, p.anio) || i >= t.size() || t[i++] != '-') return false;
    if (negativo) p.anio = -p.anio;
    if (!numero(i, 2, p.mes) || i >= t.size() || t[i++] != '-') return false;
    if (!numero(i, 2, p.dia)) return false;
    double fraccionSegundo = 0;
    if (i < t.size() && t[i] == 'T') {
        ++i;
        if (!numero(i, 2, p.hora) || i >= t.size() || t[i++] != ':') return false;
        if (!numero(i, 2, p.minuto) || i >= t.size() || t[i++] != ':') return false;
        if (!numero(i, 2, p.segundo)) return false;
        // Both '.' and ',' start a fraction, whose digits are read as "0.<digits>", so ".5" adds
        // half a second.
        if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
            const size_t ini = i;
            ++i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
            std::string f = "0." + std::string(t.substr(ini + 1, i - ini - 1));
            std::from_chars(f.data(), f.data() + f.size(), fraccionSegundo);
        }
        // 24:00:00 is refused rather than taken as the next day; any other hour above 23 fails the
        // range check below.
        if (p.hora == 24 && p.minuto == 0 && p.segundo == 0) return false;
    }
    if (!FechaValida(p.anio, p.mes, p.dia) || p.hora > 23 || p.minuto > 59 || p.segundo > 59) {
        return false;
    }
    // For a negative day the time of day is subtracted, so the fraction moves away from zero: day
    // -1 at 12:00 gives -1.5.
    const double dia = DiaDeFecha(p.anio, p.mes, p.dia);
    const double fraccion =
        ((p.hora * 60.0 + p.minuto) * 60.0 + p.segundo + fraccionSegundo) / 86400.0;
    r = dia < 0 ? dia - fraccion : dia + fraccion;
    return true;
}

// Translates a date format text into number:date-style children: runs of y, m, d, h, n or s in any
// case become elements, while quoted text and other characters become number:text literals.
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
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(formato[i])));
        // An unclosed quote takes the rest of the format as literal.
        if (formato[i] == '"') {  // quoted literal text
            size_t j = formato.find('"', i + 1);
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
        while (j < n && std::tolower(static_cast<unsigned char>(formato[j])) == c) ++j;
        const size_t largo = j - i;
        // A run of two or more is long and one is short for month number, day, hours, minutes and
        // seconds; years need three for long, so "yy" is short and "yyyy" long.
        const char* estilo = largo >= 2 ? "long" : "short";
        char tipo = c;
        if (c == 'm') {
            // Minutes when right after an hour or right before a second run.
            size_t k = j;
            while (k < n && !std::isalpha(static_cast<unsigned char>(formato[k]))) ++k;
            const bool antesDeSegundos =
                k < n && std::tolower(static_cast<unsigned char>(formato[k])) == 's';
            // Only runs of one or two m can be minutes, so "hh:mm" gives hours then minutes while
            // "dd/mm/yyyy" and "hh mmm" give months.
            if ((anterior == 'h' || antesDeSegundos) && largo <= 2) tipo = 'n';
        }
        cerrarLiteral();
        switch (tipo) {
            case 'y':
                x += std::string("<number:year number:style=\"") + (largo >= 3 ? "long" : "short") +
                     "\"/>";
                break;
            case 'm':
                // Three or more m are a month name, four or more its long form; d works the same
                // way for the day of week.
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
        // Minutes are recorded as 'n' rather than 'm', so an m run after minutes does not pass the
        // hour rule.
        anterior = tipo == 'n' ? 'n' : c;
        i = j;
    }
    cerrarLiteral();
    return x;
}

void EscribirOds(const THojaLibro& hoja, const std::string& archivo) {
    // Checked before TZipEscritura is constructed, so an oversized sheet throws before any zip
    // work starts.
    if (hoja.filas.size() > kMaxFilas || hoja.MaxColumnas() > kMaxColumnas) {
        throw Excepcion("No se puede escribir el libro \"" + archivo +
                        "\": la hoja excede 1048576 filas o 16384 columnas");
    }
    TZipEscritura zip(archivo);
    // ODF expects mimetype as the first entry of the package, stored uncompressed; it is added
    // first and with false where the other parts pass true.
    zip.Agregar("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false);
    TDeflado contenido;
    // content.xml is built and compressed in full before it is added, and the other parts follow
    // it.
    ContenidoXml(hoja, contenido);
    zip.AgregarDeflado("content.xml", contenido);
    zip.Agregar("styles.xml", EstilosXml(), true);
    zip.Agregar("meta.xml", MetaXml(), true);
    zip.Agregar("META-INF/manifest.xml", ManifiestoXml(), true);
    zip.Cerrar();
}

THojaLibro LeerOds(const std::string& archivo) {
    const TZipLectura zip(archivo);
    // The parse modifies this string in place, so contenido must outlive doc and every node read
    // from it.
    std::string contenido = zip.Leer("content.xml");
    pugi::xml_document doc;
    // parse_minimal skips escape expansion, which AnexarSinEntidades does for the name and texts
    // only; parse_ws_pcdata keeps whitespace-only text so blanks inside paragraphs survive.
    const pugi::xml_parse_result r = doc.load_buffer_inplace(
        contenido.data(), contenido.size(), pugi::parse_minimal | pugi::parse_ws_pcdata);
    if (!r) {
        throw Excepcion("No se puede leer el libro \"" + archivo +
                        "\": content.xml: " + r.description());
    }
    // Only the first table:table is read; child on a missing node yields an empty node, so a
    // broken chain ends in the test below.
    const pugi::xml_node tabla = doc.child("office:document-content")
                                     .child("office:body")
                                     .child("office:spreadsheet")
                                     .child("table:table");
    if (!tabla) throw Excepcion("No se puede leer el libro \"" + archivo + "\": no tiene hojas");
    THojaLibro hoja;
    AnexarSinEntidades(hoja.nombre, tabla.attribute("table:name").value());
    LectorTabla lector{hoja};
    // Any Excepcion raised while reading rows is rethrown with the file name in front.
    try {
        lector.Filas(tabla);
    } catch (const Excepcion& e) {
        throw Excepcion("No se puede leer el libro \"" + archivo + "\": " + e.what());
    }
    return hoja;
}

}  // namespace varn
