// Reader of Excel 97-2003 (BIFF8) workbooks: the first worksheet of the
// "Workbook" stream into a THojaLibro. See xls_formato.h for what is read.
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "support/bytes_le.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "workbook/excel_comun.h"
#include "workbook/utf8.h"
#include "workbook/xls_cfb.h"
#include "workbook/xls_formato.h"

namespace varn::detalle {
namespace {

// Files larger than 1 GiB are rejected before their bytes are loaded into memory.
constexpr uint64_t kMaxArchivo = 1ULL << 30;
// Numero and Texto drop any cell whose column is 256 or more, because BIFF8 sheets have at most
// 256 columns.
constexpr size_t kMaxColumnasBiff8 = 256;

// Record ids.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kDatemode = 0x0022,
                   kFormat = 0x041E, kXf = 0x00E0, kSst = 0x00FC, kBoundsheet = 0x0085,
                   kNumber = 0x0203, kRk = 0x027E, kMulrk = 0x00BD, kLabelSst = 0x00FD,
                   kLabel = 0x0204, kRstring = 0x00D6, kBoolerr = 0x0205, kFormula = 0x0006,
                   kString = 0x0207;

// Internal failure reason. LeerXls catches it and rethrows an Excepcion that names the file.
struct Fallo {
    std::string motivo;
};

// Fields of a record's data, which may be shorter than its fields say.
void Cabe(std::string_view b, size_t p, size_t n) {
    // Throws when the n bytes starting at p run past the record's data, so a short record fails
    // instead of being read out of bounds.
    if (p + n > b.size()) throw Fallo{"registro truncado"};
}

uint16_t L16(std::string_view b, size_t p) {
    Cabe(b, p, 2);
    return le::LeerU16(b, p);
}

uint32_t L32(std::string_view b, size_t p) {
    Cabe(b, p, 4);
    return le::LeerU32(b, p);
}

double Doble(std::string_view b, size_t p) {
    Cabe(b, p, 8);
    return le::LeerF64(b, p);
}

// When bit 1 is set, the upper 30 bits are a signed integer, and the arithmetic shift keeps its
// sign. For example, 0x192 gives 100. Otherwise those bits are the high 32 bits of a double whose
// low 32 bits are zero, so 0x3FF00000 gives 1.0. Bit 0 then divides by 100, so 0x193 gives 1.
double Rk(uint32_t rk) {
    double x;
    if (rk & 2) {
        x = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t v = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&x, &v, sizeof x);
    }
    return (rk & 1) ? x / 100 : x;
}

// Bytes of a record and its CONTINUE records, read across their borders.
// Characters of a string split over a border are preceded, in the next
// piece, by a new flags byte saying whether they are 8- or 16-bit.
class Trozos {
  public:
    // The first piece is the record's data, possibly past a fixed header. The others are its
    // CONTINUE records, in order.
    explicit Trozos(std::vector<std::string_view> trozos) : t_(std::move(trozos)) {}

    // Steps past pieces that have been fully consumed, so the readers below go on seamlessly in
    // the next piece. Returns true only when every piece is exhausted.
    bool Fin() {
        while (i_ < t_.size() && p_ >= t_[i_].size()) {
            ++i_;
            p_ = 0;
        }
        return i_ >= t_.size();
    }
    uint8_t U8() {
        if (Fin()) throw Fallo{"texto truncado"};
        return static_cast<uint8_t>(t_[i_][p_++]);
    }
    // Built from two single-byte reads, so the value is little-endian and may straddle a piece
    // border.
    uint16_t U16() {
        const uint16_t a = U8();
        return static_cast<uint16_t>(a | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t a = U16();
        return a | static_cast<uint32_t>(U16()) << 16;
    }
    // Skips n bytes across borders. Throws if the pieces end first.
    void Saltar(uint64_t n) {
        while (n > 0) {
            if (Fin()) throw Fallo{"texto truncado"};
            const size_t k = std::min<uint64_t>(n, t_[i_].size() - p_);
            p_ += k;
            n -= k;
        }
    }
    // An XLUnicodeString (cch already read when `cch` is given).
    std::string Texto(uint16_t cch) {
        // Bit 0 means 16-bit characters, bit 3 means a 2-byte rich-text run count follows, and bit
        // 2 means a 4-byte extension size follows. They are read in that order.
        const uint8_t flags = U8();
        bool ancho = flags & 1;
        const uint16_t runs = (flags & 8) ? U16() : 0;
        const uint32_t ext = (flags & 4) ? U32() : 0;
        std::string r;
        // cch is only a lower bound on the UTF-8 length.
        r.reserve(cch);
        uint32_t alto = 0;  // pending high surrogate
        for (uint16_t k = 0; k < cch; ++k) {
            // The border is tested before each character rather than through Fin, because a
            // character that starts a new piece is preceded by a fresh flags byte. Only bit 0 of
            // that byte is used. Actual throws when no piece is left.
            if (p_ >= Actual().size()) {  // characters continue in the next piece
                ++i_;
                p_ = 0;
                ancho = U8() & 1;
            }
            const uint32_t u = ancho ? U16() : U8();
            // A high surrogate is held back and produces nothing until the next character shows
            // whether it completes a pair.
            if (u >= 0xD800 && u < 0xDC00) {
                alto = u;
                continue;
            }
            // A pair is combined into one code point. For example, 0xD83D followed by 0xDE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (u >= 0xDC00 && u < 0xE000 && alto != 0) {
                AnexarUtf8(r, 0x10000 + ((alto - 0xD800) << 10) + (u - 0xDC00));
            } else {
                // A low surrogate with no pending high surrogate is passed on as it is. A high
                // surrogate followed by a non-surrogate is dropped when alto is reset. A second
                // high surrogate replaces the first, and a high surrogate that ends the string is
                // dropped.
                AnexarUtf8(r, u);
            }
            alto = 0;
        }
        // The formatting runs (4 bytes each) and the extension data come after the characters and
        // are skipped. This leaves the position at the next string, which the SST loop depends on.
        Saltar(4ULL * runs + ext);
        return r;
    }

  private:
    std::string_view Actual() {
        if (i_ >= t_.size()) throw Fallo{"texto truncado"};
        return t_[i_];
    }
    std::vector<std::string_view> t_;
    // i_ is the current piece and p_ the offset within it.
    size_t i_ = 0, p_ = 0;
};

// datos views the stream passed to Registros, so it is valid only while that stream lives.
struct Registro {
    uint16_t id = 0;
    std::string_view datos;
};

// Walks records laid out as a 2-byte id, a 2-byte length and then the data, starting at byte
// desde.
class Registros {
  public:
    explicit Registros(std::string_view flujo, size_t desde = 0) : f_(flujo), p_(desde) {}
    bool Siguiente(Registro& r) {
        // Fewer than 4 bytes left ends the walk quietly. A header whose length runs past the end
        // throws instead.
        if (p_ + 4 > f_.size()) return false;
        r.id = L16(f_, p_);
        const uint16_t largo = L16(f_, p_ + 2);
        if (p_ + 4 + largo > f_.size()) throw Fallo{"registro truncado"};
        r.datos = f_.substr(p_ + 4, largo);
        p_ += 4 + largo;
        return true;
    }
    // The CONTINUE records that follow, consumed.
    std::vector<std::string_view> Continuaciones() {
        // Peeks at the next record's id without consuming it and stops at the first record that is
        // not CONTINUE, so that record is still returned by Siguiente.
        std::vector<std::string_view> r;
        while (p_ + 4 <= f_.size() && L16(f_, p_) == kContinue) {
            Registro c;
            Siguiente(c);
            r.push_back(c.datos);
        }
        return r;
    }

  private:
    std::string_view f_;
    size_t p_;
};

// Built-in format ids treated as dates or times when no FORMAT record in the book redefines them.
bool FormatoIncorporadoDeFecha(uint16_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

class LectorBiff {
  public:
    explicit LectorBiff(std::string_view flujo) : f_(flujo) {}

    // Reads in two passes: first the globals from the start of the stream up to their EOF, then
    // the sheet substream at the offset its BOUNDSHEET gives.
    THojaLibro Leer() {
        Registros globales(f_);
        Registro r;
        // The first record must be a BOF of version 0x0600, which is BIFF8.
        if (!globales.Siguiente(r) || r.id != kBof || L16(r.datos, 0) != 0x0600) {
            throw Fallo{"no es un libro BIFF8 (Excel 97-2003)"};
        }
        // formatoFecha maps a format id to whether its code is a date format. formatoDeXf holds
        // each XF's format id in record order, so a cell's XF index is its position in that
        // vector.
        std::unordered_map<uint16_t, bool> formatoFecha;
        std::vector<uint16_t> formatoDeXf;
        bool fecha1904 = false;
        int64_t posHoja = -1;
        THojaLibro hoja;
        while (globales.Siguiente(r) && r.id != kEof) {
            switch (r.id) {
                case kDatemode:
                    fecha1904 = L16(r.datos, 0) == 1;
                    break;
                case kFormat: {
                    // FORMAT holds a 2-byte format id followed by a string with a 16-bit length.
                    // The min only avoids an out-of-range substr; a short record still throws in
                    // L16. A custom format overrides the built-in meaning of its id.
                    Trozos t({r.datos.substr(std::min<size_t>(2, r.datos.size()))});
                    const std::string codigo = t.Texto(t.U16());
                    formatoFecha[L16(r.datos, 0)] = EsFormatoFechaExcel(codigo);
                    break;
                }
                case kXf:
                    formatoDeXf.push_back(L16(r.datos, 2));
                    break;
                case kBoundsheet:
                    // The first worksheet (type 0).
                    if (posHoja < 0 && r.datos.size() >= 8 && r.datos[5] == 0) {
                        posHoja = L32(r.datos, 0);
                        Trozos t({r.datos.substr(6)});
                        hoja.nombre = t.Texto(t.U8());
                    }
                    break;
                case kSst: {
                    // SST holds 4-byte total and unique counts, with the strings from byte 8 on.
                    // Its CONTINUE records are gathered first, because strings may span them.
                    std::vector<std::string_view> trozos = {
                        r.datos.substr(std::min<size_t>(8, r.datos.size()))};
                    for (auto c : globales.Continuaciones()) trozos.push_back(c);
                    Trozos t(std::move(trozos));
                    const uint32_t unicos = L32(r.datos, 4);
                    // Stops at the unique count or when the data runs out, so a table shorter than
                    // its count is accepted. A LABELSST that points past it throws later.
                    for (uint32_t i = 0; i < unicos && !t.Fin(); ++i)
                        sst_.push_back(t.Texto(t.U16()));
                    break;
                }
                default:
                    break;
            }
        }
        // Fails when no worksheet was found or its offset lies outside the stream.
        if (posHoja < 0 || static_cast<size_t>(posHoja) >= f_.size()) throw Fallo{"no tiene hojas"};
        // Each XF's date flag is resolved once here, so every cell needs only an index lookup.
        esFecha_.resize(formatoDeXf.size());
        for (size_t i = 0; i < formatoDeXf.size(); ++i) {
            const uint16_t id = formatoDeXf[i];
            const auto p = formatoFecha.find(id);
            esFecha_[i] = p != formatoFecha.end() ? p->second : FormatoIncorporadoDeFecha(id);
        }
        // 1462 days separate the two origins: serial 0 of a 1904 book becomes 1462, which is
        // 1904-01-01 counted from 1899-12-30.
        desplazamientoFecha_ = fecha1904 ? 1462.0 : 0.0;

        Registros celdas(f_, static_cast<size_t>(posHoja));
        if (!celdas.Siguiente(r) || r.id != kBof) throw Fallo{"hoja ilegible"};
        // A FORMULA with a string result leaves its cell pending. The text arrives in the
        // following STRING record.
        bool formulaConTexto = false;
        size_t filaFormula = 0, columnaFormula = 0;
        while (celdas.Siguiente(r) && r.id != kEof) {
            const std::string_view d = r.datos;
            switch (r.id) {
                case kNumber:
                    Numero(hoja, L16(d, 0), L16(d, 2), L16(d, 4), Doble(d, 6));
                    break;
                case kRk:
                    Numero(hoja, L16(d, 0), L16(d, 2), L16(d, 4), Rk(L32(d, 6)));
                    break;
                case kMulrk: {
                    const uint16_t fila = L16(d, 0);
                    const uint16_t primera = L16(d, 2);
                    // MULRK holds the row and first column, then 6-byte (XF, RK) pairs, with a
                    // 2-byte last column at the end. With 24 bytes, pairs end at 10, 16 and 22,
                    // all within 22, so there are 3 cells.
                    for (size_t k = 0; d.size() >= 6 && 4 + 6 * k + 6 <= d.size() - 2; ++k) {
                        Numero(hoja, fila, static_cast<uint16_t>(primera + k), L16(d, 4 + 6 * k),
                               Rk(L32(d, 6 + 6 * k)));
                    }
                    break;
                }
                case kLabelSst: {
                    // The XF at byte 4 is not used for text. The 4-byte SST index is at byte 6.
                    const uint32_t i = L32(d, 6);
                    if (i >= sst_.size()) throw Fallo{"texto compartido inexistente"};
                    Texto(hoja, L16(d, 0), L16(d, 2), sst_[i]);
                    break;
                }
                case kLabel:
                case kRstring: {
                    // Both records hold the text at byte 6 with a 16-bit length. RSTRING's
                    // formatting runs after it are never read.
                    Trozos t({d.substr(std::min<size_t>(6, d.size()))});
                    Texto(hoja, L16(d, 0), L16(d, 2), t.Texto(t.U16()));
                    break;
                }
                case kBoolerr: {
                    // Byte 6 is the value and byte 7 is 0 for a boolean or nonzero for an error.
                    // Booleans become the numbers 0 or 1 with XF 0xFFFF, so they never read as
                    // dates.
                    if (d.size() < 8) throw Fallo{"registro truncado"};
                    const auto v = static_cast<uint8_t>(d[6]);
                    if (d[7] == 0) {
                        Numero(hoja, L16(d, 0), L16(d, 2), 0xFFFF, v);
                    } else {
                        Texto(hoja, L16(d, 0), L16(d, 2), TextoError(v));
                    }
                    break;
                }
                case kFormula: {
                    if (d.size() < 14) throw Fallo{"registro truncado"};
                    const uint16_t fila = L16(d, 0), columna = L16(d, 2);
                    // The cached result takes bytes 6 to 13. When bytes 12 and 13 are 0xFFFF, byte
                    // 6 gives the kind (0 text, 1 boolean, 2 error) and byte 8 the value. Any
                    // other kind leaves no cell.
                    if (L16(d, 12) != 0xFFFF) {
                        Numero(hoja, fila, columna, L16(d, 4), Doble(d, 6));
                    } else if (d[6] == 0) {  // the text follows in a STRING record
                        formulaConTexto = true;
                        filaFormula = fila;
                        columnaFormula = columna;
                    } else if (d[6] == 1) {
                        Numero(hoja, fila, columna, 0xFFFF, static_cast<uint8_t>(d[8]));
                    } else if (d[6] == 2) {
                        Texto(hoja, fila, columna, TextoError(static_cast<uint8_t>(d[8])));
                    }
                    break;
                }
                case kString:
                    // A STRING with no pending formula is ignored, and its CONTINUE records then
                    // fall to the default case.
                    if (formulaConTexto) {
                        // STRING data begins directly with the 16-bit character count.
                        std::vector<std::string_view> trozos = {d};
                        for (auto c : celdas.Continuaciones()) trozos.push_back(c);
                        Trozos t(std::move(trozos));
                        Texto(hoja, filaFormula, columnaFormula, t.Texto(t.U16()));
                        formulaConTexto = false;
                    }
                    break;
                default:
                    break;
            }
        }
        return hoja;
    }

  private:
    // Unknown error codes fall through to "#N/A".
    static std::string TextoError(uint8_t codigo) {
        switch (codigo) {
            case 0x00:
                return "#NULL!";
            case 0x07:
                return "#DIV/0!";
            case 0x0F:
                return "#VALUE!";
            case 0x17:
                return "#REF!";
            case 0x1D:
                return "#NAME?";
            case 0x24:
                return "#NUM!";
            default:
                return "#N/A";
        }
    }

    // An XF index beyond the known XFs, such as 0xFFFF, makes a plain number. Date-times are
    // shifted to the 1899-12-30 origin.
    void Numero(THojaLibro& hoja, size_t fila, size_t columna, uint16_t xf, double x) {
        if (columna >= kMaxColumnasBiff8) return;
        TCeldaLibro& c = hoja.Celda(fila, columna);
        const bool fecha = xf < esFecha_.size() && esFecha_[xf];
        c.tipo = fecha ? TTipoCelda::FechaHora : TTipoCelda::Numero;
        c.valor = fecha ? x + desplazamientoFecha_ : x;
    }

    // An empty text makes no cell. The text is stored in the sheet, and the cell keeps the index
    // that AgregarTexto returns.
    static void Texto(THojaLibro& hoja, size_t fila, size_t columna, const std::string& t) {
        if (t.empty() || columna >= kMaxColumnasBiff8) return;
        const uint32_t i = hoja.AgregarTexto(t);
        TCeldaLibro& c = hoja.Celda(fila, columna);
        c.tipo = TTipoCelda::Texto;
        c.indice = i;
    }

    // Records and string views point into this stream, which LeerXls keeps alive while Leer runs.
    std::string_view f_;
    std::vector<std::string> sst_;
    std::vector<bool> esFecha_;
    double desplazamientoFecha_ = 0.0;
};

}  // namespace

THojaLibro LeerXls(const std::string& archivo) {
    const auto fallo = [&](const std::string& motivo) {
        return Excepcion("No se puede leer el libro \"" + archivo + "\": " + motivo);
    };
    // Opening at the end lets tellg report the file size.
    std::ifstream entrada(RutaDeTexto(archivo), std::ios::binary | std::ios::ate);
    if (!entrada) throw fallo("no se puede abrir");
    const std::streamoff tamano = entrada.tellg();
    // A negative size means tellg failed.
    if (tamano < 0 || static_cast<uint64_t>(tamano) > kMaxArchivo) throw fallo("tamaño inválido");
    std::string bytes(static_cast<size_t>(tamano), '\0');
    entrada.seekg(0);
    entrada.read(bytes.data(), tamano);
    if (!entrada) throw fallo("error de lectura");
    try {
        std::string flujo;
        if (!LeerFlujoCfb(bytes, "Workbook", flujo)) throw Fallo{"no tiene un flujo Workbook"};
        // The raw file is released before parsing, since only the extracted stream is used from
        // here on.
        bytes.clear();
        bytes.shrink_to_fit();
        return LectorBiff(flujo).Leer();
    } catch (const Fallo& f) {
        throw fallo(f.motivo);
    } catch (const Excepcion& e) {
        throw fallo(e.what());
    }
}

}  // namespace varn::detalle
