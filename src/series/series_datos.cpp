/*
 * Reads a series file, as text or as a workbook, into a TContenido and builds the container from
 * it, deriving the timing values and splitting the series into outputs and inputs.
 * CreateFromArchivo picks a FuenteLineas by extension and hands it to Lector, which pulls lines
 * strictly in order: header, counts, first-sample date, period, points, points per cycle, the
 * optional chronicle count and kinds, then each chronicle's headings, names and sample rows. Every
 * count is checked with PuedeContener before any storage is reserved. Any failure becomes
 * ErrorLinea carrying the lines taken so far. The constructor checks the content's shape, then
 * runs CalcularDerivados and then Clasificar, which ends by selecting chronicle 1.
 */
#include "series/series_datos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "series/formato_series.h"
#include "support/convenciones.h"
#include "support/errores.h"
#include "support/evaluador.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/tokenizador.h"
#include "workbook/libro_opencalc.h"

namespace varn {
namespace {

// Lines of a series file, counted. Past the end every read gives an empty
// line (and still counts), so a short file fails at its first missing value.
class FuenteLineas {
  public:
    virtual ~FuenteLineas() = default;
    // The next line, without its line end; valid until the next call.
    virtual std::string_view Siguiente() = 0;
    // False when what is left of the source cannot hold `lineas` more lines
    // carrying `valores` values in all: used to refuse absurd counts before
    // storage is allocated.
    virtual bool PuedeContener(double lineas, double valores) const = 0;
};

// A text file read in large blocks; lines end with LF (a CR before it is
// dropped).
class FuenteTexto : public FuenteLineas {
  public:
    // A path that opens but is not a regular file is closed again, so Abierta() is false. If the
    // size cannot be read, tamano_ stays 0 and PuedeContener then accepts only a single line and
    // no values. A 300-byte file gets a 301-byte buffer.
    explicit FuenteTexto(const std::string& archivo) {
        f_ = AbrirArchivoC(RutaDeTexto(archivo), "rb");
        if (f_ == nullptr) return;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(RutaDeTexto(archivo), ec)) {
            std::fclose(f_);
            f_ = nullptr;
            return;
        }
        tamano_ = std::filesystem::file_size(RutaDeTexto(archivo), ec);
        if (ec) tamano_ = 0;
        // A small file gets a buffer of its size (reads grow it if needed).
        buffer_.resize(static_cast<size_t>(std::min<uint64_t>(kBloque, tamano_ + 1)));
    }
    ~FuenteTexto() override {
        if (f_ != nullptr) std::fclose(f_);
    }
    bool Abierta() const { return f_ != nullptr; }

    // The returned view points into buffer_, which the memmove and resize below may move. So it is
    // valid only until the next call. Once at end of file, every later call returns an empty view.
    std::string_view Siguiente() override {
        for (;;) {
            const char* ini = buffer_.data() + inicio_;
            const void* lf = std::memchr(ini, '\n', fin_ - inicio_);
            if (lf != nullptr) {
                const size_t largo = static_cast<size_t>(static_cast<const char*>(lf) - ini);
                inicio_ += largo + 1;
                consumidos_ += largo + 1;
                return SinCr(std::string_view(ini, largo));
            }
            if (eof_) {
                const std::string_view resto(ini, fin_ - inicio_);
                consumidos_ += resto.size();
                inicio_ = fin_;
                return SinCr(resto);
            }
            // Keep the partial line and read more behind it.
            const size_t parcial = fin_ - inicio_;
            if (inicio_ > 0) {
                std::memmove(buffer_.data(), ini, parcial);
                inicio_ = 0;
                fin_ = parcial;
            }
            // When less than half a block is free behind the data, the buffer doubles. For
            // example, a 301-byte buffer with 301 bytes in use grows to 602. A line longer than
            // the buffer keeps doubling it until its LF or the end of file is found.
            if (buffer_.size() - fin_ < kBloque / 2) buffer_.resize(buffer_.size() * 2);
            const size_t n = std::fread(buffer_.data() + fin_, 1, buffer_.size() - fin_, f_);
            if (n == 0) {
                if (std::ferror(f_)) throw Excepcion("error de lectura");
                eof_ = true;
            }
            fin_ += n;
        }
    }

    // The "+ 1" allows a last line without LF. With 100 bytes left, at most 101 lines and 50
    // values fit.
    bool PuedeContener(double lineas, double valores) const override {
        const double restantes =
            tamano_ > consumidos_ ? static_cast<double>(tamano_ - consumidos_) : 0;
        // Every line but the last needs its line end; every value a digit
        // and a separator.
        return lineas <= restantes + 1 && valores * 2 <= restantes + 1;
    }

  private:
    static constexpr size_t kBloque = 1 << 20;
    static std::string_view SinCr(std::string_view l) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        return l;
    }

    std::FILE* f_ = nullptr;
    std::vector<char> buffer_;
    size_t inicio_ = 0, fin_ = 0;
    bool eof_ = false;
    uint64_t tamano_ = 0, consumidos_ = 0;
};

// A series workbook: each row is a line, its cells joined by TAB up to a run
// of three empty cells.
class FuenteLibro : public FuenteLineas {
  public:
    // Non-empty cells are counted once over the whole sheet; that count bounds how many values can
    // be asked for.
    explicit FuenteLibro(const std::string& archivo) : libro_(false, archivo) {
        libro_.FijarSeparadorDecimal('.');
        for (const auto& f : libro_.hoja().filas) {
            for (const auto& c : f) celdas_ += c.tipo != TTipoCelda::Vacia ? 1 : 0;
        }
    }
    std::string_view Siguiente() override {
        // linea_ is reused on every call, so the view lasts only until the next read.
        libro_.LeerRenglon(linea_, 3);
        return linea_;
    }
    bool PuedeContener(double lineas, double valores) const override {
        const double filas = static_cast<double>(libro_.hoja().filas.size());
        // Rows left are counted from the current row on.
        return lineas <= filas - libro_.fila + 1 && valores <= static_cast<double>(celdas_);
    }

  private:
    TLibroOpenCalc libro_;
    std::string linea_;
    size_t celdas_ = 0;
};

class ErrorLinea : public Excepcion {
  public:
    explicit ErrorLinea(int64_t linea)
        : Excepcion("Error leyendo línea: " + std::to_string(linea)) {}
};

// A value token: "ERROR" or a real expression.
double Valor(std::string_view token) {
    if (token == sas::kTokenError) return kValorError;
    return EvaluarReal(token);
}

class Lector {
  public:
    Lector(FuenteLineas& fuente, TSeriesDeDatos::TContenido& s) : fuente_(fuente), s_(s) {}

    // Layout detection: if the first line, after leading non-printables are stripped, contains the
    // version mark, it carries the version and the description, and the series count is on the
    // second line. Otherwise the first line is the count and the version is 0.
    void Leer() {
        std::string_view l = Linea();
        LectorLinea primera(l);
        primera.QuitarNoImprimiblesIniciales();
        if (primera.Resto().find(sas::kMarcaVersion) != std::string_view::npos) {
            primera.SiguientePalabra();
            s_.version = primera.SiguienteEntero();
            primera.SiguientePalabraHasta(sas::kSeparadorDescripcion);
            s_.descripcion = std::string(primera.Resto());
            LectorLinea segunda(Linea());
            nSeries_ = segunda.SiguienteEntero();
        } else {
            s_.version = 0;
            nSeries_ = primera.SiguienteEntero();
        }
        // This rejects a negative count, and any count whose values could not fit in what is left
        // at two bytes each.
        Comprobar(nSeries_ >= 0 && fuente_.PuedeContener(0, nSeries_));

        LectorLinea fecha(Linea());
        s_.anio = fecha.SiguienteEntero();
        s_.mes = fecha.SiguienteEntero();
        s_.dia = fecha.SiguienteEntero();
        s_.hora = fecha.SiguienteEntero();
        s_.minuto = fecha.SiguienteEntero();
        s_.segundo = fecha.SiguienteEntero();
        s_.periodoHoras = LectorLinea(Linea()).SiguienteReal();
        s_.nPuntos = LectorLinea(Linea()).SiguienteEntero();
        // The product is taken in double, so two large int32 counts cannot overflow before the
        // check.
        Comprobar(s_.nPuntos >= 0 &&
                  fuente_.PuedeContener(s_.nPuntos, static_cast<double>(nSeries_) * s_.nPuntos));
        s_.puntosPorCiclo = LectorLinea(Linea()).SiguienteReal();
        int32_t nCronicas = 1;
        if (sas::TieneCronicas(s_.version)) {
            nCronicas = LectorLinea(Linea()).SiguienteEntero();
            // Each chronicle takes its two heading lines and its names line
            // besides its points: so even chronicles without points cannot
            // outnumber what is left of the source.
            const double puntos = static_cast<double>(nCronicas) * s_.nPuntos;
            // For example, 2 chronicles of 100 points need 200 + 6 = 206 lines.
            const double lineas = puntos + 3.0 * nCronicas;
            Comprobar(nCronicas >= 1 &&
                      fuente_.PuedeContener(lineas, puntos * static_cast<double>(nSeries_)));
        }

        // Without a kinds line, every series is an output.
        s_.tipos.assign(static_cast<size_t>(nSeries_), TIPO_SERIE::SALIDA);
        if (sas::TieneTipos(s_.version)) {
            std::string_view tipos = Linea();
            // Each series takes the next character that is not a word separator, so the letters
            // may be adjacent or spaced. A missing letter or any other letter fails at this line.
            for (auto& t : s_.tipos) {
                size_t i = 0;
                while (i < tipos.size() && EsSeparadorPalabra(tipos[i])) ++i;
                Comprobar(i < tipos.size() &&
                          (tipos[i] == sas::kLetraEntrada || tipos[i] == sas::kLetraSalida));
                t = tipos[i] == sas::kLetraEntrada ? TIPO_SERIE::ENTRADA : TIPO_SERIE::SALIDA;
                tipos.remove_prefix(i + 1);
            }
        }

        // Storage is allocated only here, after every count has passed its check.
        s_.cronicas.clear();
        s_.cronicas.reserve(static_cast<size_t>(nCronicas));
        for (int32_t k = 0; k < nCronicas; ++k) {
            TDAOfVectR serie;
            serie.reserve(static_cast<size_t>(nSeries_));
            for (int32_t j = 0; j < nSeries_; ++j) serie.emplace_back(s_.nPuntos);
            s_.cronicas.push_back(std::move(serie));
        }
        s_.nombres.clear();

        std::vector<double*> columnas(static_cast<size_t>(nSeries_));
        // The names line is read for every chronicle, but only the first chronicle's names are
        // kept.
        for (int32_t k = 1; k <= nCronicas; ++k) {
            if (sas::TieneCronicas(s_.version)) {
                Linea();
                Linea();
            }
            LectorLinea nombres(Linea());
            if (k == 1) {
                for (int32_t j = 0; j < nSeries_; ++j) {
                    s_.nombres.emplace_back(nombres.SiguientePalabra());
                }
            }
            auto& cronica = s_.cronicas[static_cast<size_t>(k - 1)];
            // Raw column pointers avoid a lookup per value. They are rebuilt for each chronicle
            // and indexed 1..nPuntos like the vectors.
            for (int32_t j = 0; j < nSeries_; ++j) columnas[j] = cronica[j].datos();
            for (int32_t i = 1; i <= s_.nPuntos; ++i) {
                LectorLinea muestra(Linea());
                // Values are matched to series by column position only.
                muestra.SiguientePalabra();  // the instant
                for (int32_t j = 0; j < nSeries_; ++j) {
                    columnas[j][i] = Valor(muestra.SiguientePalabra());
                }
            }
        }
    }

    int64_t lineas() const { return lineas_; }

  private:
    // Lines past the end are counted too, so an error reports the number of lines requested.
    std::string_view Linea() {
        ++lineas_;
        return fuente_.Siguiente();
    }
    void Comprobar(bool condicion) const {
        if (!condicion) throw ErrorLinea(lineas_);
    }

    FuenteLineas& fuente_;
    TSeriesDeDatos::TContenido& s_;
    int32_t nSeries_ = 0;
    int64_t lineas_ = 0;
};

// A workbook (.ods, .xlsx or .xls, the extension as written) is read through
// its cells; any other file as text.
bool EsLibro(const std::string& archivo) {
    // The match is case-sensitive: "DATOS.ODS" is read as text.
    for (const std::string_view ext : {".ods", ".xlsx", ".xls"}) {
        if (archivo.size() >= ext.size() &&
            archivo.compare(archivo.size() - ext.size(), ext.size(), ext) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Opening failures, including the ErrorLinea(0) thrown inside, all surface as ErrorLinea(0).
// Reading and construction failures surface with the count of lines taken.
std::unique_ptr<TSeriesDeDatos> TSeriesDeDatos::CreateFromArchivo(const std::string& archivo) {
    TContenido contenido;
    contenido.archivo = archivo;
    std::unique_ptr<FuenteLineas> fuente;
    try {
        if (EsLibro(archivo)) {
            fuente = std::make_unique<FuenteLibro>(archivo);
        } else {
            auto texto = std::make_unique<FuenteTexto>(archivo);
            if (!texto->Abierta()) throw ErrorLinea(0);
            fuente = std::move(texto);
        }
    } catch (const std::exception&) {
        throw ErrorLinea(0);
    }

    Lector lector(*fuente, contenido);
    try {
        {
            // The section is scoped so its destructor ends it before the container is built, also
            // when Leer throws.
            SeccionFormatoEstandar seccion;
            lector.Leer();
        }
        // Errors from the constructor, such as an invalid first-sample date, are caught below too.
        // They are reported with the total number of lines read.
        fuente.reset();  // close the source before the derived values
        return std::make_unique<TSeriesDeDatos>(std::move(contenido));
    } catch (const std::exception&) {
        throw ErrorLinea(lector.lineas());
    }
}

// Checks run before any derived value is computed, so CalcularDerivados and Clasificar may index
// every chronicle and kind.
TSeriesDeDatos::TSeriesDeDatos(TContenido contenido) : c_(std::move(contenido)) {
    const size_t n = c_.nombres.size();
    if (c_.cronicas.empty()) throw Excepcion("TSeriesDeDatos: sin crónicas");
    if (c_.tipos.size() != n) {
        throw Excepcion("TSeriesDeDatos: " + std::to_string(c_.tipos.size()) + " tipos para " +
                        std::to_string(n) + " series");
    }
    if (c_.nPuntos < 0) throw Excepcion("TSeriesDeDatos: cantidad de puntos negativa");
    for (size_t k = 0; k < c_.cronicas.size(); ++k) {
        const TDAOfVectR& cronica = c_.cronicas[k];
        bool completa = cronica.size() == n;
        for (const TVectR& v : cronica) completa = completa && v.n() == c_.nPuntos;
        if (!completa) {
            throw Excepcion("TSeriesDeDatos: la crónica " + std::to_string(k + 1) + " no tiene " +
                            std::to_string(n) + " series de " + std::to_string(c_.nPuntos) +
                            " puntos");
        }
    }
    CalcularDerivados();
    Clasificar();
}

void TSeriesDeDatos::CalcularDerivados() {
    PartesFechaHora p;
    p.anio = c_.anio;
    p.mes = c_.mes;
    p.dia = c_.dia;
    p.hora = c_.hora;
    p.minuto = c_.minuto;
    p.segundo = c_.segundo;
    primeraMuestra_ = ComponerFechaHora(p);
    inicioAnio_ = DiaDeFecha(c_.anio, 1, 1);
    inicioDia_ = DiaDeFecha(c_.anio, c_.mes, c_.dia);
    dtEntreMuestras_ = c_.periodoHoras / 24.0;
    duracionCiclo_ = dtEntreMuestras_ * c_.puntosPorCiclo;
    // Cycles shorter than 0.9 days, such as 6 ten-minute steps (about 0.042 days), start at the
    // first sample with phase 0.
    if (duracionCiclo_ < 0.9) {
        origenCiclo_ = primeraMuestra_;
        faseInicial_ = 0.0;
    } else {
        origenCiclo_ = std::abs(duracionCiclo_ - 1.0) < 0.1 ? inicioDia_ : inicioAnio_;
        faseInicial_ = (primeraMuestra_ - origenCiclo_) / duracionCiclo_;
    }
}

// Names are split in column order, and the pointer lists are then filled for chronicle 1.
void TSeriesDeDatos::Clasificar() {
    nombresSalidas_.clear();
    nombresEntradas_.clear();
    for (size_t j = 0; j < c_.tipos.size(); ++j) {
        const bool entrada = c_.tipos[j] == TIPO_SERIE::ENTRADA;
        (entrada ? nombresEntradas_ : nombresSalidas_).push_back(c_.nombres[j]);
    }
    SeleccionarCronica(1);
}

// The lists point into c_.cronicas and are rebuilt on each call; the range is checked before any
// state changes.
void TSeriesDeDatos::SeleccionarCronica(int32_t k) {
    if (k < 1 || k > NCronicas()) throw ErrorIndiceLista::Fuera(k);
    cronicaActual_ = k;
    salidas_.clear();
    entradas_.clear();
    const TDAOfVectR& cronica = c_.cronicas[static_cast<size_t>(k - 1)];
    for (size_t j = 0; j < cronica.size(); ++j) {
        const bool entrada = c_.tipos[j] == TIPO_SERIE::ENTRADA;
        (entrada ? entradas_ : salidas_).push_back(&cronica[j]);
    }
}

const TVectR& TSeriesDeDatos::Serie(int32_t j) const {
    // The range comes from the number of names, which the constructor matched to every chronicle's
    // size.
    if (j < 0 || j >= NSeries()) throw ErrorIndiceLista::Fuera(j);
    return c_.cronicas[static_cast<size_t>(cronicaActual_ - 1)][static_cast<size_t>(j)];
}

}  // namespace varn
