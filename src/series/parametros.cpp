#include "series/parametros.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "scada_store/escritor_series.h"
#include "support/archivo_atomico.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

constexpr const char* kFinLinea = "\r\n";

// Reads one line without its end (LF, CR LF); past the end of the file it
// gives the empty text, so a short file fails at its first missing value.
std::string LeerLinea(std::istream& f) {
    std::string linea;
    if (!std::getline(f, linea)) return {};
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    return linea;
}

int32_t LeerDia(std::string linea) { return IsoADia(SiguientePalabra(linea)); }

}  // namespace

void EscribirParametros(const std::string& archivo, int32_t diaDesde, int32_t diaHasta,
                        int32_t minutos, bool generarODS, const TDAOfBoolean& esAngulo,
                        const TDAofNInt& nidMedida, const TDAofString& nombreSerie) {
    // A name is the rest of its line: a line end inside it would break the
    // file, a TAB would come back as '_'.
    ComprobarNombresSerie(nombreSerie);
    std::ostringstream f;
    f << FechaHoraAIso(diaDesde) << "\tDía_Desde." << kFinLinea;
    f << FechaHoraAIso(diaHasta) << "\tDías Hasta (inclusive)." << kFinLinea;
    f << minutos << "\tminutos entre muestras." << kFinLinea;
    f << (generarODS ? 1 : 0) << "\tGenerar ODS." << kFinLinea;
    f << nidMedida.size() << "\tCantidad de medidas." << kFinLinea;
    f << "Para cada medida un renglón con:" << kFinLinea;
    f << "EsAngulo{0|1}\tnid_Medida\tNombre_Serie" << kFinLinea;
    for (size_t i = 0; i < nidMedida.size(); ++i) {
        const bool angulo = i < esAngulo.size() && esAngulo[i];
        f << (angulo ? 1 : 0) << '\t' << nidMedida[i] << '\t'
          << (i < nombreSerie.size() ? nombreSerie[i] : std::string{}) << kFinLinea;
    }
    EscribirArchivoAtomico(archivo, f.view());
}

TParametrosLote LeerParametros(const std::string& archivo) {
    std::ifstream f(archivo, std::ios::binary);
    if (!f) throw ErrorEntradaSalida("No se puede abrir el archivo de parámetros: " + archivo);
    TParametrosLote p;
    p.diaDesde = LeerDia(LeerLinea(f));
    p.diaHasta = LeerDia(LeerLinea(f));
    std::string linea = LeerLinea(f);
    p.minutos = SiguienteEntero(linea);
    linea = LeerLinea(f);
    p.generarODS = SiguienteEntero(linea) != 0;
    linea = LeerLinea(f);
    const int32_t n = SiguienteEntero(linea);
    if (n < 0) {
        throw Excepcion("Cantidad de medidas negativa (" + std::to_string(n) +
                        ") en el archivo de parámetros: " + archivo);
    }
    LeerLinea(f);
    LeerLinea(f);
    // The arrays grow line by line: a count larger than the file fails at the
    // first missing line instead of reserving room for it.
    for (int32_t i = 0; i < n; ++i) {
        linea = LeerLinea(f);
        p.esAngulo.push_back(SiguienteEntero(linea) != 0);
        p.nidMedida.push_back(SiguienteEntero(linea));
        // Blanks become '_'. So do TABs and other control characters left
        // inside the name (a hand-edited line "0<TAB>1201<TAB>Potencia<TAB>
        // activa"): they separate words here as blanks do, and in a series
        // file a TAB or a line end would break the header's columns.
        std::string nombre(Recortar(linea));
        for (char& c : nombre) {
            if (c == ' ' || static_cast<unsigned char>(c) < 32) c = '_';
        }
        p.nombreSerie.push_back(std::move(nombre));
    }
    return p;
}

}  // namespace varn
