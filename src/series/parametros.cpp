#include "series/parametros.h"

#include <sstream>
#include <string_view>

#include "series/escritor_series.h"
#include "support/archivo_atomico.h"
#include "support/archivo_entrada.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

constexpr const char* kFinLinea = "\r\n";

// Reads the lines of a parameters file and says, in every error, which file,
// which line and what that line must hold, before the error's own text:
//   c10_params.txt, línea 3 (minutos entre muestras): "abc" no es un valor entero válido
class LectorParametros {
  public:
    LectorParametros(const std::string& archivo, std::string_view texto)
        : archivo_(TextoVisible(archivo)), resto_(texto) {}

    // True when only blank lines (or nothing) remain.
    bool SoloBlancosRestantes() const { return Recortar(resto_).empty(); }

    // The next line without its end (LF or CR LF). `que` says what it holds.
    // When the file has ended, a line that is required throws ErrorConversion
    // naming the last line read; one that is not gives empty text.
    std::string Linea(const std::string& que, bool requerida = true) {
        ++numero_;
        que_ = que;
        if (resto_.empty()) {
            if (!requerida) return {};
            const std::string fin =
                leidas_ == 0 ? std::string("el archivo está vacío")
                             : "el archivo termina en la línea " + std::to_string(leidas_);
            throw ErrorConversion(Prefijo() + "falta esta línea; " + fin);
        }
        ++leidas_;
        const size_t lf = resto_.find('\n');
        std::string_view linea = resto_.substr(0, lf);
        resto_ = lf == std::string_view::npos ? std::string_view{} : resto_.substr(lf + 1);
        if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
        return std::string(linea);
    }

    // Runs `leer` over the value of the current line (`que` narrows what it
    // must hold, when not empty); a conversion error gets the line's prefix.
    template <typename F>
    auto Valor(const std::string& que, F leer) {
        try {
            return leer();
        } catch (const ErrorConversion& e) {
            throw ErrorConversion(Prefijo(que) + e.what());
        }
    }

    // "c10_params.txt, línea 3 (minutos entre muestras): "
    std::string Prefijo(const std::string& que = {}) const {
        return archivo_ + ", línea " + std::to_string(numero_) + " (" + (que.empty() ? que_ : que) +
               "): ";
    }

  private:
    std::string archivo_;
    std::string_view resto_;
    int numero_ = 0;  // number of the current line
    int leidas_ = 0;  // lines the file really had so far
    std::string que_;
};

constexpr const char* kFormatoFecha = ", una fecha aaaa-mm-dd";

int32_t LeerDia(LectorParametros& l, const std::string& que) {
    std::string linea = l.Linea(que + kFormatoFecha);
    return l.Valor({}, [&] { return IsoADiaEscrito(SiguientePalabra(linea)); });
}

int32_t LeerEntero(LectorParametros& l, const std::string& que) {
    std::string linea = l.Linea(que);
    return l.Valor({}, [&] { return SiguienteEntero(linea); });
}

// A switch written as 0 or 1: any other number is a slip (a 2 taken as "yes"
// would change the job without a word).
bool LeerInterruptor(LectorParametros& l, const std::string& que, std::string& linea) {
    const int32_t v = l.Valor(que, [&] { return SiguienteEntero(linea); });
    if (v != 0 && v != 1) {
        throw ErrorConversion(l.Prefijo(que) + "\"" + std::to_string(v) + "\" debe ser 0 o 1");
    }
    return v == 1;
}

}  // namespace

void EscribirParametros(const std::string& archivo, const TSolicitudSeries& solicitud) {
    EscribirArchivoAtomico(RutaDeTexto(archivo), TextoParametros(solicitud));
}

std::string TextoParametros(const TSolicitudSeries& solicitud) {
    // A name is the rest of its line: a line end inside it would break the
    // file, a TAB would come back as '_'.
    TDAofString nombres;
    nombres.reserve(solicitud.medidas.size());
    for (const TMedidaSolicitada& m : solicitud.medidas) nombres.push_back(m.nombre);
    ComprobarNombresSerie(nombres);
    std::ostringstream f;
    f << FechaHoraAIso(solicitud.diaDesde) << "\tDía_Desde." << kFinLinea;
    f << FechaHoraAIso(solicitud.diaHasta) << "\tDías Hasta (inclusive)." << kFinLinea;
    f << solicitud.minutos << "\tminutos entre muestras." << kFinLinea;
    f << (solicitud.generarLibro ? 1 : 0) << "\tGenerar ODS." << kFinLinea;
    f << solicitud.medidas.size() << "\tCantidad de medidas." << kFinLinea;
    f << "Para cada medida un renglón con:" << kFinLinea;
    f << "EsAngulo{0|1}\tnid_Medida\tNombre_Serie" << kFinLinea;
    for (const TMedidaSolicitada& m : solicitud.medidas) {
        f << (m.esAngulo ? 1 : 0) << '\t' << m.nidMedida << '\t' << m.nombre << kFinLinea;
    }
    return std::move(f).str();
}

TSolicitudSeries LeerParametros(const std::string& archivo) {
    return LeerParametrosDeTexto(
        archivo, LeerTextoEntrada(RutaDeTexto(archivo), "el archivo de parámetros"));
}

TSolicitudSeries LeerParametrosDeTexto(const std::string& archivo, std::string_view texto) {
    LectorParametros l(archivo, texto);
    TSolicitudSeries p;
    p.diaDesde = LeerDia(l, "primer día");
    p.diaHasta = LeerDia(l, "último día");
    p.minutos = LeerEntero(l, "minutos entre muestras");
    {
        std::string linea = l.Linea("Generar ODS, 0 o 1");
        p.generarLibro = LeerInterruptor(l, {}, linea);
    }
    const int32_t n = LeerEntero(l, "cantidad de medidas");
    if (n < 0) {
        throw Excepcion(l.Prefijo() + "cantidad de medidas negativa (" + std::to_string(n) + ")");
    }
    // Two lines of labels, never looked at (a file of a job without
    // measures may end before them).
    l.Linea("Para cada medida un renglón con:", false);
    l.Linea("EsAngulo{0|1} nid_Medida Nombre_Serie", false);
    // The measures grow line by line: a count larger than the file fails at
    // the first missing line instead of reserving room for it.
    for (int32_t i = 0; i < n; ++i) {
        const std::string medida =
            "medida " + std::to_string(i + 1) + " de " + std::to_string(n) + ": ";
        std::string linea = l.Linea(medida + "EsAngulo{0|1} nid_Medida Nombre_Serie");
        TMedidaSolicitada m;
        m.esAngulo = LeerInterruptor(l, medida + "EsAngulo{0|1}", linea);
        m.nidMedida = l.Valor(medida + "nid_Medida", [&] { return SiguienteEntero(linea); });
        // Blanks become '_'. So do TABs and other control characters left
        // inside the name (a hand-edited line "0<TAB>1201<TAB>Potencia<TAB>
        // activa"): they separate words here as blanks do, and in a series
        // file a TAB or a line end would break the header's columns.
        m.nombre = std::string(Recortar(linea));
        for (char& c : m.nombre) {
            if (c == ' ' || static_cast<unsigned char>(c) < 32) c = '_';
        }
        p.medidas.push_back(std::move(m));
    }
    // A measure line past the count would be dropped without a word: the
    // count was not raised when a line was added, or a line was left behind.
    if (!l.SoloBlancosRestantes()) {
        while (Recortar(l.Linea("tras la última medida")).empty()) {
        }
        throw ErrorConversion(
            l.Prefijo() + "sobra este renglón: la cantidad de medidas (línea 5) es " +
            std::to_string(n) + "; corrija la cantidad o borre los renglones que sobran");
    }
    return p;
}

}  // namespace varn
