#include "workbook/xls_formato.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/archivo_atomico.h"
#include "support/bytes_le.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "workbook/excel_comun.h"
#include "workbook/utf8.h"
#include "workbook/xls_cfb.h"

namespace varn::detalle {
namespace {

constexpr size_t kMaxFilas = 65536;
constexpr size_t kMaxColumnas = 256;
constexpr size_t kMaxDatosRegistro = 8224;
constexpr uint16_t kXfGeneral = 15, kXfEntero = 16, kXfMarca = 17, kXfPrimeraFecha = 18;
// Font records: index 4 does not exist in BIFF, so the sixth record is font 6.
constexpr uint16_t kFuenteMarca = 6;
// Palette entries (default palette: 8 is the first of 56) given the marks'
// colours by the PALETTE record.
constexpr uint8_t kColorFondo = 22, kColorTexto = 23;
constexpr uint16_t kPrimerFormatoPropio = 164;

// Record ids.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D,
                   kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293,
                   kBoundsheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kDimensions = 0x0200,
                   kWindow2 = 0x023E, kNumber = 0x0203, kLabelSst = 0x00FD, kPalette = 0x0092,
                   kColinfo = 0x007D, kPane = 0x0041, kSupbook = 0x01AE, kExternsheet = 0x0017,
                   kName = 0x0018;

// The default BIFF8 palette (entries 8 to 63), as RRGGBB.
constexpr uint32_t kPaleta[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// A BIFF8 text: UTF-16 code units, and whether all fit in 8 bits.
struct TextoBiff {
    std::u16string unidades;
    bool compacto = true;
};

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

class Flujo {
  public:
    std::string b;

    void U8(uint8_t v) { b.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) { le::AnadirU16(b, v); }
    void U32(uint32_t v) { le::AnadirU32(b, v); }
    void Doble(double x) { le::AnadirF64(b, x); }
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
    void Cerrar(size_t posLargo) {
        le::EscribirU16(b, posLargo, static_cast<uint16_t>(b.size() - posLargo - 2));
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

void Registro(Flujo& f, uint16_t id, std::initializer_list<uint16_t> palabras) {
    const size_t p = f.Abrir(id);
    for (uint16_t w : palabras) f.U16(w);
    f.Cerrar(p);
}

void Fuente(Flujo& f, uint16_t color = 0x7FFF) {
    const size_t p = f.Abrir(kFont);
    f.U16(200);    // 10 pt
    f.U16(0);      // plain
    f.U16(color);  // palette index, 0x7FFF automatic
    f.U16(400);    // normal weight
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

void Xf(Flujo& f, uint16_t formato, bool estilo, bool marca = false) {
    const size_t p = f.Abrir(kXf);
    f.U16(marca ? kFuenteMarca : 0);
    f.U16(formato);
    f.U16(estilo ? 0xFFF5 : 0x0001);  // style XF: locked, parent none; cell XF: parent 0
    f.U8(0x20);                       // general alignment, bottom
    f.U8(0);
    f.U8(0);
    // What the cell sets itself: its number format, and for a mark its font
    // and fill.
    f.U8(estilo ? 0x00 : static_cast<uint8_t>((formato != 0 ? 0x04 : 0x00) | (marca ? 0x48 : 0)));
    f.U32(0);
    f.U32(marca ? 0x04000000 : 0);  // fill pattern 1: solid
    // Pattern colours: foreground (the fill of a solid pattern), background.
    f.U16(static_cast<uint16_t>((marca ? kColorFondo : 0x40) | 0x41 << 7));
    f.Cerrar(p);
}

// The default palette with the marks' two colours in their entries.
void Paleta(Flujo& f) {
    const size_t p = f.Abrir(kPalette);
    f.U16(56);
    for (size_t i = 0; i < 56; ++i) {
        uint32_t rgb = kPaleta[i];
        if (i + 8 == kColorFondo)
            rgb = static_cast<uint32_t>(std::strtoul(kColorFondoMarca, nullptr, 16));
        if (i + 8 == kColorTexto)
            rgb = static_cast<uint32_t>(std::strtoul(kColorTextoMarca, nullptr, 16));
        f.U8(static_cast<uint8_t>(rgb >> 16));
        f.U8(static_cast<uint8_t>(rgb >> 8 & 0xFF));
        f.U8(static_cast<uint8_t>(rgb & 0xFF));
        f.U8(0);
    }
    f.Cerrar(p);
}

// SST with every text of the sheet, in order, continued over CONTINUE
// records: a string header never splits, and a string whose characters
// continue in the next record has them preceded by its flags byte.
void TablaTextos(Flujo& f, const std::vector<TextoBiff>& textos, uint32_t usos) {
    size_t p = f.Abrir(kSst);
    f.U32(usos);
    f.U32(static_cast<uint32_t>(textos.size()));
    const auto libre = [&] { return kMaxDatosRegistro - (f.b.size() - p - 2); };
    for (const TextoBiff& t : textos) {
        const size_t ancho = t.compacto ? 1 : 2;
        if (libre() < 3 + ancho) {
            f.Cerrar(p);
            p = f.Abrir(kContinue);
        }
        f.U16(static_cast<uint16_t>(t.unidades.size()));
        f.U8(t.compacto ? 0 : 1);
        size_t hecho = 0;
        while (hecho < t.unidades.size()) {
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

// One worksheet's substream. indiceSst maps the sheet's texts to SST entries
// (kSinTexto for an empty text, whose cell is left empty: an empty SST string
// makes some readers, FreeXL among them, refuse the whole file).
constexpr uint32_t kSinTexto = 0xFFFFFFFF;

void Hoja(Flujo& f, const THojaLibro& hoja, bool primera, const std::vector<uint32_t>& indiceSst,
          const std::vector<uint32_t>& formatos) {
    Bof(f, 0x0010);
    for (size_t j = 0; j < hoja.anchos.size(); ++j) {
        if (!(hoja.anchos[j] > 0)) continue;
        // 1/256 of a digit's width, with the margin Excel adds to a column.
        const double ancho = std::min((hoja.anchos[j] + 0.71) * 256.0, 65535.0);
        Registro(f, kColinfo,
                 {static_cast<uint16_t>(j), static_cast<uint16_t>(j), static_cast<uint16_t>(ancho),
                  kXfGeneral, 0, 0});
    }
    {
        const size_t q = f.Abrir(kDimensions);
        f.U32(0);
        f.U32(static_cast<uint32_t>(hoja.filas.size()));
        f.U16(0);
        f.U16(static_cast<uint16_t>(hoja.MaxColumnas()));
        f.U16(0);
        f.Cerrar(q);
    }
    for (size_t i = 0; i < hoja.filas.size(); ++i) {
        const auto& fila = hoja.filas[i];
        for (size_t j = 0; j < fila.size(); ++j) {
            const TCeldaLibro& c = fila[j];
            if (c.tipo == TTipoCelda::Vacia ||
                (c.tipo == TTipoCelda::Texto && indiceSst[c.indice] == kSinTexto)) {
                continue;
            }
            const size_t q = f.Abrir(c.tipo == TTipoCelda::Texto ? kLabelSst : kNumber);
            f.U16(static_cast<uint16_t>(i));
            f.U16(static_cast<uint16_t>(j));
            switch (c.tipo) {
                case TTipoCelda::Texto:
                    f.U16(kXfGeneral);
                    f.U32(indiceSst[c.indice]);
                    break;
                case TTipoCelda::Numero:
                    f.U16(c.estilo == TEstiloCelda::Marca ? kXfMarca : kXfGeneral);
                    f.Doble(c.valor);
                    break;
                case TTipoCelda::Entero:
                    f.U16(kXfEntero);
                    f.Doble(c.valor);
                    break;
                case TTipoCelda::FechaHora:
                    f.U16(static_cast<uint16_t>(kXfPrimeraFecha + formatos[c.indice]));
                    f.Doble(c.valor);
                    break;
                case TTipoCelda::Vacia:
                    break;
            }
            f.Cerrar(q);
        }
    }
    // Grid lines, headers, zeros, outline symbols; the first sheet selected
    // and shown; frozen panes without a split bar.
    const auto filas = static_cast<uint16_t>(std::max(0, hoja.filasFijas));
    const auto columnas = static_cast<uint16_t>(std::max(0, hoja.columnasFijas));
    const bool fijos = filas > 0 || columnas > 0;
    uint16_t opciones = 0x00B6;
    if (primera) opciones |= 0x0600;
    if (fijos) opciones |= 0x0108;
    Registro(f, kWindow2, {opciones, 0, 0, 0x40, 0, 0, 0, 0, 0});
    if (fijos) {
        const size_t q = f.Abrir(kPane);
        f.U16(columnas);
        f.U16(filas);
        f.U16(filas);                                  // first row shown below the split
        f.U16(columnas);                               // first column shown right of the split
        f.U8(filas > 0 ? (columnas > 0 ? 0 : 2) : 1);  // active pane: the scrolling one
        f.U8(0);
        f.Cerrar(q);
    }
    Registro(f, kEof, {});
}

// Print titles: the built-in name Print_Titles (code 7) of each sheet that
// has them, a 3-D reference to its rows through this book's own SUPBOOK and
// one EXTERNSHEET entry per such sheet. Nothing when no sheet has them.
void TitulosDeImpresion(Flujo& f, const std::vector<THojaLibro>& hojas) {
    std::vector<uint16_t> conTitulos;
    for (size_t h = 0; h < hojas.size(); ++h) {
        if (hojas[h].filasTitulo > 0) conTitulos.push_back(static_cast<uint16_t>(h));
    }
    if (conTitulos.empty()) return;
    Registro(f, kSupbook, {static_cast<uint16_t>(hojas.size()), 0x0401});
    {
        const size_t p = f.Abrir(kExternsheet);
        f.U16(static_cast<uint16_t>(conTitulos.size()));
        for (const uint16_t h : conTitulos) {
            f.U16(0);  // the SUPBOOK above
            f.U16(h);
            f.U16(h);
        }
        f.Cerrar(p);
    }
    for (size_t i = 0; i < conTitulos.size(); ++i) {
        const THojaLibro& hoja = hojas[conTitulos[i]];
        const auto primera = static_cast<uint16_t>(std::min(hoja.primeraFilaTitulo, 65535));
        const auto ultima = static_cast<uint16_t>(
            std::min<int64_t>(int64_t{hoja.primeraFilaTitulo} + hoja.filasTitulo - 1, 65535));
        const size_t p = f.Abrir(kName);
        f.U16(0x0020);  // built-in name
        f.U8(0);        // no keyboard shortcut
        f.U8(1);        // name length: one code
        f.U16(11);      // formula length
        f.U16(0);
        f.U16(static_cast<uint16_t>(conTitulos[i] + 1));  // the sheet it belongs to, from 1
        f.U8(0);
        f.U8(0);
        f.U8(0);
        f.U8(0);
        f.U8(0);     // name as 8-bit characters
        f.U8(0x07);  // Print_Titles
        f.U8(0x3B);  // ptgArea3d: whole rows primera..ultima
        f.U16(static_cast<uint16_t>(i));
        f.U16(primera);
        f.U16(ultima);
        f.U16(0);
        f.U16(0x00FF);
        f.Cerrar(p);
    }
}

std::string FlujoLibro(const std::vector<THojaLibro>& hojas) {
    // Texts of every sheet in one SST, in order, without the empty ones.
    std::vector<TextoBiff> textos;
    std::vector<std::vector<uint32_t>> indiceSst(hojas.size());
    uint32_t usos = 0;
    size_t celdas = 0;
    for (size_t h = 0; h < hojas.size(); ++h) {
        const THojaLibro& hoja = hojas[h];
        indiceSst[h].assign(hoja.textos.size(), kSinTexto);
        for (size_t i = 0; i < hoja.textos.size(); ++i) {
            if (hoja.textos[i].empty()) continue;
            indiceSst[h][i] = static_cast<uint32_t>(textos.size());
            textos.push_back(ATextoBiff(hoja.textos[i]));
            if (textos.back().unidades.size() > kMaxCaracteresCeldaExcel) {
                throw Excepcion("un texto excede 32767 caracteres");
            }
        }
        for (const auto& fila : hoja.filas) {
            for (const auto& c : fila) {
                if (c.tipo == TTipoCelda::Vacia) continue;
                if (c.tipo == TTipoCelda::Texto) {
                    if (indiceSst[h][c.indice] == kSinTexto) continue;
                    ++usos;
                }
                ++celdas;
            }
        }
    }
    const TFormatosLibro formatos = FormatosDeLibro(hojas);

    Flujo f;
    f.b.reserve(4096 + celdas * 18 + textos.size() * 16);
    Bof(f, 0x0005);
    Registro(f, kCodepage, {1200});
    Registro(f, kWindow1, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258});
    for (int i = 0; i < 5; ++i) Fuente(f);
    Fuente(f, kColorTexto);  // font 6: marks
    for (size_t i = 0; i < formatos.formatos.size(); ++i) {
        const TextoBiff t = ATextoBiff(FormatoFechaExcel(formatos.formatos[i]));
        const size_t p = f.Abrir(kFormat);
        f.U16(static_cast<uint16_t>(kPrimerFormatoPropio + i));
        f.U16(static_cast<uint16_t>(t.unidades.size()));
        f.U8(t.compacto ? 0 : 1);
        f.Caracteres(t, 0, t.unidades.size());
        f.Cerrar(p);
    }
    for (int i = 0; i < 15; ++i) Xf(f, 0, true);
    Xf(f, 0, false);        // 15: general
    Xf(f, 1, false);        // 16: integer "0"
    Xf(f, 0, false, true);  // 17: mark
    for (size_t i = 0; i < formatos.formatos.size(); ++i) {
        Xf(f, static_cast<uint16_t>(kPrimerFormatoPropio + i), false);
    }
    {
        const size_t p = f.Abrir(kStyle);
        f.U16(0x8000);  // built-in style on XF 0
        f.U8(0);        // "Normal"
        f.U8(0xFF);
        f.Cerrar(p);
    }
    Paleta(f);
    std::vector<size_t> posDesplazamiento;
    for (const THojaLibro& hoja : hojas) {
        const TextoBiff nombre = ATextoBiff(hoja.nombre.empty() ? "x" : hoja.nombre.substr(0, 31));
        const size_t p = f.Abrir(kBoundsheet);
        posDesplazamiento.push_back(f.b.size());
        f.U32(0);  // sheet BOF position, patched below
        f.U8(0);   // visible
        f.U8(0);   // worksheet
        f.U8(static_cast<uint8_t>(nombre.unidades.size()));
        f.U8(nombre.compacto ? 0 : 1);
        f.Caracteres(nombre, 0, nombre.unidades.size());
        f.Cerrar(p);
    }
    TitulosDeImpresion(f, hojas);
    TablaTextos(f, textos, usos);
    Registro(f, kEof, {});

    for (size_t h = 0; h < hojas.size(); ++h) {
        le::EscribirU32(f.b, posDesplazamiento[h], static_cast<uint32_t>(f.b.size()));
        Hoja(f, hojas[h], h == 0, indiceSst[h], formatos.deHoja[h]);
    }
    return std::move(f.b);
}

}  // namespace

void EscribirXls(const std::vector<THojaLibro>& hojas, TArchivoAtomico& salida) {
    const std::string archivo = TextoDeRuta(salida.Destino());
    const auto fallo = [&](const std::string& motivo) {
        return Excepcion("No se puede escribir el libro \"" + archivo + "\": " + motivo);
    };
    for (const THojaLibro& hoja : hojas) {
        if (hoja.filas.size() > kMaxFilas || hoja.MaxColumnas() > kMaxColumnas ||
            hoja.anchos.size() > kMaxColumnas) {
            throw fallo("un libro .xls admite hasta 65536 filas y 256 columnas");
        }
    }
    std::string flujo;
    try {
        flujo = FlujoLibro(hojas);
    } catch (const Excepcion& e) {
        throw fallo(e.what());
    }
    const std::string cfb = ContenedorCfb("Workbook", flujo);
    if (std::fwrite(cfb.data(), 1, cfb.size(), salida.Abrir()) != cfb.size()) {
        throw fallo("error de escritura");
    }
}

}  // namespace varn::detalle
