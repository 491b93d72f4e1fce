// End-to-end tests of the holes in a series job: varn_batch against a
// simulator whose archive lacks a day in its index, serves a day without
// samples, a day of only invalid samples and a broken day. Each case runs
// with the default settings (the series file is what the plain writer
// gives over the same store) and with the policy that concerns it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/proceso.h"
#include "comun/simulador.h"
#include "series/escritor_series.h"
#include "series/generador_series.h"
#include "series/parametros.h"
#include "series/series_datos.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_zip.h"
#include "support/fechas.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::Ejecutar;
using prueba::LeerArchivo;
using prueba::ResultadoProceso;
using prueba::SimuladorEnMarcha;

const int32_t kSinIndice = DiaDeFecha(2024, 3, 6);
const int32_t kVacio = DiaDeFecha(2024, 3, 9);
const int32_t kInvalido = DiaDeFecha(2024, 3, 12);
const int32_t kRoto = DiaDeFecha(2024, 3, 15);

SimuladorEnMarcha& Sim() {
    static SimuladorEnMarcha sim({"--seed", "5", "--desde", "2024-03-01", "--hasta", "2024-03-20",
                                  "--omitir-dias", "2024-03-06", "--dias-vacios", "2024-03-09",
                                  "--dias-invalidos", "2024-03-12", "--fallar-dias", "2024-03-15"});
    return sim;
}

// An hourly job on the demo plant's active power, as the analyst of the
// report ran it.
struct Trabajo {
    CarpetaTemporal dir{"huecos"};
    std::string params = (dir / "c1_params.txt").string();
    std::string serie = (dir / "c1_horaria.sas").string();
    std::string home = (dir / "home").string();
    int32_t nid = Sim().Demo("potencia");
    int32_t desde, hasta;

    Trabajo(int32_t desde_, int32_t hasta_, bool ods = false) : desde(desde_), hasta(hasta_) {
        EscribirParametros(params, {.diaDesde = desde,
                                    .diaHasta = hasta,
                                    .minutos = 60,
                                    .medidas = {{nid, "Potencia"}},
                                    .generarLibro = ods});
    }

    ResultadoProceso Correr(const std::map<std::string, std::string>& ajustes = {}) const {
        std::map<std::string, std::string> entorno{{"VARN_CONFIG", Sim().RutaIni()},
                                                   {"VARN_HOME", home}};
        entorno.insert(ajustes.begin(), ajustes.end());
        return Ejecutar("varn_batch", {params, serie}, entorno, {}, 120);
    }

    // The measure's column, step by step (index 1 is the first instant).
    std::vector<double> Columna() const {
        const auto s = TSeriesDeDatos::CreateFromArchivo(serie);
        std::vector<double> v;
        for (int i = 1; i <= s->NPuntos(); ++i) v.push_back(s->Serie(0)[i]);
        return v;
    }

    // What the plain writer, without options, gives over the store as the
    // job left it: the file varn_batch wrote before the policies existed.
    std::string SinPolitica() const {
        prueba::Entorno h("VARN_HOME", home.c_str());
        const std::string otro = (dir / "referencia.sas").string();
        EscribirArchivoSeries(otro, {nid}, {"Potencia"}, desde, hasta + 1.0, PasoEnDias(60), {});
        return LeerArchivo(otro);
    }
};

// The rows of a day d in an hourly column of n rows: the steps that lie in
// it, from the one ending at 01:00 to the one ending at its midnight (the
// last day's last step is not in the file): indices into Columna().
std::pair<size_t, size_t> FilasDelDia(const Trabajo& t, int32_t d, size_t n) {
    const size_t primero = static_cast<size_t>(d - t.desde) * 24 + 1;
    return {primero, std::min(primero + 23, n - 1)};
}

bool Contiene(const std::string& texto, const std::string& que) {
    return texto.find(que) != std::string::npos;
}

// A day missing from the index: by default its steps carry the day
// before's last value, and the summary and a warning say so (status 3 only
// with sin_datos_es_error); hueco_maximo_minutos writes them as no data.
TEST(Huecos, DiaQueFaltaEnElIndice) {
    Trabajo t(kSinIndice - 1, kSinIndice + 1);
    const ResultadoProceso r = t.Correr();
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_TRUE(Contiene(r.error,
                         "    días que el índice no lista: 2024-03-06; días sin muestras: "
                         "ninguno; días solo con muestras inválidas: ninguno\n"))
        << r.error;
    EXPECT_TRUE(Contiene(r.error, "aviso: la medida Potencia (" + std::to_string(t.nid) +
                                      "): el índice del archivo no lista los días 2024-03-06;"))
        << r.error;
    EXPECT_TRUE(Contiene(r.error, "    mayor tiempo sin muestra nueva: 1 d ")) << r.error;
    EXPECT_TRUE(Contiene(r.error, "aviso: la medida Potencia (" + std::to_string(t.nid) +
                                      ") arrastra un valor 1 d "))
        << r.error;
    const std::string porDefecto = LeerArchivo(t.serie);
    EXPECT_TRUE(porDefecto == t.SinPolitica());
    const auto v = t.Columna();
    const auto [a, b] = FilasDelDia(t, kSinIndice, v.size());
    for (size_t i = a + 1; i <= b; ++i) EXPECT_EQ(v[i], v[a]) << i;  // one flat value
    EXPECT_GT(v[a], -100000);

    EXPECT_EQ(t.Correr({{"VARN_SIN_DATOS_ES_ERROR", "1"}}).estado, 3);

    const ResultadoProceso p = t.Correr({{"VARN_HUECO_MAXIMO_MINUTOS", "120"}});
    ASSERT_EQ(p.estado, 0) << p.error;
    EXPECT_TRUE(Contiene(p.error,
                         "resumen de calidad de los datos:\n  política de huecos: "
                         "hueco_maximo_minutos = 120 "))
        << p.error;
    const auto w = t.Columna();
    ASSERT_EQ(w.size(), v.size());
    int sinDatos = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (w[i] != v[i]) {
            EXPECT_EQ(w[i], -121111.0) << i;  // only ever made no data
            ++sinDatos;
        }
    }
    // The day's steps once the value is two hours old, and the first step
    // of the next day (which still uses it).
    EXPECT_GE(sinDatos, 22);
    EXPECT_EQ(w[b], -121111.0);
}

// A day whose file holds no sample and a day of only invalid samples are
// named; cobertura_minima averages the steps that invalid samples touch
// over their valid part, leaves every other step bit for bit, and keeps
// the day without a valid sample invalid. The workbook's legend records
// the policy and a sheet of its own holds the summary.
TEST(Huecos, DiaVacioDiaInvalidoYCoberturaMinima) {
    Trabajo t(kVacio - 1, kInvalido, true);
    const ResultadoProceso r = t.Correr();
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_TRUE(Contiene(r.error,
                         "    días que el índice no lista: ninguno; días sin muestras: "
                         "2024-03-09; días solo con muestras inválidas: 2024-03-12\n"))
        << r.error;
    EXPECT_TRUE(LeerArchivo(t.serie) == t.SinPolitica());
    const auto v = t.Columna();
    const auto [a, b] = FilasDelDia(t, kInvalido, v.size());
    for (size_t i = a + 1; i <= b; ++i) EXPECT_EQ(v[i], -555555.0) << i;

    const ResultadoProceso c = t.Correr({{"VARN_COBERTURA_MINIMA", "50"}});
    ASSERT_EQ(c.estado, 0) << c.error;
    const auto w = t.Columna();
    ASSERT_EQ(w.size(), v.size());
    int recuperados = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != -555555.0) {
            EXPECT_EQ(w[i], v[i]) << i;  // bit for bit
        } else if (w[i] != -555555.0) {
            EXPECT_GT(w[i], -100000) << i;  // a value, no mark
            ++recuperados;
        }
    }
    EXPECT_GT(recuperados, 0);
    for (size_t i = a + 1; i <= b; ++i) EXPECT_EQ(w[i], -555555.0) << i;

    const std::string ods = fs::path(t.serie).replace_extension(".ods").string();
    const std::string contenido = TZipLectura(ods, "libro: ").Leer("content.xml");
    EXPECT_TRUE(Contiene(contenido, "table:name=\"Calidad\"")) << ods;
    EXPECT_TRUE(Contiene(contenido, "Política de huecos")) << ods;
    EXPECT_TRUE(Contiene(contenido, "cobertura_minima = 50 %")) << ods;
    EXPECT_TRUE(Contiene(contenido, "días sin muestras: 2024-03-09")) << ods;
}

// A day that cannot be downloaded stops the job by default, with a message
// that does not blame the access code the other days downloaded with; with
// dia_fallido = marcar the job goes on, the day's steps are no data, and the
// summary and a warning name the day and the cause.
TEST(Huecos, DiaQueNoSePuedeBajar) {
    Trabajo t(kRoto - 1, kRoto + 1);
    const ResultadoProceso r = t.Correr();
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(Contiene(r.error, "kDia: " + std::to_string(kRoto) +
                                      " (2024-03-15): la respuesta del servicio de archivos no es "
                                      "un archivo ZIP (HTTP 200, tipo application/zip); la "
                                      "respuesta quedó en "))
        << r.error;
    EXPECT_FALSE(Contiene(r.error, "archive_code")) << r.error;
    EXPECT_FALSE(fs::exists(t.serie));

    const ResultadoProceso m = t.Correr({{"VARN_DIA_FALLIDO", "marcar"}});
    ASSERT_EQ(m.estado, 0) << m.error;
    EXPECT_TRUE(Contiene(m.error,
                         "    días que no se pudieron bajar (sin datos): 2024-03-15 (la "
                         "respuesta del servicio de archivos no es un archivo ZIP"))
        << m.error;
    EXPECT_TRUE(Contiene(m.error, "aviso: la medida Potencia (" + std::to_string(t.nid) +
                                      "): no se pudo bajar el día 2024-03-15 ("))
        << m.error;
    const auto v = t.Columna();
    const auto [a, b] = FilasDelDia(t, kRoto, v.size());
    for (size_t i = a; i <= b; ++i) EXPECT_EQ(v[i], -121111.0) << i;
    EXPECT_GT(v[a - 1], -100000);  // the day before has its values
    EXPECT_GT(v[b + 1], -100000);  // and so has the day after

    EXPECT_EQ(t.Correr({{"VARN_DIA_FALLIDO", "marcar"}, {"VARN_SIN_DATOS_ES_ERROR", "1"}}).estado,
              3);
    // A code the service refuses: its access-denied page names the setting.
    Trabajo otro(kRoto + 3, kRoto + 3);
    const ResultadoProceso codigo = otro.Correr({{"VARN_ARCHIVE_CODE", "zzz"}});
    EXPECT_EQ(codigo.estado, 1);
    EXPECT_TRUE(Contiene(codigo.error,
                         "): el servicio de archivos rechazó el código de acceso "
                         "(HTTP 403); revise el ajuste archive_code"))
        << codigo.error;

    const ResultadoProceso malo = t.Correr({{"VARN_DIA_FALLIDO", "seguir"}});
    EXPECT_EQ(malo.estado, 1);
    EXPECT_TRUE(Contiene(malo.error,
                         "El ajuste dia_fallido (variable de entorno "
                         "VARN_DIA_FALLIDO) debe ser detener"))
        << malo.error;
}

// The four holes in one job under the three policies together: every
// hole is named, the day without index and the empty day hold no data once
// the value is two hours old, the broken day holds none at all, and the day
// of only invalid samples stays invalid.
TEST(Huecos, LosCuatroHuecosConLasTresPoliticas) {
    Trabajo t(kSinIndice - 1, kRoto + 1);
    const ResultadoProceso r = t.Correr({{"VARN_HUECO_MAXIMO_MINUTOS", "120"},
                                         {"VARN_COBERTURA_MINIMA", "50"},
                                         {"VARN_DIA_FALLIDO", "marcar"}});
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_TRUE(Contiene(r.error,
                         "    días que el índice no lista: 2024-03-06; días sin muestras: "
                         "2024-03-09; días solo con muestras inválidas: 2024-03-12\n"))
        << r.error;
    EXPECT_TRUE(Contiene(r.error, "    días que no se pudieron bajar (sin datos): 2024-03-15 ("))
        << r.error;
    EXPECT_TRUE(Contiene(r.error, "  política de huecos: hueco_maximo_minutos = 120 ")) << r.error;
    const auto v = t.Columna();
    for (const int32_t d : {kSinIndice, kVacio, kRoto}) {
        const auto [a, b] = FilasDelDia(t, d, v.size());
        // From 02:00 on (the value is then more than two hours old).
        for (size_t i = d == kRoto ? a : a + 2; i <= b; ++i) {
            EXPECT_EQ(v[i], -121111.0) << FechaHoraAIso(d) << " " << i;
        }
    }
    const auto [a, b] = FilasDelDia(t, kInvalido, v.size());
    for (size_t i = a + 1; i <= b; ++i) EXPECT_EQ(v[i], -555555.0) << i;
}

}  // namespace
}  // namespace varn
