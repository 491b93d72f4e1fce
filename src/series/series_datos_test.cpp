/*
 * Tests for the series reader on plain text files and for building a series straight from a
 * TContenido. Each reading test writes a file into a temporary folder, reads it with
 * TSeriesDeDatos::CreateFromArchivo and checks the header values, names, kinds and values against
 * what was written. Lineas builds the file text, CabeceraV3 gives a valid version 3 file, and
 * MensajeDe turns a failed read into its message. Failures are checked by the 1-based line the
 * reader reports, with 0 when nothing could be read. Some tests also check that reading, whether
 * it succeeds or fails, leaves ProfundidadFormatoEstandar as it found it.
 */
#include "series/series_datos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "support/convenciones.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/formato_real.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;

// Joins lines with CR LF, as the system writes its files.
std::string Lineas(const std::vector<std::string>& l) {
    std::string r;
    // Every line ends in CR LF, the last one too, so each file ends with a line break.
    for (const auto& x : l) r += x + "\r\n";
    return r;
}

// Returns the message of the Excepcion that reading throws, or "(sin error)" when the read
// succeeds; the series read is discarded, and any other exception type passes through.
std::string MensajeDe(const std::string& archivo) {
    try {
        TSeriesDeDatos::CreateFromArchivo(archivo);
    } catch (const Excepcion& e) {
        return e.what();
    }
    return "(sin error)";
}

// A version 3 header with the given kinds line and two series of two points.
std::vector<std::string> CabeceraV3(const std::string& tipos) {
    // Entry 4 is the point count, entry 6 the chronicle count and entry 7 the kinds line; later
    // tests overwrite those entries. In each data row the first column is the instant, followed by
    // one column per series.
    return {"VERSION_FORMATO_SERIES: 3 // mi descripción",
            "2",
            "2023\t1\t1\t0\t0\t0\t// fecha",
            "1",
            "2\t// puntos",
            "1",
            "1\t// cronicas",
            tipos,
            "",
            "kCron: 1",
            "\tA\tB",
            "44927.00000000\t1\t2",
            "44927.04166667\t3\t4"};
}

TEST(SeriesDatos, ArchivoSimpleIdaYVueltaComoLoEscribeElGenerador) {
    CarpetaTemporal d("series");
    const std::vector<double> a = {1.5, 0.1 + 0.2, -2.5e-300};
    const std::vector<double> b = {1.0 / 3.0, 7.0, 1e300};
    // With no VERSION_FORMATO_SERIES line, the file opens with the series count and is read as
    // version 0 with an empty description.
    std::vector<std::string> l = {"3\tNSeries",
                                  "2023\t1\t5\t6\t30\t0\t// año  mes dia hora minuto segundo  "
                                  "fecha de la primera muestra",
                                  RealCompleto(1.0 / 6.0) + "\t// Período de muestreo en horas",
                                  "3\tNPuntos",
                                  "1\tPuntos por ciclo",
                                  "\tP_activa\tVel_viento\tVar(vel)"};
    // The third series mixes a short real, the -111111 mark and the word "ERROR", which reads as
    // kValorError.
    const std::vector<std::string> tercera = {RealCorto(2.0), "-111111", "ERROR"};
    for (size_t i = 0; i < 3; ++i) {
        // Consecutive instants are 1/144 day apart, which is 10 minutes and matches the 1/6 hour
        // period on the third line.
        l.push_back(Instante(44931.270833333 + static_cast<double>(i) / 144.0) + "\t" +
                    RealCompleto(a[i]) + "\t" + RealCompleto(b[i]) + "\t" + tercera[i]);
    }
    EscribirArchivo(d / "s.sas", Lineas(l));

    const int profundidad = ProfundidadFormatoEstandar();
    auto s = TSeriesDeDatos::CreateFromArchivo((d / "s.sas").string());
    EXPECT_EQ(ProfundidadFormatoEstandar(), profundidad);
    EXPECT_EQ(s->Version(), 0);
    EXPECT_EQ(s->Descripcion(), "");
    EXPECT_EQ(s->NSeries(), 3);
    EXPECT_EQ(s->NPuntos(), 3);
    EXPECT_EQ(s->NCronicas(), 1);
    EXPECT_EQ(s->Nombres(), (TDAofString{"P_activa", "Vel_viento", "Var(vel)"}));
    EXPECT_EQ(s->Tipos(), TDAOfTipoSerie(3, TIPO_SERIE::SALIDA));
    EXPECT_EQ(s->NSalidas(), 3);
    EXPECT_EQ(s->NEntradas(), 0);
    EXPECT_EQ(s->CronicaActual(), 1);
    // The header date is 2023-01-05 06:30, so the first sample lies 6.5/24 of a day after day
    // 44931.
    EXPECT_DOUBLE_EQ(s->PrimeraMuestra(), 44931.0 + 6.5 / 24);
    EXPECT_DOUBLE_EQ(s->DtEntreMuestras(), 1.0 / 144);
    // With one point per cycle the phase is 0 and the cycle starts at the first sample.
    EXPECT_EQ(s->FaseInicial(), 0.0);
    EXPECT_EQ(s->OrigenCiclo(), s->PrimeraMuestra());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(s->Serie(0)[i], a[i - 1]) << i;
        EXPECT_EQ(s->Serie(1)[i], b[i - 1]) << i;
    }
    EXPECT_EQ((*s->Salidas()[2])[1], 2.0);
    EXPECT_EQ((*s->Salidas()[2])[2], -111111.0);
    EXPECT_EQ((*s->Salidas()[2])[3], kValorError);
}

TEST(SeriesDatos, ArchivoConVersionConBomYTiposEscritosAparteOJuntos) {
    CarpetaTemporal d("series");
    for (const std::string tipos : {"xy // tipos", "x, y; y", "x z"}) {
        auto l = CabeceraV3(tipos);
        // A UTF-8 byte order mark before the version line must be skipped.
        l[0] = "\xEF\xBB\xBF" + l[0];
        EscribirArchivo(d / "v3.sas", Lineas(l));
        if (tipos.find('z') != std::string::npos) {
            EXPECT_EQ(MensajeDe((d / "v3.sas").string()), "Error leyendo línea: 8");
            continue;
        }
        auto s = TSeriesDeDatos::CreateFromArchivo((d / "v3.sas").string());
        EXPECT_EQ(s->Version(), 3);
        // The description is the text after "//", including its leading space.
        EXPECT_EQ(s->Descripcion(), " mi descripción");
        EXPECT_EQ(s->Tipos(), (TDAOfTipoSerie{TIPO_SERIE::ENTRADA, TIPO_SERIE::SALIDA})) << tipos;
        EXPECT_EQ(s->NombresEntradas(), TDAofString{"A"});
        EXPECT_EQ(s->NombresSalidas(), TDAofString{"B"});
        EXPECT_EQ((*s->Entradas()[0])[2], 3.0);
        EXPECT_EQ((*s->Salidas()[0])[2], 4.0);
    }
}

TEST(SeriesDatos, VersionesUnoYDosNoTienenLineasDeCronica) {
    CarpetaTemporal d("series");
    // Versions 1 and 2 have no blank or kCron lines, and their names line has no leading tab.
    // Values are expressions: "2*3" gives 6 and "(1+2)^2" gives 9. In "yx" the second series is
    // ENTRADA.
    for (int v : {1, 2}) {
        EscribirArchivo(d / "v.sas", Lineas({"VERSION_FORMATO_SERIES: " + std::to_string(v), "2",
                                             "2023 1 1 0 0 0", "1", "2", "1", "yx", "A B",
                                             "0 1.5 2*3", "0 (1+2)^2 -4"}));
        auto s = TSeriesDeDatos::CreateFromArchivo((d / "v.sas").string());
        EXPECT_EQ(s->Version(), v);
        EXPECT_EQ(s->NCronicas(), 1);
        EXPECT_EQ(s->Nombres(), (TDAofString{"A", "B"}));
        EXPECT_EQ(s->Serie(1)[1], 6.0);
        EXPECT_DOUBLE_EQ(s->Serie(0)[2], 9.0);  // power through exp(ln)
        EXPECT_EQ(s->Tipos()[1], TIPO_SERIE::ENTRADA);
    }
}

TEST(SeriesDatos, VariasCronicasTomanLosNombresDeLaPrimera) {
    CarpetaTemporal d("series");
    // Entry 6 set to "2" declares two chronicles; the appended blank line, kCron line, names and
    // two rows form the second one, and its names C and D are ignored.
    auto l = CabeceraV3("yy");
    l[6] = "2";
    for (const char* x : {"", "kCron: 2", "\tC\tD", "0\t5\t6", "0\t7\t8"}) l.push_back(x);
    EscribirArchivo(d / "c.sas", Lineas(l));
    auto s = TSeriesDeDatos::CreateFromArchivo((d / "c.sas").string());
    ASSERT_EQ(s->NCronicas(), 2);
    EXPECT_EQ(s->Nombres(), (TDAofString{"A", "B"}));
    EXPECT_EQ(s->Serie(0)[1], 1.0);
    s->SeleccionarCronica(2);
    EXPECT_EQ(s->CronicaActual(), 2);
    EXPECT_EQ(s->Serie(1)[2], 8.0);
    // Only chronicles 1 and 2 exist, so selecting 3 throws.
    EXPECT_THROW(s->SeleccionarCronica(3), ErrorIndiceLista);
}

TEST(SeriesDatos, CicloDiarioDaLaFaseDesdeMedianoche) {
    CarpetaTemporal d("series");
    // The start is 06:00 with 24 points per cycle, so the cycle begins at midnight of that day and
    // the initial phase is 6/24 = 0.25.
    EscribirArchivo(d / "d.sas",
                    Lineas({"1\tNSeries", "2023\t3\t10\t6\t0\t0", "1", "1", "24", "\tX", "0\t1"}));
    auto s = TSeriesDeDatos::CreateFromArchivo((d / "d.sas").string());
    EXPECT_EQ(s->OrigenCiclo(), DiaDeFecha(2023, 3, 10));
    EXPECT_DOUBLE_EQ(s->FaseInicial(), 0.25);
    EXPECT_EQ(s->InicioAnio(), DiaDeFecha(2023, 1, 1));
}

// A container made by hand is whole or not made: its counts come from what
// it holds, and the derived values and the kinds' lists follow its header.
TEST(SeriesDatos, ContenidoHechoAManoEsCoherenteOSeRechaza) {
    const auto Contenido = [] {
        TSeriesDeDatos::TContenido c;
        c.anio = 2023;
        c.mes = 3;
        c.dia = 10;
        c.hora = 6;
        c.periodoHoras = 1;
        c.puntosPorCiclo = 24;
        c.nPuntos = 2;
        c.nombres = {"A", "B"};
        c.tipos = {TIPO_SERIE::ENTRADA, TIPO_SERIE::SALIDA};
        for (int k = 0; k < 2; ++k) {
            c.cronicas.emplace_back();
            for (int j = 0; j < 2; ++j) {
                c.cronicas.back().emplace_back(2);
                // Element 1 of series j in chronicle k is 10k+j; in chronicle 1 series B (j = 1)
                // holds 1.0, which is the value checked through Salidas and Serie below.
                c.cronicas.back().back()[1] = 10.0 * k + j;
            }
        }
        return c;
    };
    const TSeriesDeDatos s(Contenido());
    EXPECT_EQ(s.NSeries(), 2);
    EXPECT_EQ(s.NCronicas(), 2);
    EXPECT_EQ(s.CronicaActual(), 1);
    EXPECT_EQ(s.OrigenCiclo(), DiaDeFecha(2023, 3, 10));
    EXPECT_DOUBLE_EQ(s.FaseInicial(), 0.25);
    EXPECT_EQ(s.NombresEntradas(), TDAofString{"A"});
    EXPECT_EQ((*s.Salidas()[0])[1], 1.0);
    EXPECT_EQ(s.Serie(1)[1], 1.0);
    // With two series, index 2 is out of range.
    EXPECT_THROW(s.Serie(2), ErrorIndiceLista);

    // Each case breaks one rule: a chronicle must exist, there must be one kind per name, each
    // chronicle needs one vector per series, each vector needs nPuntos points, and nPuntos must
    // not be negative.
    struct Caso {
        const char* falta;
        void (*romper)(TSeriesDeDatos::TContenido&);
    } casos[] = {
        {"sin crónicas", [](TSeriesDeDatos::TContenido& c) { c.cronicas.clear(); }},
        {"un tipo de menos", [](TSeriesDeDatos::TContenido& c) { c.tipos.pop_back(); }},
        {"una serie de menos", [](TSeriesDeDatos::TContenido& c) { c.cronicas[1].pop_back(); }},
        {"un punto de más", [](TSeriesDeDatos::TContenido& c) { c.cronicas[1][0] = TVectR(3); }},
        {"puntos negativos", [](TSeriesDeDatos::TContenido& c) { c.nPuntos = -1; }},
    };
    for (const Caso& c : casos) {
        TSeriesDeDatos::TContenido roto = Contenido();
        c.romper(roto);
        EXPECT_THROW(TSeriesDeDatos{std::move(roto)}, Excepcion) << c.falta;
    }
    TSeriesDeDatos::TContenido fecha = Contenido();
    fecha.mes = 13;
    // An invalid month throws ErrorConversion rather than the general Excepcion.
    EXPECT_THROW(TSeriesDeDatos{std::move(fecha)}, ErrorConversion);
}

TEST(SeriesDatos, NombresConBlancosCorrenLosNombresSiguientes) {
    CarpetaTemporal d("series");
    // Names are split on blanks, so "Gen Potencia Activa" gives three tokens. With nSeries 2 only
    // "Gen" and "Potencia" are kept and "Var(vel)" is dropped, while the data columns still match.
    EscribirArchivo(d / "n.sas", Lineas({"2\tNSeries", "2023\t1\t1\t0\t0\t0", "1", "1", "1",
                                         "\tGen Potencia Activa\tVar(vel)", "0\t1\t2"}));
    auto s = TSeriesDeDatos::CreateFromArchivo((d / "n.sas").string());
    EXPECT_EQ(s->Nombres(), (TDAofString{"Gen", "Potencia"}));
    EXPECT_EQ(s->Serie(1)[1], 2.0);
}

TEST(SeriesDatos, FallosNombranLaLinea) {
    CarpetaTemporal d("series");
    const std::vector<std::string> buena = {
        "2\tNSeries", "2023\t1\t1\t0\t0\t0", "1", "2\tNPuntos", "1", "\tA\tB", "0\t1\t2",
        "0\t3\t4"};
    struct Caso {
        const char* nombre;
        // esperada is the 1-based line the reader reports.
        size_t linea;  // 0-based line replaced
        std::string texto;
        int esperada;
    };
    const std::vector<Caso> casos = {
        {"nSeries no entero", 0, "dos", 1},      {"nSeries negativo", 0, "-1", 1},
        {"nSeries absurdo", 0, "2000000000", 1}, {"hora no entera", 1, "2023 1 1 x 0 0", 2},
        {"periodo ilegible", 2, "1..5", 3},      {"nPuntos absurdo", 3, "2000000000", 4},
        {"nPuntos negativo", 3, "-2", 4},        {"valor ilegible", 7, "0\t3\tFOO", 8},
        {"valor ausente", 7, "0\t3", 8},         {"fecha inválida", 1, "2023 13 1 0 0 0", 8},
    };
    for (const Caso& c : casos) {
        auto l = buena;
        l[c.linea] = c.texto;
        EscribirArchivo(d / "f.sas", Lineas(l));
        const int profundidad = ProfundidadFormatoEstandar();
        EXPECT_EQ(MensajeDe((d / "f.sas").string()),
                  "Error leyendo línea: " + std::to_string(c.esperada))
            << c.nombre;
        // The format depth must be restored even when reading throws.
        EXPECT_EQ(ProfundidadFormatoEstandar(), profundidad) << c.nombre;
    }
    // A file that ends early fails at its first missing value.
    EscribirArchivo(d / "corto.sas", Lineas({buena.begin(), buena.end() - 1}));
    EXPECT_EQ(MensajeDe((d / "corto.sas").string()), "Error leyendo línea: 8");
    EXPECT_EQ(MensajeDe((d / "no_existe.sas").string()), "Error leyendo línea: 0");
    EXPECT_EQ(MensajeDe(d.ruta().string()), "Error leyendo línea: 0");
}

TEST(SeriesDatos, CantidadAbsurdaDeCronicasFallaAntesDeReservar) {
    CarpetaTemporal d("series");
    auto l = CabeceraV3("yy");
    l[6] = "1000000000";
    EscribirArchivo(d / "a.sas", Lineas(l));
    EXPECT_EQ(MensajeDe((d / "a.sas").string()), "Error leyendo línea: 7");
    // Zero chronicles is refused at the same line as too many.
    l[6] = "0";
    EscribirArchivo(d / "a.sas", Lineas(l));
    EXPECT_EQ(MensajeDe((d / "a.sas").string()), "Error leyendo línea: 7");
    // Chronicles without points still take three lines each: a billion of
    // them in a few hundred bytes is refused at once, not walked (it once took
    // seconds and gigabytes).
    l[4] = "0";
    l[6] = "1000000000";
    EscribirArchivo(d / "a.sas", Lineas(l));
    EXPECT_EQ(MensajeDe((d / "a.sas").string()), "Error leyendo línea: 7");
}

}  // namespace
}  // namespace varn
