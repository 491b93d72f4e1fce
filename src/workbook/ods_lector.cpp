// Reader of .ods workbooks: content.xml is inflated in pieces and scanned as
// a stream of tags and texts, so a large sheet needs neither its whole XML
// text nor a document tree in memory. See ods_formato.h for what is read.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "workbook/ods_formato.h"
#include "workbook/utf8.h"

namespace varn::detalle {
namespace {

constexpr size_t kMaxFilas = 1048576;
constexpr size_t kMaxColumnas = 16384;
// Cells a read may materialise (repeated cells included) before the file is
// taken as hostile: 2^25 cells are a 512 MiB grid, which a few hundred bytes
// of repeated rows can ask for; a series workbook of years of 10-minute rows
// needs far fewer.
constexpr size_t kMaxCeldas = size_t{1} << 25;
// Inflated pieces start small (most content.xml parts are a few KB) and
// double up to kPieza, so a small workbook costs no megabyte buffer.
constexpr size_t kPrimeraPieza = 1 << 14;
constexpr size_t kPieza = 1 << 20;
constexpr size_t kMaxEtiqueta = 16 << 20;  // one tag, comment or CDATA section

struct Fallo {
    std::string motivo;
};

// Appends an XML text with its character and entity references expanded.
void AnexarSinEntidades(std::string& t, std::string_view x) {
    while (!x.empty()) {
        const size_t amp = x.find('&');
        if (amp == std::string_view::npos) {
            t.append(x);
            return;
        }
        t.append(x.substr(0, amp));
        const size_t fin = x.find(';', amp);
        if (fin == std::string_view::npos) {
            t.append(x.substr(amp));
            return;
        }
        const std::string_view ref = x.substr(amp + 1, fin - amp - 1);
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
            if (r.ec != std::errc() || r.ptr != ref.data() + ref.size() || cp > 0x10FFFF) cp = 0;
        }
        if (cp == 0) {  // not a reference we know: keep the text as it is
            t.append(x.substr(amp, fin - amp + 1));
        } else {
            AnexarUtf8(t, cp);
        }
        x.remove_prefix(fin + 1);
    }
}

// Value of attribute `nombre` in the attribute text of a tag ("" if absent).
std::string_view Atributo(std::string_view atributos, std::string_view nombre) {
    size_t i = 0;
    const size_t n = atributos.size();
    while (i < n) {
        while (i < n && static_cast<unsigned char>(atributos[i]) <= ' ') ++i;
        const size_t ini = i;
        while (i < n && atributos[i] != '=' && static_cast<unsigned char>(atributos[i]) > ' ') ++i;
        const std::string_view clave = atributos.substr(ini, i - ini);
        while (i < n && atributos[i] != '=') ++i;
        ++i;
        while (i < n && atributos[i] != '"' && atributos[i] != '\'') ++i;
        if (i >= n) return {};
        const char comilla = atributos[i++];
        const size_t v = i;
        while (i < n && atributos[i] != comilla) ++i;
        if (clave == nombre) return atributos.substr(v, std::min(i, n) - v);
        ++i;
    }
    return {};
}

size_t Repeticion(std::string_view atributos, std::string_view nombre) {
    const std::string_view v = Atributo(atributos, nombre);
    if (v.empty()) return 1;
    unsigned long long r = 1;
    std::from_chars(v.data(), v.data() + v.size(), r);
    return r == 0 ? 1 : static_cast<size_t>(std::min<unsigned long long>(r, kMaxFilas * 16));
}

// "PT05H30M00S" (also with days and a fraction of seconds) in days.
bool DuracionOdf(std::string_view t, double& dias) {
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
        if (r.ec != std::errc() || r.ptr == t.data() + t.size()) return false;
        const char u = *r.ptr;
        t.remove_prefix(static_cast<size_t>(r.ptr - t.data()) + 1);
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

// The XML of content.xml as events: tags (name, attribute text, whether it
// closes itself) and the texts between them. Views stay valid until the next
// call.
class Escaner {
  public:
    enum class Evento { Fin, Texto, Apertura, Cierre };

    explicit Escaner(TZipFlujo& flujo) : flujo_(flujo) {}

    Evento Siguiente() {
        for (;;) {
            if (p_ >= b_.size() && !Cargar()) return Evento::Fin;
            if (b_[p_] != '<') {
                // The whole text up to the next tag, so that no reference is
                // split between two pieces.
                size_t menor;
                while ((menor = b_.find('<', p_)) == std::string::npos) {
                    if (b_.size() - p_ > kMaxEtiqueta || !Cargar()) {
                        menor = b_.size();
                        break;
                    }
                }
                texto_ = std::string_view(b_).substr(p_, menor - p_);
                p_ = menor;
                return Evento::Texto;
            }
            // A markup construct: make sure it is whole in the buffer.
            const auto hasta = [&](std::string_view fin, size_t desde) {
                size_t f;
                while ((f = b_.find(fin, p_ + desde)) == std::string::npos) {
                    if (b_.size() - p_ > kMaxEtiqueta || !Cargar()) throw Fallo{"XML truncado"};
                }
                return f;
            };
            while (b_.size() - p_ < 9 && Cargar()) {
            }
            const std::string_view inicio = std::string_view(b_).substr(p_, 9);
            if (inicio.substr(0, 4) == "<!--") {
                p_ = hasta("-->", 4) + 3;
                continue;
            }
            if (inicio == "<![CDATA[") {
                const size_t f = hasta("]]>", 9);
                texto_ = std::string_view(b_).substr(p_ + 9, f - p_ - 9);
                cdata_ = true;
                p_ = f + 3;
                return Evento::Texto;
            }
            const size_t f = FinEtiqueta();
            const std::string_view etiqueta = std::string_view(b_).substr(p_ + 1, f - p_ - 1);
            p_ = f + 1;
            if (etiqueta.empty() || etiqueta[0] == '?' || etiqueta[0] == '!') continue;
            if (etiqueta[0] == '/') {
                nombre_ = Recortar(etiqueta.substr(1));
                return Evento::Cierre;
            }
            autocierre_ = etiqueta.back() == '/';
            const std::string_view cuerpo =
                autocierre_ ? etiqueta.substr(0, etiqueta.size() - 1) : etiqueta;
            size_t n = 0;
            while (n < cuerpo.size() && static_cast<unsigned char>(cuerpo[n]) > ' ') ++n;
            nombre_ = cuerpo.substr(0, n);
            atributos_ = cuerpo.substr(n);
            return Evento::Apertura;
        }
    }

    std::string_view nombre() const { return nombre_; }
    std::string_view atributos() const { return atributos_; }
    bool autocierre() const { return autocierre_; }
    // The text of a Texto event, and whether it came from a CDATA section
    // (whose references are not to be expanded).
    std::string_view texto() const { return texto_; }
    bool TomarCdata() {
        const bool c = cdata_;
        cdata_ = false;
        return c;
    }

  private:
    static std::string_view Recortar(std::string_view s) {
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
        return s;
    }

    // Position of the '>' that ends the tag at p_ ('>' inside quoted
    // attribute values does not count).
    size_t FinEtiqueta() {
        char comilla = 0;
        size_t i = p_ + 1;
        for (;;) {
            for (; i < b_.size(); ++i) {
                const char c = b_[i];
                if (comilla != 0) {
                    if (c == comilla) comilla = 0;
                } else if (c == '"' || c == '\'') {
                    comilla = c;
                } else if (c == '>') {
                    return i;
                }
            }
            const size_t hecho = i - p_;
            if (b_.size() - p_ > kMaxEtiqueta || !Cargar()) throw Fallo{"XML truncado"};
            i = p_ + hecho;
        }
    }

    // Drops what was consumed and appends the next piece; false at the end.
    bool Cargar() {
        if (fin_) return false;
        if (p_ > 0) {
            b_.erase(0, p_);
            p_ = 0;
        }
        const size_t antes = b_.size();
        b_.resize(antes + pieza_);
        const size_t n = flujo_.Leer(b_.data() + antes, pieza_);
        pieza_ = std::min(2 * pieza_, kPieza);
        b_.resize(antes + n);
        if (n == 0) fin_ = true;
        return n > 0;
    }

    TZipFlujo& flujo_;
    std::string b_;
    size_t p_ = 0;
    size_t pieza_ = kPrimeraPieza;
    bool fin_ = false;
    bool autocierre_ = false;
    bool cdata_ = false;
    std::string_view nombre_, atributos_, texto_;
};

// Builds the sheet from the events of the first table.
class LectorTabla {
  public:
    explicit LectorTabla(THojaLibro& hoja) : hoja_(hoja) {}

    void Leer(Escaner& e) {
        int profundidadTabla = 0;  // nested tables (in shapes) are skipped
        int ignorar = 0;           // inside an annotation or a note
        for (;;) {
            const Escaner::Evento ev = e.Siguiente();
            if (ev == Escaner::Evento::Fin) break;
            if (ev == Escaner::Evento::Texto) {
                if (enParrafo_ && ignorar == 0 && profundidadTabla == 1) {
                    if (e.TomarCdata()) {
                        texto_.append(e.texto());
                    } else {
                        AnexarSinEntidades(texto_, e.texto());
                    }
                }
                e.TomarCdata();
                continue;
            }
            const std::string_view n = e.nombre();
            if (ev == Escaner::Evento::Apertura) {
                if (n == "table:table") {
                    if (profundidadTabla == 0 && tablas_++ == 0) {
                        AnexarSinEntidades(hoja_.nombre, Atributo(e.atributos(), "table:name"));
                    }
                    if (!e.autocierre()) ++profundidadTabla;
                    continue;
                }
                if (profundidadTabla != 1 || tablas_ != 1) continue;
                if (ignorar > 0) {
                    if (!e.autocierre() && (n == "office:annotation" || n == "text:note"))
                        ++ignorar;
                    continue;
                }
                if (n == "table:table-row") {
                    repFila_ = Repeticion(e.atributos(), "table:number-rows-repeated");
                    fila_.clear();
                    vacias_ = 0;
                    if (e.autocierre()) CerrarFila();
                } else if (n == "table:table-cell" || n == "table:covered-table-cell") {
                    AbrirCelda(n, e.atributos());
                    if (e.autocierre()) CerrarCelda();
                } else if (n == "text:p" || n == "text:h") {
                    if (parrafos_++ > 0) texto_.push_back('\n');
                    enParrafo_ = !e.autocierre();
                } else if (enParrafo_ && n == "text:s") {
                    unsigned long long c = 1;
                    const std::string_view v = Atributo(e.atributos(), "text:c");
                    std::from_chars(v.data(), v.data() + v.size(), c);
                    texto_.append(std::min<unsigned long long>(std::max(c, 1ULL), 65536), ' ');
                } else if (enParrafo_ && n == "text:tab") {
                    texto_.push_back('\t');
                } else if (enParrafo_ && n == "text:line-break") {
                    texto_.push_back('\n');
                } else if ((n == "office:annotation" || n == "text:note") && !e.autocierre()) {
                    ignorar = 1;
                }
                continue;
            }
            // Closing tags.
            if (n == "table:table") {
                if (profundidadTabla > 0 && --profundidadTabla == 0 && tablas_ == 1) break;
                continue;
            }
            if (profundidadTabla != 1 || tablas_ != 1) continue;
            if (ignorar > 0) {
                if (n == "office:annotation" || n == "text:note") --ignorar;
                continue;
            }
            if (n == "text:p" || n == "text:h") {
                enParrafo_ = false;
            } else if (n == "table:table-cell" || n == "table:covered-table-cell") {
                CerrarCelda();
            } else if (n == "table:table-row") {
                CerrarFila();
            }
        }
        if (tablas_ == 0) throw Fallo{"no tiene hojas"};
    }

  private:
    [[noreturn]] static void Demasiado() { throw Fallo{"la hoja del libro es demasiado grande"}; }

    void AbrirCelda(std::string_view nombre, std::string_view a) {
        repCelda_ = Repeticion(a, "table:number-columns-repeated");
        cubierta_ = nombre == "table:covered-table-cell";
        tipo_.assign(Atributo(a, "office:value-type"));
        valor_.assign(Atributo(a, "office:value"));
        fecha_.assign(Atributo(a, "office:date-value"));
        hora_.assign(Atributo(a, "office:time-value"));
        logico_.assign(Atributo(a, "office:boolean-value"));
        texto_.clear();
        parrafos_ = 0;
        enParrafo_ = false;
    }

    TCeldaLibro Contenido() {
        TCeldaLibro r;
        if (cubierta_) return r;
        if (tipo_ == "float" || tipo_ == "percentage" || tipo_ == "currency") {
            double x = 0;
            const char* fin = valor_.data() + valor_.size();
            const auto res = std::from_chars(valor_.data(), fin, x);
            if (res.ec == std::errc() && res.ptr == fin && !valor_.empty()) {
                r.tipo = TTipoCelda::Numero;
                r.valor = x;
                return r;
            }
        } else if (tipo_ == "date") {
            double t = 0;
            if (IsoOdfAFechaHora(fecha_, t)) {
                r.tipo = TTipoCelda::FechaHora;
                r.valor = t;
                return r;
            }
        } else if (tipo_ == "time") {
            double t = 0;
            if (DuracionOdf(hora_, t)) {
                r.tipo = TTipoCelda::FechaHora;
                r.valor = t;
                return r;
            }
        } else if (tipo_ == "boolean") {
            r.tipo = TTipoCelda::Numero;
            r.valor = logico_ == "true" ? 1 : 0;
            return r;
        }
        // Strings, and any value not given in a readable form, are taken
        // from the paragraphs; an empty text reads as an empty cell.
        if (!texto_.empty()) {
            r.tipo = TTipoCelda::Texto;
            r.indice = hoja_.AgregarTexto(texto_);
        }
        return r;
    }

    void CerrarCelda() {
        const TCeldaLibro celda = Contenido();
        enParrafo_ = false;
        if (celda.tipo == TTipoCelda::Vacia) {
            vacias_ += repCelda_;
            return;
        }
        if (fila_.size() + vacias_ + repCelda_ > kMaxColumnas) Demasiado();
        fila_.resize(fila_.size() + vacias_);
        vacias_ = 0;
        fila_.insert(fila_.end(), repCelda_, celda);
    }

    void CerrarFila() {
        if (fila_.empty()) {
            filasPendientes_ += repFila_;
            return;
        }
        if (hoja_.filas.size() + filasPendientes_ + repFila_ > kMaxFilas) Demasiado();
        celdas_ += fila_.size() * repFila_;
        if (celdas_ > kMaxCeldas) Demasiado();
        hoja_.filas.resize(hoja_.filas.size() + filasPendientes_);
        filasPendientes_ = 0;
        for (size_t k = 1; k < repFila_; ++k) hoja_.filas.push_back(fila_);
        hoja_.filas.push_back(std::move(fila_));
        fila_ = {};
    }

    THojaLibro& hoja_;
    int tablas_ = 0;
    std::vector<TCeldaLibro> fila_;
    size_t repFila_ = 1, repCelda_ = 1, vacias_ = 0, filasPendientes_ = 0, celdas_ = 0;
    bool cubierta_ = false, enParrafo_ = false;
    int parrafos_ = 0;
    std::string tipo_, valor_, fecha_, hora_, logico_, texto_;
};

}  // namespace

THojaLibro LeerOds(const std::string& archivo) {
    const TZipLectura zip(RutaDeTexto(archivo), "No se puede leer el libro \"" + archivo + "\": ");
    const auto flujo = zip.AbrirFlujo("content.xml");
    THojaLibro hoja;
    try {
        Escaner escaner(*flujo);
        LectorTabla(hoja).Leer(escaner);
    } catch (const Fallo& f) {
        throw Excepcion("No se puede leer el libro \"" + archivo + "\": " + f.motivo);
    }
    return hoja;
}

}  // namespace varn::detalle
