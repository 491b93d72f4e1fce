/*
 * Writes a one-sheet Excel 97-2003 workbook. FlujoLibro lays out a BIFF8 stream in two parts. The
 * globals come first: codepage, window, fonts, number formats, cell formats, style, the sheet
 * entry and the shared-string table. The sheet follows: its BOF, dimensions, window and one record
 * per non-empty cell. EscribirXls wraps that stream in a compound file and writes it out. Texts
 * pass through ATextoBiff into UTF-16 units, and Flujo appends little-endian fields, filling in
 * each record's length when the record is closed. The sheet's stream offset is known only after
 * the globals are written, so the sheet entry is patched afterwards.
 */
#include "series/xls_formato.h"

#include <cstdio>
#include <cstring>

#include "series/xls_cfb.h"
#include "series/xlsx_formato.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"

namespace varn {
namespace {

constexpr size_t kMaxFilas = 65536;
constexpr size_t kMaxColumnas = 256;
// Largest data part of one record; the shared-string table overflows into CONTINUE records past
// this.
constexpr size_t kMaxDatosRegistro = 8224;
// These cell-format indices follow from the write order below: 15 style formats (0..14), then
// general 15, integer 16, and one per date format from 17.
constexpr uint16_t kXfGeneral = 15, kXfEntero = 16, kXfPrimeraFecha = 17;
constexpr uint16_t kPrimerFormatoPropio = 164;

// Record ids.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D,
                   kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293,
                   kBoundsheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kDimensions = 0x0200,
                   kWindow2 = 0x023E, kNumber = 0x0203, kLabelSst = 0x00FD;

// A BIFF8 text: UTF-16 code units, and whether all fit in 8 bits.
struct TextoBiff {
    std::u16string unidades;
    // True when every code point fits in one byte, so the text is stored one byte per character.
    bool compacto = true;
};

// The lead byte alone sets the sequence length, and the continuation bytes are taken as
// Utf8Saneado leaves them. A Latin-1 text such as "Año" stays compact.
TextoBiff ATextoBiff(std::string_view utf8) {
    const std::string t = Utf8Saneado(utf8);
    TextoBiff r;
    r.unidades.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        uint32_t cp = 0;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c < 0xE0) {
            cp = c & 0x1Fu;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0Fu;
            n = 3;
        } else {
            cp = c & 0x07u;
            n = 4;
        }
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3Fu);
        i += n;
        // Code points above U+FFFF become surrogate pairs: U+1F600 gives 0xD83D 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r.unidades.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            r.unidades.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            r.unidades.push_back(static_cast<char16_t>(cp));
        }
        if (cp > 0xFF) r.compacto = false;
    }
    return r;
}

// A growing byte buffer. b is public so FlujoLibro can patch bytes and append raw text directly.
class Flujo {
  public:
    std::string b;

    void U8(uint8_t v) { b.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v & 0xFF));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v & 0xFFFF));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // The double's IEEE bits, written low word first.
    void Doble(double x) {
        uint64_t v;
        std::memcpy(&v, &x, sizeof v);
        U32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
        U32(static_cast<uint32_t>(v >> 32));
    }
    // Writes units desde..desde+n-1: the low byte only for compact texts, otherwise both bytes,
    // low first.
    void Caracteres(const TextoBiff& t, size_t desde, size_t n) {
        for (size_t i = desde; i < desde + n; ++i) {
            U8(static_cast<uint8_t>(t.unidades[i] & 0xFF));
            if (!t.compacto) U8(static_cast<uint8_t>(t.unidades[i] >> 8));
        }
    }
    // Starts a record and returns the position of its length field.
    size_t Abrir(uint16_t id) {
        U16(id);
        U16(0);
        return b.size() - 2;
    }
    // The length counts the bytes after the length field. Records are not nested, so each Abrir is
    // closed before the next record is opened.
    void Cerrar(size_t posLargo) {
        const size_t largo = b.size() - posLargo - 2;
        b[posLargo] = static_cast<char>(largo & 0xFF);
        b[posLargo + 1] = static_cast<char>(largo >> 8);
    }
};

void Bof(Flujo& f, uint16_t tipo) {
    const size_t p = f.Abrir(kBof);
    f.U16(0x0600);  // BIFF8
    f.U16(tipo);    // 0x0005 globals, 0x0010 worksheet
    f.U16(0x0DBB);  // build
    f.U16(0x07CC);  // year
    f.U32(0x00000041);
    f.U32(0x00000006);
    f.Cerrar(p);
}

// A record made only of 16-bit words; an empty list gives an empty record such as EOF.
void Registro(Flujo& f, uint16_t id, std::initializer_list<uint16_t> palabras) {
    const size_t p = f.Abrir(id);
    for (uint16_t w : palabras) f.U16(w);
    f.Cerrar(p);
}

void Fuente(Flujo& f) {
    const size_t p = f.Abrir(kFont);
    f.U16(200);     // 10 pt
    f.U16(0);       // plain
    f.U16(0x7FFF);  // automatic colour
    f.U16(400);     // normal weight
    f.U16(0);
    f.U8(0);
    f.U8(0);
    f.U8(0);
    f.U8(0);
    f.U8(5);  // "Arial", 8-bit characters
    f.U8(0);
    f.b += "Arial";
    f.Cerrar(p);
}

void Xf(Flujo& f, uint16_t formato, bool estilo) {
    const size_t p = f.Abrir(kXf);
    f.U16(0);  // font 0
    f.U16(formato);
    f.U16(estilo ? 0xFFF5 : 0x0001);  // style XF: locked, parent none; cell XF: parent 0
    f.U8(0x20);                       // general alignment, bottom
    f.U8(0);
    f.U8(0);
    f.U8(estilo ? 0x00 : (formato != 0 ? 0x04 : 0x00));  // the cell sets its number format
    f.U32(0);
    f.U32(0);
    f.U16(0x20C0);
    f.Cerrar(p);
}

// SST with every text of the sheet, in order, continued over CONTINUE
// records: a string header never splits, and a string whose characters
// continue in the next record has them preceded by its flags byte.
void TablaTextos(Flujo& f, const std::vector<TextoBiff>& textos, uint32_t usos) {
    // The header holds the total number of text cells, then the number of distinct entries, which
    // is textos.size() because empty texts were dropped.
    size_t p = f.Abrir(kSst);
    f.U32(usos);
    f.U32(static_cast<uint32_t>(textos.size()));
    // Bytes still free in the record whose length field sits at p.
    const auto libre = [&] { return kMaxDatosRegistro - (f.b.size() - p - 2); };
    for (const TextoBiff& t : textos) {
        const size_t ancho = t.compacto ? 1 : 2;
        // A string's header (2-byte count and flags byte) plus one character must fit. If they do
        // not, a CONTINUE record is started so the header is never split.
        if (libre() < 3 + ancho) {
            f.Cerrar(p);
            p = f.Abrir(kContinue);
        }
        f.U16(static_cast<uint16_t>(t.unidades.size()));
        f.U8(t.compacto ? 0 : 1);
        size_t hecho = 0;
        while (hecho < t.unidades.size()) {
            // If 8000 bytes remain for a compact 10000-character text, 8000 characters go here. A
            // CONTINUE record then opens with the flags byte again, followed by the last 2000
            // characters.
            size_t cabe = libre() / ancho;
            if (cabe == 0) {
                f.Cerrar(p);
                p = f.Abrir(kContinue);
                f.U8(t.compacto ? 0 : 1);
                cabe = libre() / ancho;
            }
            const size_t n = std::min(cabe, t.unidades.size() - hecho);
            f.Caracteres(t, hecho, n);
            hecho += n;
        }
    }
    f.Cerrar(p);
}

std::string FlujoLibro(const THojaLibro& hoja) {
    // Texts in SST order: the sheet's text table without its empty texts,
    // whose cells are left empty (an empty SST string makes some readers,
    // FreeXL among them, refuse the whole file).
    constexpr uint32_t kSinTexto = 0xFFFFFFFF;
    std::vector<TextoBiff> textos;
    // Maps each sheet text to its table position, or to kSinTexto for an empty text.
    std::vector<uint32_t> indiceSst(hoja.textos.size(), kSinTexto);
    textos.reserve(hoja.textos.size());
    for (size_t i = 0; i < hoja.textos.size(); ++i) {
        if (hoja.textos[i].empty()) continue;
        indiceSst[i] = static_cast<uint32_t>(textos.size());
        textos.push_back(ATextoBiff(hoja.textos[i]));
        // The limit counts UTF-16 units, so a character outside the BMP uses two of them.
        if (textos.back().unidades.size() > kMaxCaracteresCeldaExcel) {
            throw Excepcion("un texto excede 32767 caracteres");
        }
    }
    const auto vacia = [&](const TCeldaLibro& c) {
        return c.tipo == TTipoCelda::Vacia ||
               (c.tipo == TTipoCelda::Texto && indiceSst[c.indice] == kSinTexto);
    };
    // The number of text cells, which the SST header records as its total count.
    uint32_t usos = 0;
    size_t celdas = 0;
    for (const auto& fila : hoja.filas) {
        for (const auto& c : fila) {
            if (vacia(c)) continue;
            ++celdas;
            if (c.tipo == TTipoCelda::Texto) ++usos;
        }
    }

    Flujo f;
    f.b.reserve(4096 + celdas * 18 + hoja.textos.size() * 16);
    Bof(f, 0x0005);
    // Code page 1200 declares the workbook's texts as UTF-16.
    Registro(f, kCodepage, {1200});
    Registro(f, kWindow1, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258});
    for (int i = 0; i < 5; ++i) Fuente(f);
    // Custom formats are numbered from 164 in the order of hoja.formatos. Each passes through
    // FormatoFechaExcel, so "hh:nn" is stored as "hh:mm".
    for (size_t i = 0; i < hoja.formatos.size(); ++i) {
        const TextoBiff t = ATextoBiff(FormatoFechaExcel(hoja.formatos[i]));
        const size_t p = f.Abrir(kFormat);
        f.U16(static_cast<uint16_t>(kPrimerFormatoPropio + i));
        f.U16(static_cast<uint16_t>(t.unidades.size()));
        f.U8(t.compacto ? 0 : 1);
        f.Caracteres(t, 0, t.unidades.size());
        f.Cerrar(p);
    }
    // The 15 style formats come first so that the cell formats land at 15, 16 and 17 onward. A
    // date cell with indice 2 therefore uses format 19, which carries number format 166.
    for (int i = 0; i < 15; ++i) Xf(f, 0, true);
    Xf(f, 0, false);  // 15: general
    Xf(f, 1, false);  // 16: integer "0"
    for (size_t i = 0; i < hoja.formatos.size(); ++i) {
        Xf(f, static_cast<uint16_t>(kPrimerFormatoPropio + i), false);
    }
    {
        const size_t p = f.Abrir(kStyle);
        f.U16(0x8000);  // built-in style on XF 0
        f.U8(0);        // "Normal"
        f.U8(0xFF);
        f.Cerrar(p);
    }
    // An empty name becomes "x". substr cuts at 31 bytes of UTF-8, not at 31 characters.
    const TextoBiff nombre = ATextoBiff(hoja.nombre.empty() ? "x" : hoja.nombre.substr(0, 31));
    const size_t p = f.Abrir(kBoundsheet);
    // Position of the sheet's BOF offset, which is not yet known.
    const size_t posDesplazamiento = f.b.size();
    f.U32(0);  // sheet BOF position, patched below
    f.U8(0);   // visible
    f.U8(0);   // worksheet
    f.U8(static_cast<uint8_t>(nombre.unidades.size()));
    f.U8(nombre.compacto ? 0 : 1);
    f.Caracteres(nombre, 0, nombre.unidades.size());
    f.Cerrar(p);
    TablaTextos(f, textos, usos);
    Registro(f, kEof, {});

    // The stream offset of the sheet's BOF is the value the sheet entry must hold; it is known
    // only now that the globals are complete.
    const auto hojaEn = static_cast<uint32_t>(f.b.size());
    for (int i = 0; i < 4; ++i) {
        f.b[posDesplazamiento + i] = static_cast<char>((hojaEn >> (8 * i)) & 0xFF);
    }
    Bof(f, 0x0010);
    {
        // First row 0, rows past the last, first column 0, columns past the last.
        const size_t q = f.Abrir(kDimensions);
        f.U32(0);
        f.U32(static_cast<uint32_t>(hoja.filas.size()));
        f.U16(0);
        f.U16(static_cast<uint16_t>(hoja.MaxColumnas()));
        f.U16(0);
        f.Cerrar(q);
    }
    Registro(f, kWindow2, {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0});
    for (size_t i = 0; i < hoja.filas.size(); ++i) {
        const auto& fila = hoja.filas[i];
        for (size_t j = 0; j < fila.size(); ++j) {
            const TCeldaLibro& c = fila[j];
            if (vacia(c)) continue;
            // One record per non-empty cell: row, column, cell format, then either the table index
            // or the double.
            const size_t q = f.Abrir(c.tipo == TTipoCelda::Texto ? kLabelSst : kNumber);
            f.U16(static_cast<uint16_t>(i));
            f.U16(static_cast<uint16_t>(j));
            switch (c.tipo) {
                case TTipoCelda::Texto:
                    f.U16(kXfGeneral);
                    f.U32(indiceSst[c.indice]);
                    break;
                case TTipoCelda::Numero:
                    f.U16(kXfGeneral);
                    f.Doble(c.valor);
                    break;
                case TTipoCelda::Entero:
                    f.U16(kXfEntero);
                    f.Doble(c.valor);
                    break;
                case TTipoCelda::FechaHora:
                    // The date format chosen by the cell is at 17 plus its format index.
                    f.U16(static_cast<uint16_t>(kXfPrimeraFecha + c.indice));
                    f.Doble(c.valor);
                    break;
                case TTipoCelda::Vacia:
                    break;
            }
            f.Cerrar(q);
        }
    }
    Registro(f, kEof, {});
    return std::move(f.b);
}

}  // namespace

void EscribirXls(const THojaLibro& hoja, TArchivoAtomico& salida) {
    const std::string archivo = salida.Destino().string();
    const auto fallo = [&](const std::string& motivo) {
        return Excepcion("No se puede escribir el libro \"" + archivo + "\": " + motivo);
    };
    // Checked before building anything, so every row and column index fits its 16-bit field; 65536
    // rows end at index 65535.
    if (hoja.filas.size() > kMaxFilas || hoja.MaxColumnas() > kMaxColumnas) {
        throw fallo("un libro .xls admite hasta 65536 filas y 256 columnas");
    }
    std::string flujo;
    try {
        // Errors raised while building are rethrown with the file's name.
        flujo = FlujoLibro(hoja);
    } catch (const Excepcion& e) {
        throw fallo(e.what());
    }
    const std::string cfb = ContenedorCfb("Workbook", flujo);
    // The whole compound file goes out in one write to the handle returned by salida.Abrir.
    if (std::fwrite(cfb.data(), 1, cfb.size(), salida.Abrir()) != cfb.size()) {
        throw fallo("error de escritura");
    }
}

}  // namespace varn
