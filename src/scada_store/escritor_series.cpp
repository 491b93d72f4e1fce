#include "scada_store/escritor_series.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "scada_store/carpetas.h"
#include "scada_store/cursor_scada.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/formato_real.h"
#include "support/texto_visible.h"
#include "support/plataforma.h"

namespace varn {
namespace {

constexpr size_t kTamBuffer = 1 << 20;
// Room for the longest item written in one go (a real in full form, an
// instant or an integer) plus a separator.
constexpr size_t kMargen = kLargoMaxInstante + 2;

// Output through a 1 MiB buffer into a FILE* opened by the caller.
class SalidaBuffer {
  public:
    SalidaBuffer(std::FILE* f, const std::string& nombre)
        : f_(f), nombre_(nombre), buf_(kTamBuffer) {}

    // Pointer with at least kMargen free bytes; Avanzar() commits what was written.
    char* Reservar() {
        if (usado_ + kMargen > buf_.size()) Vaciar();
        return buf_.data() + usado_;
    }
    void Avanzar(char* fin) { usado_ = static_cast<size_t>(fin - buf_.data()); }

    void Texto(const std::string& s) {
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
    const std::string& nombre_;
    std::vector<char> buf_;
    size_t usado_ = 0;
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

TClaseValor ClasificarValor(double v) {
    if (v == kMarcaInvalida) return TClaseValor::Invalido;
    if (v == kMarcaSinDato || v == kMarcaSinValor) return TClaseValor::SinDatos;
    if (v == kMarcaSinMedida) return TClaseValor::SinMedida;
    return TClaseValor::Valor;
}

void TCuentaPasos::Contar(TClaseValor c) {
    switch (c) {
        case TClaseValor::Valor:
            ++conValor;
            return;
        case TClaseValor::Invalido:
            ++invalidos;
            return;
        case TClaseValor::SinDatos:
            ++sinDatos;
            return;
        case TClaseValor::SinMedida:
            ++sinMedida;
            return;
    }
}

void ComprobarArgumentosSeries(const TDAofNInt& nidMedida, const TDAofString& nombreSerie,
                               double dtDesde, double dtHasta, double dtPaso) {
    const size_t n = nidMedida.size();
    if (n == 0) throw Excepcion("La serie no tiene medidas: no hay nada que escribir");
    if (nombreSerie.size() != n) {
        throw Excepcion("La cantidad de nombres de serie no coincide con la de medidas");
    }
    ComprobarNombresSerie(nombreSerie);
    if (!(dtPaso > 0) || !std::isfinite(dtPaso)) {
        throw Excepcion("El paso entre muestras debe ser mayor que cero");
    }
    if (!std::isfinite(dtDesde) || !std::isfinite(dtHasta)) {
        throw Excepcion("El intervalo de la serie no es un intervalo de fechas");
    }
    // A reversed interval would give a negative count of points, which no
    // reader accepts.
    if (dtHasta < dtDesde) {
        throw Excepcion("Intervalo invertido: el comienzo (" + FechaHoraAIso(dtDesde) +
                        ") es posterior al final (" + FechaHoraAIso(dtHasta) + ")");
    }
    if (RedondearPar((dtHasta - dtDesde) / dtPaso) > 2e9) {
        throw Excepcion("Demasiados pasos para un archivo de series");
    }
}

void EscribirArchivoSeries(const std::string& archivoSeries, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo,
                           std::vector<TCuentaPasos>* cuentas) {
    ComprobarArgumentosSeries(nidMedida, nombreSerie, dtDesde, dtHasta, dtPaso);
    TArchivoAtomico salida(RutaDeTexto(archivoSeries), {.crearCarpetas = true});
    std::vector<TCuentaPasos> escritas;
    EscribirArchivoSeries(salida, nidMedida, nombreSerie, dtDesde, dtHasta, dtPaso, esAngulo,
                          &escritas);
    salida.Instalar();
    if (cuentas) *cuentas = std::move(escritas);
}

void EscribirArchivoSeries(TArchivoAtomico& salida, const TDAofNInt& nidMedida,
                           const TDAofString& nombreSerie, double dtDesde, double dtHasta,
                           double dtPaso, const TDAOfBoolean& esAngulo,
                           std::vector<TCuentaPasos>* cuentas) {
    ComprobarArgumentosSeries(nidMedida, nombreSerie, dtDesde, dtHasta, dtPaso);
    const size_t n = nidMedida.size();
    FijarFormatosRegionales();
    const std::string nombreArchivo = TextoDeRuta(salida.Destino());
    SalidaBuffer out(salida.Abrir(), nombreArchivo);

    const int32_t nPasos = static_cast<int32_t>(RedondearPar((dtHasta - dtDesde) / dtPaso));

    // Header.
    const PartesFechaHora inicio = DescomponerFechaHora(dtDesde);
    out.Entero(static_cast<long long>(n) + 1);
    out.Texto("\tNSeries\r\n");
    for (int v :
         {inicio.anio, inicio.mes, inicio.dia, inicio.hora, inicio.minuto, inicio.segundo}) {
        out.Entero(v);
        out.Caracter('\t');
    }
    out.Texto("// año  mes dia hora minuto segundo  fecha de la primera muestra\r\n");
    out.Avanzar(EscribirRealCompleto(out.Reservar(), dtPaso * 24));
    out.Texto("\t// Período de muestreo en horas\r\n");
    out.Entero(nPasos);
    out.Texto("\tNPuntos\r\n1\tPuntos por ciclo\r\n");
    for (const std::string& nombre : nombreSerie) {
        out.Caracter('\t');
        out.Texto(nombre);
    }
    out.Texto("\tVar(vel)\r\n");

    // One cursor per real measure; the deviation column (index n) needs the
    // mean of the first measure's squares as well (see below).
    const int32_t kDiaDesde = static_cast<int32_t>(std::trunc(dtDesde)) - 1;
    const int32_t kDiaHasta = static_cast<int32_t>(std::trunc(dtHasta)) + 2;
    // The cursors share their windows: a second cursor over the first
    // measure takes each day from the first cursor instead of reading it again.
    const auto fuente = std::make_shared<TFuenteVentanas>();
    std::vector<std::unique_ptr<TCursorScada>> cursores(n + 1);
    for (size_t j = 0; j < n; ++j) {
        if (nidMedida[j] > 0) {
            const bool angulo = j < esAngulo.size() && esAngulo[j];
            cursores[j] = std::make_unique<TCursorScada>(nidMedida[j], kDiaDesde, kDiaHasta,
                                                         kMarcaSinDato, angulo, false, fuente);
        }
    }
    // When the first measure is read as plain values, its own cursor also
    // sums the squares in the same walk (the same numbers, one walk instead
    // of two); otherwise a cursor of its own walks it for them.
    const bool desvioEnElPrimero = cursores[0] && !(0 < esAngulo.size() && esAngulo[0]);
    if (desvioEnElPrimero) {
        cursores[0]->SumarTambienCuadrados();
    } else {
        cursores[n] = std::make_unique<TCursorScada>(nidMedida[0], kDiaDesde, kDiaHasta,
                                                     kMarcaSinDato, false, true, fuente);
    }

    // Constant columns are the same text on every row: format them once, and
    // count them once at the end.
    std::vector<std::string> constantes(n);
    std::vector<TCuentaPasos> cuenta(n);
    for (size_t j = 0; j < n; ++j) {
        if (cursores[j]) continue;
        if (nidMedida[j] < -100) {
            char b[kMargen];
            // Negated in 64 bits: the smallest int32 has no int32 opposite.
            const float c = static_cast<float>(-int64_t{nidMedida[j]}) / 100.0f;
            constantes[j].assign(b, EscribirRealCorto(b, static_cast<double>(c)));
        } else {
            constantes[j] = "-111111";
        }
    }

    double media = 0;  // mean of the first measure in the current step, 0 until known
    int32_t estadoPrimero = 0;
    for (int32_t k = 0; k < nPasos; ++k) {
        const double t = dtDesde + k * dtPaso;
        out.Avanzar(EscribirInstante(out.Reservar(), t));
        for (size_t j = 0; j <= n; ++j) {
            out.Caracter('\t');
            int32_t estado = 0;
            double v;
            if (j == n && desvioEnElPrimero) {
                estado = estadoPrimero;
                v = cursores[0]->UltimoCuadrado();
            } else if (TCursorScada* c = cursores[j].get()) {
                double tPaso = t;
                v = k == 0 ? c->IniciarPasos(dtDesde, dtHasta, dtPaso, estado)
                           : c->SiguientePasoPromedio(tPaso, estado);
                if (j == 0) estadoPrimero = estado;
            } else {
                out.Texto(constantes[j]);
                continue;
            }
            if (estado < 0) {
                out.Texto("-121111");
                if (j < n) ++cuenta[j].sinDatos;
                continue;
            }
            if (j < n) cuenta[j].Contar(ClasificarValor(v));
            if (j == 0) media = v;
            // The deviation column keeps the markers of an invalid step and of
            // the end of data as they are: a root taken of them would look like
            // a measured value.
            if (j == n && v != kMarcaInvalida && v != kMarcaSinDato) {
                v = std::sqrt(std::fabs(v - media * media));
            }
            out.Avanzar(EscribirRealCompleto(out.Reservar(), v));
        }
        out.Texto("\r\n");
    }
    out.Vaciar();
    salida.Cerrar();
    for (size_t j = 0; j < n; ++j) {
        if (cursores[j]) continue;
        (nidMedida[j] < -100 ? cuenta[j].conValor : cuenta[j].sinMedida) = nPasos;
    }
    if (cuentas) *cuentas = std::move(cuenta);
}

}  // namespace varn
