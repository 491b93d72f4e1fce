#include "series/escritor_series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "scada_store/cursor_scada.h"
#include "series/formatos_regionales.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/formato_real.h"
#include "support/hilos_trabajo.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"

namespace varn {

// The cursor's value for a step governed by an invalid sample is written as
// it comes: it must be the file's mark.
static_assert(kMarcaInvalida == kValorInvalido);

namespace {

constexpr size_t kTamBuffer = 1 << 20;
// Room for the longest item written in one go (a real in full form, an
// instant or an integer) plus a separator.
constexpr size_t kMargen = kLargoMaxInstante + 2;

// Output through a 1 MiB buffer into a FILE* opened by the caller.
class SalidaBuffer {
  public:
    SalidaBuffer(std::FILE* f, std::string nombre)
        : f_(f), nombre_(std::move(nombre)), buf_(kTamBuffer) {}

    // Pointer with at least kMargen free bytes; Avanzar() commits what was written.
    char* Reservar() {
        if (usado_ + kMargen > buf_.size()) Vaciar();
        return buf_.data() + usado_;
    }
    void Avanzar(char* fin) { usado_ = static_cast<size_t>(fin - buf_.data()); }

    void Texto(std::string_view s) {
        if (usado_ + s.size() > buf_.size()) Vaciar();
        if (s.size() > buf_.size()) {
            Escribir(s.data(), s.size());
            return;
        }
        std::copy(s.begin(), s.end(), buf_.data() + usado_);
        usado_ += s.size();
    }
    void Entero(long long v) {
        char* p = Reservar();
        Avanzar(std::to_chars(p, p + kMargen, v).ptr);
    }
    void Caracter(char c) {
        char* p = Reservar();
        *p = c;
        Avanzar(p + 1);
    }
    void Vaciar() {
        Escribir(buf_.data(), usado_);
        usado_ = 0;
    }

  private:
    void Escribir(const char* d, size_t n) {
        if (n && std::fwrite(d, 1, n, f_) != n) {
            throw ErrorEntradaSalida("Error al escribir el archivo: " + nombre_);
        }
    }
    std::FILE* f_;
    std::string nombre_;
    std::vector<char> buf_;
    size_t usado_ = 0;
};

// A step in days as whole minutes, for messages ("0", "-5"); a step that is
// not a number as the number it is.
std::string TextoMinutos(double dtPaso) {
    const double minutos = dtPaso * 1440.0;
    if (std::isfinite(minutos) && std::fabs(minutos) < 1e15) {
        return std::to_string(std::llround(minutos));
    }
    char b[64];
    return std::string(b, std::to_chars(b, b + sizeof b, minutos).ptr);
}

// The six header lines of the plain layout: nseries fecha periodo npuntos
// ciclo nombres (formato_series.h).
void EscribirCabecera(SalidaBuffer& out, const TDAofString& nombres, double dtDesde, double dtPaso,
                      int32_t nPasos) {
    out.Entero(static_cast<long long>(nombres.size()) + 1);
    out.Caracter('\t');
    out.Texto(sas::kRotuloNSeries);
    out.Texto(sas::kFinLinea);

    const PartesFechaHora inicio = DescomponerFechaHora(dtDesde);
    for (int v :
         {inicio.anio, inicio.mes, inicio.dia, inicio.hora, inicio.minuto, inicio.segundo}) {
        out.Entero(v);
        out.Caracter('\t');
    }
    out.Texto(sas::kComentarioFecha);
    out.Texto(sas::kFinLinea);

    out.Avanzar(EscribirRealCompleto(out.Reservar(), dtPaso * 24));
    out.Caracter('\t');
    out.Texto(sas::kComentarioPeriodo);
    out.Texto(sas::kFinLinea);

    out.Entero(nPasos);
    out.Caracter('\t');
    out.Texto(sas::kRotuloNPuntos);
    out.Texto(sas::kFinLinea);

    out.Entero(sas::kPuntosPorCiclo);
    out.Caracter('\t');
    out.Texto(sas::kRotuloPuntosPorCiclo);
    out.Texto(sas::kFinLinea);

    for (const std::string& nombre : nombres) {
        out.Caracter('\t');
        out.Texto(nombre);
    }
    out.Caracter('\t');
    out.Texto(sas::kNombreDesvio);
    out.Texto(sas::kFinLinea);
}

// The columns of the rows: the n measures, then the deviation column (index
// n). A measure with an identifier > 0 is read by a cursor of its own; the
// others are constant columns, the same text on every row.
class Columnas {
  public:
    // With enBloques the cursors are made per range of steps by
    // CalcularBloque, which must then be called for each block of steps
    // before its rows are written.
    Columnas(const TDAofNInt& nidMedida, const TDAOfBoolean& esAngulo, double dtDesde,
             double dtHasta, double dtPaso, const TOpcionesEscritura& opciones,
             bool enBloques = false)
        : nidMedida_(nidMedida),
          n_(nidMedida.size()),
          dtDesde_(dtDesde),
          dtHasta_(dtHasta),
          dtPaso_(dtPaso),
          kDiaDesde_(static_cast<int32_t>(std::trunc(dtDesde)) - 1),
          kDiaHasta_(static_cast<int32_t>(std::trunc(dtHasta)) + 2),
          politica_(opciones.politica),
          alLeerDia_(opciones.alLeerDia),
          enBloques_(enBloques),
          cursores_(n_ + 1),
          lectores_(n_ + 1),
          bloque_(n_ + 1),
          constantes_(n_),
          cuenta_(n_),
          arrastrados_(n_),
          omitidos_(n_ + 1) {
        // The cursors share their windows: a second cursor over the first
        // measure takes each day from the first cursor instead of reading it again.
        const auto fuente = std::make_shared<TFuenteVentanas>();
        fuente->alLeer = alLeerDia_;
        for (size_t j = 0; j < n_ && j < opciones.diasOmitidos.size(); ++j) {
            if (nidMedida[j] <= 0) continue;
            for (const int32_t dia : opciones.diasOmitidos[j]) {
                fuente->Omitir(nidMedida[j], dia);
                omitidosFuente_.emplace_back(nidMedida[j], dia);
            }
            omitidos_[j] = opciones.diasOmitidos[j];
        }
        omitidos_[n_] = omitidos_[0];
        for (size_t j = 0; j < n_; ++j) {
            if (nidMedida[j] > 0) {
                const bool angulo = j < esAngulo.size() && esAngulo[j];
                lectores_[j] = Lector{nidMedida[j], angulo, false, false};
            } else {
                constantes_[j] = TextoConstante(nidMedida[j]);
            }
        }
        // When the first measure is read as plain values, its own cursor also
        // sums the squares in the same walk (the same numbers, one walk instead
        // of two); otherwise a cursor of its own walks it for them.
        desvioEnElPrimero_ = lectores_[0] && !lectores_[0]->angulo;
        if (desvioEnElPrimero_) {
            lectores_[0]->conCuadrados = true;
        } else {
            lectores_[n_] = Lector{nidMedida[0], false, true, false};
        }
        if (enBloques_) return;
        for (size_t j = 0; j <= n_; ++j) {
            if (!lectores_[j]) continue;
            const Lector& l = *lectores_[j];
            cursores_[j] = std::make_unique<TCursorScada>(
                l.nid, kDiaDesde_, kDiaHasta_, kMarcaSinDato, l.angulo, l.alCuadrado, fuente);
            cursores_[j]->FijarPolitica(politica_);
            if (l.conCuadrados) cursores_[j]->SumarTambienCuadrados();
        }
    }

    // Computes the steps k0 .. k1 - 1 of every column read by a cursor, on
    // up to `hilos` threads: each column is cut into contiguous ranges of
    // steps, each walked by a cursor of its own started at the range's
    // first step. Nothing is shared between ranges but the store's files,
    // so each step comes out bit for bit as the single walk gives it. When
    // ranges fail, the error raised is that of the earliest step (then the
    // leftmost column) that failed.
    void CalcularBloque(int32_t k0, int32_t k1, int hilos) {
        k0_ = k0;
        std::vector<size_t> columnas;
        for (size_t j = 0; j <= n_; ++j) {
            if (lectores_[j]) {
                columnas.push_back(j);
                bloque_[j].resize(static_cast<size_t>(k1 - k0));
            }
        }
        // Ranges of at least about two days: each range opens the days
        // around its start again.
        const double dias = (k1 - k0) * dtPaso_;
        const auto rangos = static_cast<int32_t>(
            std::clamp(std::floor(dias / 2.0), 1.0, static_cast<double>(std::max(hilos, 1))));
        struct Fallo {
            int32_t k;
            size_t j;
            std::exception_ptr error;
        };
        std::mutex mutexFallos;
        std::vector<Fallo> fallos;
        const size_t tareas = columnas.size() * static_cast<size_t>(rangos);
        EjecutarEnHilos(tareas, hilos, [&](size_t i) {
            const size_t j = columnas[i % columnas.size()];
            const auto r = static_cast<int64_t>(i / columnas.size());
            const auto a = static_cast<int32_t>(k0 + (k1 - k0) * r / rangos);
            const auto b = static_cast<int32_t>(k0 + (k1 - k0) * (r + 1) / rangos);
            int32_t k = a;
            try {
                CalcularRango(j, a, b, k);
            } catch (...) {
                const std::lock_guard<std::mutex> cerrojo(mutexFallos);
                fallos.push_back({k, j, std::current_exception()});
            }
        });
        if (fallos.empty()) return;
        const auto primero = std::min_element(fallos.begin(), fallos.end(), [](auto& x, auto& y) {
            return x.k != y.k ? x.k < y.k : x.j < y.j;
        });
        std::rethrow_exception(primero->error);
    }

    // fila := instante ("⇥" valor){n + 1}, for step k (0 is the first instant).
    void EscribirFila(SalidaBuffer& out, int32_t k) {
        const double t = dtDesde_ + k * dtPaso_;
        out.Avanzar(EscribirInstante(out.Reservar(), t));
        for (size_t j = 0; j <= n_; ++j) {
            out.Caracter('\t');
            if (j < n_ && !lectores_[j]) {
                out.Texto(constantes_[j]);
                continue;
            }
            int32_t estado = 0;
            const int64_t antes = j < n_ && !enBloques_ ? cursores_[j]->PasosArrastrados() : 0;
            const double v = Paso(j, k, t, estado);
            // A step that meets a day left out holds no data, whatever the
            // cursor found (it still walks, to stay in step).
            if (!omitidos_[j].empty() && TocaDiaOmitido(omitidos_[j], k, t)) {
                estado = kEstadoOmitido;
            }
            if (j < n_ && estado >= 0 && Arrastrado(j, k, antes)) {
                ++arrastrados_[j];
            }
            EscribirValor(out, j, v, estado);
        }
        out.Texto(sas::kFinLinea);
    }

    // The steps of each measure column by class, once nPasos rows are
    // written: constant columns are counted here, all at once.
    std::vector<TCuentaPasos> Cuentas(int32_t nPasos) {
        for (size_t j = 0; j < n_; ++j) {
            if (lectores_[j]) continue;
            (nidMedida_[j] < -100 ? cuenta_[j].conValor : cuenta_[j].sinMedida) = nPasos;
        }
        return std::move(cuenta_);
    }

    std::vector<int64_t> Arrastrados() const { return arrastrados_; }

  private:
    // estado of a step that meets a day left out.
    static constexpr int32_t kEstadoOmitido = -5;

    // What a column's cursor reads and how.
    struct Lector {
        int32_t nid;
        bool angulo, alCuadrado, conCuadrados;
    };
    // A step as a cursor gave it, computed ahead (CalcularBloque).
    struct Calculado {
        double valor, cuadrado;
        int32_t estado;
        bool arrastrado;  // PasosArrastrados grew at this step
    };

    // Walks steps a .. b - 1 of column j with a cursor of its own into the
    // block; k is the step being computed (for the error order).
    void CalcularRango(size_t j, int32_t a, int32_t b, int32_t& k) {
        const Lector& l = *lectores_[j];
        auto fuente = std::make_shared<TFuenteVentanas>();
        fuente->alLeer = alLeerDia_;
        for (const auto& [nid, dia] : omitidosFuente_) fuente->Omitir(nid, dia);
        // From step 2 on, the cursor starts at the day where its first step
        // begins; steps 0 and 1 start as the single walk does.
        std::optional<int32_t> diaInicial;
        if (a > 1) diaInicial = static_cast<int32_t>(std::trunc((a - 1) * dtPaso_ + dtDesde_));
        TCursorScada c(l.nid, kDiaDesde_, kDiaHasta_, kMarcaSinDato, l.angulo, l.alCuadrado, fuente,
                       diaInicial);
        c.FijarPolitica(politica_);
        if (l.conCuadrados) c.SumarTambienCuadrados();
        std::vector<Calculado>& destino = bloque_[j];
        k = a;
        if (a == 0) {
            int32_t estado = 0;
            const double v = c.IniciarPasos(dtDesde_, dtHasta_, dtPaso_, estado);
            destino[0 - k0_] = {v, c.UltimoCuadrado(), estado, false};
            ++k;
        } else {
            c.ContinuarPasos(dtDesde_, dtHasta_, dtPaso_, a);
        }
        for (; k < b; ++k) {
            const int64_t antes = c.PasosArrastrados();
            double t = 0;
            int32_t estado = 0;
            const double v = c.SiguientePasoPromedio(t, estado);
            destino[k - k0_] = {v, c.UltimoCuadrado(), estado, c.PasosArrastrados() > antes};
        }
    }

    // True when column j's step k was carried (its cursor's count, which
    // was `antes` before the step, grew).
    bool Arrastrado(size_t j, int32_t k, int64_t antes) const {
        if (enBloques_) return bloque_[j][k - k0_].arrastrado;
        return cursores_[j]->PasosArrastrados() > antes;
    }

    // True when step k (ending at t; step 0 is the instant t) meets one of
    // the days.
    bool TocaDiaOmitido(const std::vector<int32_t>& dias, int32_t k, double t) const {
        const double inicio = k == 0 ? t : t - dtPaso_;
        for (const int32_t d : dias) {
            const bool toca = k == 0
                                  ? (t >= d - kToleranciaHueco && t < d + 1 - kToleranciaHueco)
                                  : (t > d + kToleranciaHueco && inicio < d + 1 - kToleranciaHueco);
            if (toca) return true;
        }
        return false;
    }

    // The text of a column without a cursor: the constant (-id)/100 in short
    // form, computed in single precision, for an identifier below -100; else
    // the mark of a column without a measure.
    static std::string TextoConstante(int32_t nid) {
        char b[kMargen];
        if (nid < -100) {
            // Negated in 64 bits: the smallest int32 has no int32 opposite.
            const float c = static_cast<float>(-int64_t{nid}) / 100.0f;
            return std::string(b, EscribirRealCorto(b, static_cast<double>(c)));
        }
        return std::string(b, std::to_chars(b, b + sizeof b, kEnteroSinMedida).ptr);
    }

    // The value of a cursor's column at step k and its status: the value
    // held at the first instant for k = 0, else the mean of the step that
    // ends at t. The deviation column takes the first measure's mean of
    // squares from the first cursor when that cursor sums them.
    double Paso(size_t j, int32_t k, double t, int32_t& estado) {
        if (j == n_ && desvioEnElPrimero_) {
            estado = estadoPrimero_;
            return enBloques_ ? bloque_[0][k - k0_].cuadrado : cursores_[0]->UltimoCuadrado();
        }
        if (enBloques_) {
            const Calculado& c = bloque_[j][k - k0_];
            estado = c.estado;
            if (j == 0) estadoPrimero_ = estado;
            return c.valor;
        }
        TCursorScada& c = *cursores_[j];
        double tPaso = t;
        const double v = k == 0 ? c.IniciarPasos(dtDesde_, dtHasta_, dtPaso_, estado)
                                : c.SiguientePasoPromedio(tPaso, estado);
        if (j == 0) estadoPrimero_ = estado;
        return v;
    }

    // valor := real_completo | -121111 (no value for the step).
    void EscribirValor(SalidaBuffer& out, size_t j, double v, int32_t estado) {
        if (estado < 0) {
            out.Entero(kEnteroSinValor);
            if (j < n_) ++cuenta_[j].sinDatos;
            return;
        }
        if (j < n_) cuenta_[j].Contar(ClasificarValor(v));
        if (j == 0) media_ = v;
        // The deviation column keeps the markers of an invalid step and of
        // the end of data as they are: a root taken of them would look like
        // a measured value.
        if (j == n_ && v != kMarcaInvalida && v != kMarcaSinDato) {
            v = std::sqrt(std::fabs(v - media_ * media_));
        }
        out.Avanzar(EscribirRealCompleto(out.Reservar(), v));
    }

    const TDAofNInt& nidMedida_;
    size_t n_;
    double dtDesde_, dtHasta_, dtPaso_;
    int32_t kDiaDesde_, kDiaHasta_;
    TPoliticaHuecos politica_;
    std::function<void(const TVentanaDiaria&)> alLeerDia_;
    bool enBloques_;
    std::vector<std::unique_ptr<TCursorScada>> cursores_;      // the single walk's
    std::vector<std::optional<Lector>> lectores_;              // per column, none for constants
    std::vector<std::pair<int32_t, int32_t>> omitidosFuente_;  // (nid, day) left out
    std::vector<std::vector<Calculado>> bloque_;               // per column, steps k0_ ..
    int32_t k0_ = 0;
    std::vector<std::string> constantes_;
    std::vector<TCuentaPasos> cuenta_;
    std::vector<int64_t> arrastrados_;
    std::vector<std::vector<int32_t>> omitidos_;  // per column, the deviation column last
    bool desvioEnElPrimero_ = false;
    double media_ = 0;  // mean of the first measure in the current step, 0 until known
    int32_t estadoPrimero_ = 0;
};

}  // namespace

void ComprobarNombresSerie(const TDAofString& nombreSerie) {
    for (size_t i = 0; i < nombreSerie.size(); ++i) {
        if (nombreSerie[i].find_first_of("\t\r\n") != std::string::npos) {
            throw Excepcion("El nombre de la serie " + std::to_string(i + 1) +
                            " contiene un tabulador o un salto de línea: " + Citar(nombreSerie[i]));
        }
    }
}

TEscritorSeries::TEscritorSeries(TDAofNInt nidMedida, TDAofString nombreSerie, double dtDesde,
                                 double dtHasta, double dtPaso, TDAOfBoolean esAngulo)
    : nidMedida_(std::move(nidMedida)),
      nombreSerie_(std::move(nombreSerie)),
      dtDesde_(dtDesde),
      dtHasta_(dtHasta),
      dtPaso_(dtPaso),
      esAngulo_(std::move(esAngulo)),
      nPasos_(0) {
    // A zero step would divide by zero and never end.
    if (!(dtPaso > 0) || !std::isfinite(dtPaso)) {
        throw Excepcion("El paso entre muestras debe ser de al menos un minuto (se indicó " +
                        TextoMinutos(dtPaso) + ")");
    }
    if (!std::isfinite(dtDesde) || !std::isfinite(dtHasta)) {
        throw Excepcion("El intervalo de la serie no es un intervalo de fechas");
    }
    // A reversed interval would give a negative count of points, which no
    // reader accepts; an empty one is a last day before the first. The days
    // are named as the job gives them: the last is the one that ends at
    // dtHasta.
    if (!(dtHasta > dtDesde)) {
        throw Excepcion("Intervalo invertido: el primer día (" + FechaHoraAIso(dtDesde) +
                        ") es posterior al último (" + FechaHoraAIso(dtHasta - 1) + ")");
    }
    if (nidMedida_.empty()) throw Excepcion("La serie no tiene medidas: no hay nada que escribir");
    if (nombreSerie_.size() != nidMedida_.size()) {
        throw Excepcion("La cantidad de nombres de serie no coincide con la de medidas");
    }
    ComprobarNombresSerie(nombreSerie_);
    const double pasos = RedondearPar((dtHasta - dtDesde) / dtPaso);
    if (pasos > 2e9) throw Excepcion("Demasiados pasos para un archivo de series");
    nPasos_ = static_cast<int32_t>(pasos);
}

std::vector<TCuentaPasos> TEscritorSeries::Escribir(TArchivoAtomico& salida) const {
    return Escribir(salida, TOpcionesEscritura{});
}

std::vector<TCuentaPasos> TEscritorSeries::Escribir(TArchivoAtomico& salida,
                                                    const TOpcionesEscritura& opciones,
                                                    std::vector<int64_t>* arrastrados) const {
    FijarFormatosRegionales();
    SalidaBuffer out(salida.Abrir(), TextoDeRuta(salida.Destino()));
    EscribirCabecera(out, nombreSerie_, dtDesde_, dtPaso_, nPasos_);
    const bool enBloques = opciones.hilos > 1;
    Columnas columnas(nidMedida_, esAngulo_, dtDesde_, dtHasta_, dtPaso_, opciones, enBloques);
    if (enBloques) {
        // Blocks of about a month of steps: what is held at once stays the
        // same however long the series.
        const auto bloque = static_cast<int32_t>(std::clamp(std::ceil(32.0 / dtPaso_), 64.0, 1e6));
        for (int32_t k0 = 0; k0 < nPasos_; k0 += std::min(bloque, nPasos_ - k0)) {
            const int32_t k1 = k0 + std::min(bloque, nPasos_ - k0);
            columnas.CalcularBloque(k0, k1, opciones.hilos);
            for (int32_t k = k0; k < k1; ++k) columnas.EscribirFila(out, k);
        }
    } else {
        for (int32_t k = 0; k < nPasos_; ++k) columnas.EscribirFila(out, k);
    }
    out.Vaciar();
    salida.Cerrar();
    if (arrastrados) *arrastrados = columnas.Arrastrados();
    return columnas.Cuentas(nPasos_);
}

void EscribirArchivoSeries(const std::string& archivoSeries, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo,
                           std::vector<TCuentaPasos>* cuentas) {
    const TEscritorSeries escritor(nidMedida, nombreSerie, dtDesde, dtHasta, dtPaso, esAngulo);
    TArchivoAtomico salida(RutaDeTexto(archivoSeries), {.crearCarpetas = true});
    std::vector<TCuentaPasos> escritas = escritor.Escribir(salida);
    salida.Instalar();
    if (cuentas) *cuentas = std::move(escritas);
}

}  // namespace varn
