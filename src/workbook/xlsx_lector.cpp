/*
 * Reads the first worksheet of an .xlsx into a THojaLibro. LeerXlsx finds the sheet's part through
 * xl/workbook.xml and its relationships. It loads the shared strings into a vector indexed by <si>
 * position and the cell formats into a per-index date flag. It then walks <sheetData> row by row,
 * placing each cell at its reference or after the previous cell. Each part is parsed in place from
 * a string the caller keeps alive, and a malformed part, reference, index or number throws through
 * FalloLectura.
 */
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <unordered_map>

#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "workbook/excel_comun.h"
#include "workbook/ods_formato.h"
#include "workbook/xlsx_formato.h"

namespace varn::detalle {
namespace {

// Cells of the grid a read may build (as in the .ods reader): 2^25 cells are
// 512 MiB, which a few KB of cells in far columns can ask for.
constexpr size_t kMaxCeldas = size_t{1} << 25;

[[noreturn]] void FalloLectura(const std::string& archivo, const std::string& motivo) {
    throw Excepcion("No se puede leer el libro \"" + archivo + "\": " + motivo);
}

// load_buffer_inplace parses inside buffer and the nodes point into it, so buffer must outlive the
// returned document; that is why each caller passes its own string. parse_escapes decodes entity
// references, and parse_ws_pcdata keeps whitespace-only text such as a <t> holding a single space.
pugi::xml_document Analizar(const TZipLectura& zip, const std::string& nombre,
                            const std::string& archivo, std::string& buffer) {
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

// Returns an empty node when there is no match. pugixml calls on an empty node return empty
// results, so chains such as Hijo(Hijo(d, "a"), "b") need no checks.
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
    size_t c = 0;
    int letras = 0;
    // At most four letters and eight digits are read; lowercase letters, '$' or anything left over
    // make the reference malformed. Example "AB3": c = 1 * 26 + 2 = 28 and f = 3, giving columna
    // 27 and fila 2.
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
    // Row 0 is rejected because references are 1-based.
    if (letras == 0 || digitos == 0 || *r != '\0' || f == 0) return false;
    columna = c - 1;
    fila = f - 1;
    return true;
}

std::string RutaHoja(const TZipLectura& zip, const std::string& archivo, std::string& nombre) {
    std::string b1, b2;
    const pugi::xml_document libro = Analizar(zip, "xl/workbook.xml", archivo, b1);
    const pugi::xml_node hojas = Hijo(Hijo(libro, "workbook"), "sheets");
    const pugi::xml_node hoja = Hijo(hojas, "sheet");
    if (!hoja) FalloLectura(archivo, "no tiene hojas");
    // The name and id are copied into strings because their text lives in b1, which does not
    // outlast this function.
    nombre = hoja.attribute("name").value();
    const std::string id = Atributo(hoja, "id").value();
    if (zip.Existe("xl/_rels/workbook.xml.rels")) {
        const pugi::xml_document rel = Analizar(zip, "xl/_rels/workbook.xml.rels", archivo, b2);
        for (pugi::xml_node r = Hijo(rel, "Relationships").first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || id != r.attribute("Id").value()) continue;
            std::string destino = r.attribute("Target").value();
            // A Target starting with '/' is read from the package root; any other Target is taken
            // relative to xl/.
            if (!destino.empty() && destino[0] == '/') return destino.substr(1);
            return "xl/" + destino;
        }
    }
    // Without the relationships part or a matching Id, the usual first-sheet path is assumed.
    return "xl/worksheets/sheet1.xml";
}

}  // namespace

THojaLibro LeerXlsx(const std::string& archivo) {
    const TZipLectura zip(RutaDeTexto(archivo), "No se puede leer el libro \"" + archivo + "\": ");
    if (!zip.Existe("xl/workbook.xml")) FalloLectura(archivo, "falta xl/workbook.xml");
    std::string nombreHoja;
    const std::string rutaHoja = RutaHoja(zip, archivo, nombreHoja);

    // Shared strings.
    std::vector<std::string> compartidos;
    if (zip.Existe("xl/sharedStrings.xml")) {
        std::string b;
        const pugi::xml_document d = Analizar(zip, "xl/sharedStrings.xml", archivo, b);
        // A string's position in compartidos is the number a t="s" cell holds. Children other than
        // <si> are skipped without taking a number.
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
            // Maps each custom format id to whether its code is a date or time format; a later
            // duplicate id overrides an earlier one.
            propios[f.attribute("numFmtId").as_uint()] =
                EsFormatoFechaExcel(f.attribute("formatCode").value());
        }
        for (pugi::xml_node xf = Hijo(raiz, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
            if (xf.type() != pugi::node_element) continue;
            const unsigned id = xf.attribute("numFmtId").as_uint();
            const auto p = propios.find(id);
            // A custom format with the same id overrides the built-in meaning. Otherwise built-in
            // ids 14–22, 27–36, 45–47 and 50–58 count as dates. A position in estiloFecha is the
            // xf index that a cell's s= names.
            const bool fecha = p != propios.end()
                                   ? p->second
                                   : (id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
                                         (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
            estiloFecha.push_back(fecha);
        }
    }

    // b must outlive d for the whole walk below.
    std::string b;
    const pugi::xml_document d = Analizar(zip, rutaHoja, archivo, b);
    const pugi::xml_node datos = Hijo(Hijo(d, "worksheet"), "sheetData");
    THojaLibro hoja;
    hoja.nombre = nombreHoja;
    size_t siguienteFila = 0;
    size_t celdasGrilla = 0;
    for (pugi::xml_node fila = datos.first_child(); fila; fila = fila.next_sibling()) {
        if (fila.type() != pugi::node_element || std::strcmp(Local(fila), "row") != 0) continue;
        // A row without r= follows the previous one: after r="5", an unnumbered row is index 5,
        // the sixth row.
        size_t f = siguienteFila;
        if (pugi::xml_attribute r = fila.attribute("r")) {
            const unsigned long long v = r.as_ullong(0);
            if (v == 0 || v > kMaxFilasXlsx) FalloLectura(archivo, "fila inválida");
            f = static_cast<size_t>(v - 1);
        }
        siguienteFila = f + 1;
        size_t siguienteColumna = 0;
        for (pugi::xml_node c = fila.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || std::strcmp(Local(c), "c") != 0) continue;
            // A cell's own reference overrides both the row's number and the running column.
            // Without one, the cell takes the next column in the current row.
            size_t fc = f, cc = siguienteColumna;
            if (pugi::xml_attribute r = c.attribute("r")) {
                if (!Referencia(r.value(), fc, cc) || cc >= kMaxColumnasXlsx) {
                    FalloLectura(archivo, std::string("celda inválida ") + r.value());
                }
            }
            siguienteColumna = cc + 1;
            const char* t = c.attribute("t").value();
            const char* v = Hijo(c, "v").text().get();
            TCeldaLibro celda;
            if (std::strcmp(t, "s") == 0) {
                // A missing or non-numeric <v> gives ~0, which fails the bounds check below.
                const unsigned long long i = Hijo(c, "v").text().as_ullong(~0ULL);
                if (i >= compartidos.size()) FalloLectura(archivo, "texto compartido inexistente");
                // An empty shared string leaves the cell empty instead of storing an empty text.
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
                // An ISO date that IsoOdfAFechaHora cannot parse leaves the cell empty.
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
                // An s beyond the cellXfs list, or a workbook with no styles part, gives a plain
                // number.
                celda.tipo = std::strcmp(t, "b") != 0 && s < estiloFecha.size() && estiloFecha[s]
                                 ? TTipoCelda::FechaHora
                                 : TTipoCelda::Numero;
                celda.valor = x;
            }
            if (celda.tipo == TTipoCelda::Vacia) continue;
            // Cells far apart would make a huge grid out of a small file.
            const size_t ancho = fc < hoja.filas.size() ? hoja.filas[fc].size() : 0;
            if (cc >= ancho) celdasGrilla += cc + 1 - ancho;
            if (celdasGrilla > kMaxCeldas) FalloLectura(archivo, "la hoja es demasiado grande");
            hoja.Celda(fc, cc) = celda;
        }
    }
    return hoja;
}

}  // namespace varn::detalle
