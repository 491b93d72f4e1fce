// End-to-end tests of varn_batch's batch mode against varn_sim: a parameters
// file replayed on a cold and then a warm store, the workbook copy, a failing
// day, the first and last days given on the command line, and arguments and
// outputs that are refused before anything is downloaded or written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "comun/simulador.h"
#include "comun/trabajo_demo.h"
#include "query/urosx.h"
#include "scada_store/escritor_diario.h"
#include "series/escritor_series.h"
#include "series/parametros.h"
#include "series/series_datos.h"
#include "support/fechas.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::Ejecutar;
using prueba::LeerArchivo;
using prueba::ResultadoProceso;
using prueba::SimuladorEnMarcha;

const int32_t kDiaQueFalla = DiaDeFecha(2024, 3, 20);

SimuladorEnMarcha& Sim() {
    static SimuladorEnMarcha sim({"--seed", "11", "--desde", "2024-03-01", "--hasta", "2024-03-31",
                                  "--fallar-dias", "2024-03-20"});
    return sim;
}

// A job on the simulator's demo plant: active power, wind speed and direction.
struct Trabajo {
    CarpetaTemporal dir{"lote"};
    std::string params = (dir / "c1_params.txt").string();
    std::string serie = (dir / "salida" / "c1_series10min.sas").string();
    std::string home = (dir / "home").string();
    TDAofNInt medidas;

    Trabajo(int32_t desde, int32_t hasta, bool ods) {
        fs::create_directories(dir / "salida");
        medidas = prueba::EscribirParametrosDemo(params, Sim(), desde, hasta, ods);
        EXPECT_GT(medidas[0], 0);
    }

    std::string simultaneas;  // VARN_DESCARGAS_SIMULTANEAS when not empty

    ResultadoProceso Correr(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{params, serie};
        args.insert(args.end(), extra.begin(), extra.end());
        std::map<std::string, std::string> entorno{{"VARN_CONFIG", Sim().RutaIni()},
                                                   {"VARN_HOME", home}};
        if (!simultaneas.empty()) entorno["VARN_DESCARGAS_SIMULTANEAS"] = simultaneas;
        return Ejecutar("varn_batch", args, entorno, {}, 120);
    }

    // Every file of the store: path below its root -> bytes.
    std::map<std::string, std::string> Almacen() const {
        std::map<std::string, std::string> r;
        const fs::path raiz = fs::path(home) / "varn_data" / "datos_scada";
        for (const auto& e : fs::recursive_directory_iterator(raiz)) {
            if (e.is_regular_file()) {
                r[fs::relative(e.path(), raiz).string()] = LeerArchivo(e.path());
            }
        }
        return r;
    }

    // Where the store keeps a day of a measure.
    fs::path Dat(int32_t nid, int32_t dia) const {
        const std::string id = std::to_string(nid);
        return fs::path(home) / "varn_data" / "datos_scada" /
               std::to_string(DescomponerFechaHora(dia).anio) / id /
               ("m" + id + "d" + std::to_string(dia) + ".dat");
    }

    // Every daily file of the store with its modification time.
    std::map<std::string, fs::file_time_type> Diarios() const {
        std::map<std::string, fs::file_time_type> r;
        const fs::path raiz = fs::path(home) / "varn_data" / "datos_scada";
        if (!fs::exists(raiz)) return r;
        for (const auto& e : fs::recursive_directory_iterator(raiz)) {
            if (e.is_regular_file()) r[e.path().filename().string()] = e.last_write_time();
        }
        return r;
    }
};

// Days the index holds for a measure between two days (inclusive).
int DiasIndexados(int32_t nid, int32_t desde, int32_t hasta) {
    TDBrosxCon con(Sim().Valor("query_host"), Sim().Valor("query_port"), "/scripts/rosx.php", "");
    auto r = con.Consultar("SELECT dia FROM tsdb_diarios WHERE medida = " + std::to_string(nid) +
                           " AND dia BETWEEN " + std::to_string(desde) + " AND " +
                           std::to_string(hasta));
    EXPECT_TRUE(r) << con.ultimoError;
    return r ? r->nRegistros : -1;
}

// The data-quality summary varn_batch must print on standard error after a
// job: each column's steps counted from the series file itself, and the
// days of each measure that the store had to fetch (a cold store fetches
// every indexed day the job reads, a warm one none).
std::string ResumenEsperado(const Trabajo& t, int32_t desde, int32_t hasta, bool frio) {
    const auto serie = TSeriesDeDatos::CreateFromArchivo(t.serie);
    std::string r = "resumen de calidad de los datos:\n";
    for (size_t j = 0; j < t.medidas.size(); ++j) {
        int64_t valor = 0, invalido = 0, sinDatos = 0;
        for (int i = 1; i <= serie->NPuntos(); ++i) {
            switch (ClasificarValor(serie->Serie(static_cast<int32_t>(j))[i])) {
                case TClaseValor::Valor:
                    ++valor;
                    break;
                case TClaseValor::Invalido:
                    ++invalido;
                    break;
                case TClaseValor::SinDatos:
                    ++sinDatos;
                    break;
                case TClaseValor::SinMedida:
                    ADD_FAILURE() << j;
                    break;
            }
        }
        const int dias = DiasIndexados(t.medidas[j], desde - 1, hasta + 1);
        r += "  " + serie->Nombres()[j] + ": " + std::to_string(valor) + " pasos con valor, " +
             std::to_string(invalido) + " inválidos (-555555), " + std::to_string(sinDatos) +
             " sin datos (-222222 o -121111); días bajados: " + std::to_string(frio ? dias : 0) +
             ", días ya al día: " + std::to_string(frio ? 0 : dias) + "\n";
    }
    return r;
}

// Standard error without the lines that name each measure's holes (those
// indented by four blanks), which the tests of holes check on their own.
std::string SinLineasDeHuecos(const std::string& error) {
    std::string r;
    size_t desde = 0;
    while (desde < error.size()) {
        size_t fin = error.find('\n', desde);
        fin = fin == std::string::npos ? error.size() : fin + 1;
        if (error.compare(desde, 4, "    ") != 0) r += error.substr(desde, fin - desde);
        desde = fin;
    }
    return r;
}

// How many times `que` starts a line of `texto`.
int LineasQueEmpiezan(const std::string& texto, const std::string& que) {
    int n = 0;
    for (size_t p = 0; p < texto.size(); p = texto.find('\n', p) + 1) {
        if (texto.compare(p, que.size(), que) == 0) ++n;
        if (texto.find('\n', p) == std::string::npos) break;
    }
    return n;
}

TEST(Lote, AlmacenFrioLuegoTibio) {
    const int32_t desde = DiaDeFecha(2024, 3, 5), hasta = DiaDeFecha(2024, 3, 7);
    Trabajo t(desde, hasta, false);
    const ResultadoProceso r = t.Correr();
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_EQ(r.salida,
              "descargando medidas para: Potencia_activa\ndescargando medidas para: Velocidad\n"
              "descargando medidas para: Direccion\ngenerando archivo: " +
                  t.serie + "\n");
    EXPECT_EQ(SinLineasDeHuecos(r.error), ResumenEsperado(t, desde, hasta, true));
    // The demo plant's archive has every day: each measure says so.
    EXPECT_EQ(LineasQueEmpiezan(r.error,
                                "    días que el índice no lista: ninguno; días sin "
                                "muestras: ninguno; días solo con muestras inválidas: "
                                "ninguno\n"),
              3)
        << r.error;
    EXPECT_EQ(LineasQueEmpiezan(r.error, "    mayor tiempo sin muestra nueva: "), 3) << r.error;

    // Each indexed day from the day before the range to the day after it, once.
    const auto diarios = t.Diarios();
    size_t esperados = 0;
    for (int32_t nid : t.medidas)
        esperados += static_cast<size_t>(DiasIndexados(nid, desde - 1, hasta + 1));
    EXPECT_EQ(diarios.size(), esperados);
    for (const auto& [nombre, _] : diarios)
        EXPECT_EQ(fs::path(nombre).extension(), ".dat") << nombre;

    const auto serie = TSeriesDeDatos::CreateFromArchivo(t.serie);
    EXPECT_EQ(serie->NSeries(), 4);
    EXPECT_EQ(serie->NPuntos(), 3 * 144);
    EXPECT_EQ(serie->PrimeraMuestra(), desde);
    EXPECT_EQ(serie->Nombres(),
              (TDAofString{"Potencia_activa", "Velocidad", "Direccion", "Var(vel)"}));
    int valoresReales = 0;
    for (int i = 1; i <= serie->NPuntos(); ++i) {
        const double dir = serie->Serie(2)[i];
        if (dir >= 0) {
            EXPECT_LE(dir, 360.0) << i;
            ++valoresReales;
        }
    }
    EXPECT_GT(valoresReales, serie->NPuntos() / 2);

    // A second run finds everything fresh: no daily file is touched.
    const std::string antes = LeerArchivo(t.serie);
    const ResultadoProceso r2 = t.Correr();
    ASSERT_EQ(r2.estado, 0) << r2.error;
    EXPECT_EQ(r2.salida, r.salida);
    EXPECT_EQ(SinLineasDeHuecos(r2.error), ResumenEsperado(t, desde, hasta, false));
    EXPECT_EQ(t.Diarios(), diarios);
    EXPECT_EQ(LeerArchivo(t.serie), antes);
}

TEST(Lote, CopiaEnLibroYDiasDeLaLineaDeOrdenes) {
    Trabajo t(DiaDeFecha(2024, 3, 1), DiaDeFecha(2024, 3, 2), true);
    // Arguments 3 and 4 replace the file's days; 18:00 rounds to the next day.
    const ResultadoProceso r = t.Correr({"2024-03-11 18:00", "2024-03-13"});
    ASSERT_EQ(r.estado, 0) << r.error;
    const std::string ods = fs::path(t.serie).replace_extension(".ods").string();
    EXPECT_NE(r.salida.find("generando archivo: " + t.serie + "\ngenerando archivo: " + ods + "\n"),
              std::string::npos)
        << r.salida;
    const auto texto = TSeriesDeDatos::CreateFromArchivo(t.serie);
    const auto libro = TSeriesDeDatos::CreateFromArchivo(ods);
    EXPECT_EQ(texto->PrimeraMuestra(), DiaDeFecha(2024, 3, 12));
    EXPECT_EQ(texto->NPuntos(), 2 * 144);
    ASSERT_EQ(libro->NSeries(), texto->NSeries());
    ASSERT_EQ(libro->NPuntos(), texto->NPuntos());
    for (int j = 0; j < texto->NSeries(); ++j) {
        for (int i = 1; i <= texto->NPuntos(); ++i) {
            ASSERT_EQ(libro->Serie(j)[i], texto->Serie(j)[i]) << j << "," << i;
        }
    }
}

TEST(Lote, DiaQueFallaTerminaConErrorYConservaLaSerieAnterior) {
    Trabajo t(kDiaQueFalla - 1, kDiaQueFalla + 1, false);
    prueba::EscribirArchivo(t.serie, "serie anterior");
    const ResultadoProceso r = t.Correr();
    EXPECT_NE(r.estado, 0);
    // The simulator's failing day answers garbage with a success status.
    // The days before it downloaded with the same code: no hint to check it.
    EXPECT_EQ(
        r.error.rfind("No fue posible bajar el archivo Medida: " + std::to_string(t.medidas[0]) +
                          " kDia: " + std::to_string(kDiaQueFalla) + " (" +
                          FechaHoraAIso(kDiaQueFalla) +
                          "): la respuesta del servicio de archivos no es un archivo ZIP "
                          "(HTTP 200, tipo application/zip); la respuesta quedó en ",
                      0),
        0u)
        << r.error;
    EXPECT_EQ(LeerArchivo(t.serie), "serie anterior");
}

// A cached day damaged after a job (cut short, or its header naming another
// day) is fetched again by the next job from the healthy service, the
// damaged copy kept as .dbk, and the series comes out as before.
TEST(Lote, DiaDanadoEnElAlmacenSeRecuperaEnElSiguienteTrabajo) {
    const int32_t dia = DiaDeFecha(2024, 3, 9);
    Trabajo t(dia, dia, false);
    const ResultadoProceso r = t.Correr();
    ASSERT_EQ(r.estado, 0) << r.error;
    const std::string serie = LeerArchivo(t.serie);
    const fs::path dat = t.Dat(t.medidas[0], dia);
    const std::string bueno = LeerArchivo(dat);
    ASSERT_GT(bueno.size(), diario::kTamCabecera);
    std::string otroDia = bueno;
    le::EscribirI32(otroDia, diario::kPosKDia, std::numeric_limits<int32_t>::max());
    const struct {
        const char* nombre;
        std::string bytes;
    } casos[] = {{"cortado", bueno.substr(0, bueno.size() - 1)}, {"otro dia", otroDia}};
    for (const auto& c : casos) {
        prueba::EscribirArchivo(dat, c.bytes);
        const ResultadoProceso r2 = t.Correr();
        ASSERT_EQ(r2.estado, 0) << c.nombre << ": " << r2.error;
        EXPECT_EQ(LeerArchivo(dat), bueno) << c.nombre;
        EXPECT_EQ(LeerArchivo(fs::path(dat).replace_extension(".dbk")), c.bytes) << c.nombre;
        EXPECT_EQ(LeerArchivo(t.serie), serie) << c.nombre;
    }
}

// A damaged day that the index does not list (the day before the archive's
// first) is never fetched: the job stops at once with an error naming the
// file, and no folder of the year its header names appears.
TEST(Lote, DiaDanadoFueraDelIndiceDetieneElTrabajo) {
    const int32_t dia = DiaDeFecha(2024, 3, 1);
    Trabajo t(dia, dia, false);
    const fs::path dat = t.Dat(t.medidas[0], dia - 1);
    const TRecMedida m[] = {{dia - 0.5, 1.0, 0}};
    prueba::EscribirArchivo(
        dat, SerializarArchivoDiario(t.medidas[0], std::numeric_limits<int32_t>::max(), dia - 0.5,
                                     -1.0, m));
    const ResultadoProceso r = t.Correr();
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.error, "Archivo diario dañado: " + dat.string() +
                           ": su cabecera es del día 2147483647, no del " +
                           std::to_string(dia - 1) + "\n");
    std::vector<std::string> anios;
    for (const auto& e : fs::directory_iterator(fs::path(t.home) / "varn_data" / "datos_scada")) {
        anios.push_back(e.path().filename().string());
    }
    EXPECT_EQ(anios, std::vector<std::string>{"2024"});
}

// Downloading several days at once changes nothing the user sees: the same
// output, series file and store as one day at a time. A setting out of
// range stops the program with an error that names it.
TEST(Lote, DescargasSimultaneasDejanElMismoResultado) {
    const int32_t desde = DiaDeFecha(2024, 3, 8), hasta = DiaDeFecha(2024, 3, 17);
    std::string serie;
    std::map<std::string, std::string> almacen;
    for (const char* simultaneas : {"1", "4"}) {
        SCOPED_TRACE(simultaneas);
        Trabajo t(desde, hasta, false);
        t.simultaneas = simultaneas;
        const ResultadoProceso r = t.Correr();
        ASSERT_EQ(r.estado, 0) << r.error;
        EXPECT_EQ(r.salida,
                  "descargando medidas para: Potencia_activa\n"
                  "descargando medidas para: Velocidad\n"
                  "descargando medidas para: Direccion\ngenerando archivo: " +
                      t.serie + "\n");
        EXPECT_EQ(SinLineasDeHuecos(r.error), ResumenEsperado(t, desde, hasta, true));
        if (serie.empty()) {
            serie = LeerArchivo(t.serie);
            almacen = t.Almacen();
            EXPECT_EQ(almacen.size(), 3u * 12u);  // the day before and after included
        } else {
            EXPECT_TRUE(LeerArchivo(t.serie) == serie);
            EXPECT_TRUE(t.Almacen() == almacen);
        }
    }

    Trabajo t(desde, desde, false);
    t.simultaneas = "0";
    const ResultadoProceso r = t.Correr();
    EXPECT_NE(r.estado, 0);
    EXPECT_NE(r.error.find("descargas_simultaneas (variable de entorno "
                           "VARN_DESCARGAS_SIMULTANEAS) debe ser un número entero de 1 a 16"),
              std::string::npos)
        << r.error;
    EXPECT_FALSE(fs::exists(t.serie));
}

// A measure the archive does not know gets a file of marks like any other
// job, its summary line, and a warning naming it and the interval on
// standard error; standard output keeps only the progress lines. The exit
// status is 0 unless sin_datos_es_error asks for 3; a bad value of that
// setting stops the job before anything is downloaded.
TEST(Lote, MedidaSinDatosAvisaYSegunElAjusteTerminaConEstado3) {
    const int32_t desde = DiaDeFecha(2024, 3, 2), hasta = DiaDeFecha(2024, 3, 3);
    Trabajo t(desde, hasta, false);
    t.medidas = {Sim().Demo("potencia"), 999999};
    EscribirParametros(
        t.params, {.diaDesde = desde,
                   .diaHasta = hasta,
                   .minutos = 60,
                   .medidas = {{t.medidas[0], "Potencia activa"}, {t.medidas[1], "No existe"}}});
    const std::string aviso =
        "aviso: la medida No_existe (999999) no tiene ningún valor entre 2024-03-02 y "
        "2024-03-03: compruebe el número de medida y que el archivo tenga esos días\n";
    const struct {
        const char* ajuste;  // VARN_SIN_DATOS_ES_ERROR, "\x01" for unset
        int estado;
    } casos[] = {{"\x01", 0}, {"0", 0}, {"1", 3}};
    bool frio = true;  // only the first run fetches the days
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ajuste);
        fs::remove(t.serie);
        const ResultadoProceso r = Ejecutar("varn_batch", {t.params, t.serie},
                                            {{"VARN_CONFIG", Sim().RutaIni()},
                                             {"VARN_HOME", t.home},
                                             {"VARN_SIN_DATOS_ES_ERROR", c.ajuste}},
                                            {}, 120);
        EXPECT_EQ(r.estado, c.estado) << r.error;
        EXPECT_EQ(r.salida,
                  "descargando medidas para: Potencia_activa\ndescargando medidas para: "
                  "No_existe\ngenerando archivo: " +
                      t.serie + "\n");
        EXPECT_EQ(SinLineasDeHuecos(r.error), ResumenEsperado(t, desde, hasta, frio) + aviso);
        // The unknown measure's days are all missing from the index; its
        // warning is the one above, not repeated.
        EXPECT_NE(r.error.find("    días que el índice no lista: 2024-03-01 a 2024-03-03;"),
                  std::string::npos)
            << r.error;
        const auto serie = TSeriesDeDatos::CreateFromArchivo(t.serie);
        EXPECT_EQ(serie->NPuntos(), 48);
        frio = false;
    }

    fs::remove(t.serie);
    const ResultadoProceso r = Ejecutar("varn_batch", {t.params, t.serie},
                                        {{"VARN_CONFIG", Sim().RutaIni()},
                                         {"VARN_HOME", (t.dir / "otro_home").string()},
                                         {"VARN_SIN_DATOS_ES_ERROR", "si"}},
                                        {}, 60);
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.error,
              "El ajuste sin_datos_es_error (variable de entorno VARN_SIN_DATOS_ES_ERROR) debe "
              "ser 0 (no) o 1 (sí): \"si\"\n");
    EXPECT_FALSE(fs::exists(t.serie));
    EXPECT_FALSE(fs::exists(t.dir / "otro_home" / "varn_data" / "datos_scada"));
}

TEST(Lote, ErroresDeArgumentosNoEscribenNada) {
    Trabajo t(DiaDeFecha(2024, 3, 1), DiaDeFecha(2024, 3, 1), false);
    // The same job whose first day does not exist.
    const std::string texto = LeerArchivo(t.params);
    const std::string malo = (t.dir / "malo_params.txt").string();
    prueba::EscribirArchivo(malo, "2026-02-30" + texto.substr(texto.find('\t')));
    // Opening a FIFO would hang the job until someone read it.
    const std::string fifo = (t.dir / "salida" / "fifo.sas").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Caso {
        std::vector<std::string> args;
        std::string error;
    } casos[] = {
        {{(t.dir / "no_existe.txt").string(), t.serie}, "no_existe.txt"},
        {{t.params, t.serie, "2024-13-01"}, "2024-13-01"},
        {{malo, t.serie}, "Fecha u hora inválida: \"2026-02-30\""},
        {{t.params, t.serie, "2026-02-30"}, "Fecha u hora inválida: \"2026-02-30\""},
        {{t.params, t.serie, "2024-03-01", "2026-02-29"}, "Fecha u hora inválida: \"2026-02-29\""},
        {{t.params, t.serie, "2024-03-05", "2024-03-01"},
         "Intervalo invertido: el primer día (2024-03-05) es posterior al último (2024-03-01)"},
        {{t.params, fifo}, "No se reemplaza lo que no es un archivo común: " + fifo},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.error);
        const ResultadoProceso r =
            Ejecutar("varn_batch", c.args,
                     {{"VARN_CONFIG", Sim().RutaIni()}, {"VARN_HOME", t.home}}, {}, 60);
        EXPECT_FALSE(r.agotado);
        EXPECT_EQ(r.estado, 1);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(r.salida, "");
    }
    // Nothing was downloaded or written, and the FIFO is still a FIFO.
    EXPECT_TRUE(t.Diarios().empty());
    EXPECT_EQ(prueba::NombresEn(t.dir / "salida"), (std::vector<std::string>{"fifo.sas"}));
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

// Inputs that are not what they should be, and outputs that would destroy an
// input or cannot be written, end the job before anything is downloaded,
// with a message that says what and where; every input stays as it was.
TEST(Lote, EntradasYSalidasRechazadasAntesDeBajar) {
    Trabajo t(DiaDeFecha(2024, 3, 1), DiaDeFecha(2024, 3, 1), true);
    const std::string texto = LeerArchivo(t.params);
    const fs::path dir = t.dir.ruta();
    // A parameters file named like the workbook copy of the series file.
    const std::string libro = (dir / "c1_series.ods").string();
    prueba::EscribirArchivo(libro, texto);
    fs::create_hard_link(t.params, dir / "enlace.sas");
    const std::string fecha = (dir / "fecha_params.txt").string();
    prueba::EscribirArchivo(fecha, "09/12/2026" + texto.substr(texto.find('\t')));
    const std::string escape = (dir / "escape_params.txt").string();
    prueba::EscribirArchivo(escape, "2024-03-01\tx\r\n2024-03-01\tx\r\n\x1b]0;titulo\x07\r\n");
    struct Caso {
        std::vector<std::string> args;
        std::string error;
    } casos[] = {
        {{t.params, t.params},
         "El archivo de series y el archivo de parámetros son el mismo archivo (" + t.params +
             ", " + t.params +
             "): escribir uno destruiría el otro; elija otro nombre para el "
             "archivo de series"},
        {{t.params, (dir / "." / "c1_params.txt").string()}, "son el mismo archivo"},
        {{t.params, (dir / "enlace.sas").string()}, "son el mismo archivo"},
        {{libro, (dir / "c1_series.sas").string()},
         "La copia en libro del archivo de series y el archivo de parámetros son el mismo archivo"},
        {{"/dev/zero", t.serie},
         "No se puede leer el archivo de parámetros /dev/zero: no es un archivo común"},
        {{dir.string(), t.serie},
         "No se puede leer el archivo de parámetros " + dir.string() + ": es una carpeta"},
        {{fecha, t.serie},
         fecha + ", línea 1 (primer día, una fecha aaaa-mm-dd): \"09/12/2026\" no es una fecha "
                 "aaaa-mm-dd"},
        {{escape, t.serie},
         escape + ", línea 3 (minutos entre muestras): \"\\x1b]0\" no es un valor entero válido"},
        {{t.params, t.serie, "09/12/2026"},
         "PRIMER_DIA (tercer argumento: una fecha aaaa-mm-dd, hoy, ayer o -N): \"09/12/2026\" no "
         "es una fecha aaaa-mm-dd"},
        {{t.params, t.serie, "2024-03-01", "2024-3-1"},
         "ULTIMO_DIA (cuarto argumento: una fecha aaaa-mm-dd, hoy, ayer o -N): \"2024-3-1\" no es "
         "una fecha"},
        {{t.params, (dir / "serie.xlsx").string()},
         "El archivo de series no puede ser un libro (" + (dir / "serie.xlsx").string() +
             "): varn_batch escribe la serie como texto. Nómbrelo con la extensión .sas"},
        {{t.params, (dir / "SERIE.ODS").string()}, "no puede ser un libro"},
        {{t.params, (dir / "serie.Xls").string()}, "no puede ser un libro"},
        // Not even root may create files in /proc/self.
        {{t.params, "/proc/self/serie.sas"},
         "No se puede escribir el archivo de series en la carpeta /proc/self: no tiene permiso"},
        {{t.params, (dir / "c1_params.txt" / "serie.sas").string()},
         "No se puede crear la carpeta " + t.params +
             " para el archivo de series: una parte de la ruta no es una carpeta"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.error);
        const ResultadoProceso r =
            Ejecutar("varn_batch", c.args,
                     {{"VARN_CONFIG", Sim().RutaIni()}, {"VARN_HOME", t.home}}, {}, 60);
        EXPECT_FALSE(r.agotado);
        EXPECT_EQ(r.estado, 1);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\x1b'), std::string::npos) << r.error;
        EXPECT_EQ(r.salida, "");
    }
    // Nothing was downloaded, no output was written, and every input is whole.
    EXPECT_TRUE(t.Diarios().empty());
    EXPECT_EQ(prueba::NombresEn(t.dir / "salida"), std::vector<std::string>{});
    EXPECT_EQ(LeerArchivo(t.params), texto);
    EXPECT_EQ(LeerArchivo(libro), texto);
    EXPECT_EQ(
        prueba::NombresEn(dir),
        (std::vector<std::string>{"c1_params.txt", "c1_series.ods", "enlace.sas",
                                  "escape_params.txt", "fecha_params.txt", "home", "salida"}));
}

TEST(Lote, LibroQueNoSePuedeEscribirConservaLaSerieAnterior) {
    Trabajo t(DiaDeFecha(2024, 3, 1), DiaDeFecha(2024, 3, 1), true);
    prueba::EscribirArchivo(t.serie, "serie anterior");
    const fs::path ods = fs::path(t.serie).replace_extension(".ods");
    fs::create_directory(ods);
    const ResultadoProceso r = t.Correr();
    EXPECT_EQ(r.estado, 1);
    EXPECT_NE(r.error.find(ods.string()), std::string::npos) << r.error;
    EXPECT_EQ(LeerArchivo(t.serie), "serie anterior");
    EXPECT_TRUE(fs::is_directory(ods));
    EXPECT_EQ(prueba::NombresEn(t.dir / "salida"),
              (std::vector<std::string>{"c1_series10min.ods", "c1_series10min.sas"}));
}

// A command line that is not what the program takes ends with status 2
// ("uso incorrecto" in --help), before any setting is read, any service is
// asked or any file is written.
TEST(Lote, UsoIncorrectoTerminaConEstado2) {
    Trabajo t(DiaDeFecha(2024, 3, 1), DiaDeFecha(2024, 3, 1), false);
    const auto ayuda = Ejecutar("varn_batch", {"--help"}, {}, {}, 30);
    ASSERT_EQ(ayuda.estado, 0);
    EXPECT_NE(ayuda.salida.find("\n  2    uso incorrecto"), std::string::npos) << ayuda.salida;
    struct Caso {
        std::vector<std::string> args;
        std::string error;
    } casos[] = {
        {{t.params}, "Falta el archivo de series a escribir (segundo argumento)\n"},
        {{t.params, t.serie, "2024-03-01", "2024-03-01", "x"},
         "Sobra el argumento x: el modo de series toma a lo sumo cuatro (ARCHIVO_PARAMETROS "
         "ARCHIVO_SERIES [PRIMER_DIA [ULTIMO_DIA]])\n"},
        {{t.params, t.serie, "--fecha"},
         "Opción desconocida: --fecha (la única opción del modo de series es --fechar)\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.error);
        // Settings that do not exist: a usage error does not need them.
        const ResultadoProceso r =
            Ejecutar("varn_batch", c.args,
                     {{"VARN_CONFIG", "/nonexistent/varn.ini"}, {"VARN_HOME", t.home}}, {}, 30);
        EXPECT_EQ(r.estado, 2);
        EXPECT_EQ(r.error, c.error + "varn_batch --help muestra el uso.\n");
        EXPECT_EQ(r.salida, "");
    }
    EXPECT_EQ(Ejecutar("varn_batch", {}, {}, {}, 30).estado, 2);
    EXPECT_TRUE(t.Diarios().empty());
    EXPECT_EQ(prueba::NombresEn(t.dir / "salida"), std::vector<std::string>{});
}

// The day by the test's own reading of the local clock, as aaaa-mm-dd.
std::string IsoDeHoyMas(int dias) {
    const std::time_t ahora = std::time(nullptr);
    std::tm partes{};
    localtime_r(&ahora, &partes);
    return FechaHoraAIso(DiaDeFecha(partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday) +
                         dias);
}

// A scheduled job: days relative to today, and --fechar putting the
// interval in the names of the series file and its workbook copy (the
// default names are not written). Relative and written days give the same
// job.
TEST(Lote, DiasRelativosYNombresFechados) {
    Trabajo t(DiaDeFecha(2024, 3, 4), DiaDeFecha(2024, 3, 5), true);
    const fs::path salida = t.dir / "salida";
    ResultadoProceso r = t.Correr({"--fechar", "2024-03-04", "2024-03-05"});
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_EQ(prueba::NombresEn(salida),
              (std::vector<std::string>{"c1_series10min_2024-03-04_2024-03-05.ods",
                                        "c1_series10min_2024-03-04_2024-03-05.sas"}));
    EXPECT_NE(r.salida.find("generando archivo: " +
                            (salida / "c1_series10min_2024-03-04_2024-03-05.sas").string()),
              std::string::npos);

    // Last week, by a job that runs every Monday: no data that far in the
    // simulator, but the names and the days are the point.
    fs::remove_all(salida);
    r = t.Correr({"-3", "ayer", "--fechar"});
    ASSERT_EQ(r.estado, 0) << r.error;
    const std::string fechado = "c1_series10min_" + IsoDeHoyMas(-3) + "_" + IsoDeHoyMas(-1);
    EXPECT_EQ(prueba::NombresEn(salida),
              (std::vector<std::string>{fechado + ".ods", fechado + ".sas"}));
    const auto serie = TSeriesDeDatos::CreateFromArchivo((salida / (fechado + ".sas")).string());
    EXPECT_EQ(FechaHoraAIso(serie->PrimeraMuestra()), IsoDeHoyMas(-3));
    EXPECT_EQ(serie->NPuntos(), 3 * 144);
    fs::remove_all(salida);
    r = t.Correr({"hoy", "hoy"});
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_EQ(FechaHoraAIso(TSeriesDeDatos::CreateFromArchivo(t.serie)->PrimeraMuestra()),
              IsoDeHoyMas(0));
}

// A last day after today (from the parameters file or from the command
// line) gives one warning naming where it came from; the job still runs.
TEST(Lote, UltimoDiaFuturoAvisaDondeEsta) {
    Trabajo t(DiaDeFecha(2024, 3, 4), DiaDeFecha(2024, 3, 5), false);
    const std::string manana = IsoDeHoyMas(1), hoy = IsoDeHoyMas(0);
    const std::string texto = LeerArchivo(t.params);
    const std::string futuro = (t.dir / "futuro_params.txt").string();
    prueba::EscribirArchivo(
        futuro, hoy + "\tx\r\n" + manana + texto.substr(texto.find('\t', texto.find('\n'))));
    const std::string aviso = ": el último día, " + manana + ", es posterior a hoy (" + hoy +
                              "); los días que aún no llegaron no tienen datos y la serie los "
                              "llevará marcados (-222222 o -121111)\n";
    struct Caso {
        std::vector<std::string> args;
        std::string donde;
    } casos[] = {
        {{futuro, t.serie}, futuro + ", línea 2 (último día)"},
        {{t.params, t.serie, "hoy", manana}, "ULTIMO_DIA (cuarto argumento)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.donde);
        const ResultadoProceso r =
            Ejecutar("varn_batch", c.args,
                     {{"VARN_CONFIG", Sim().RutaIni()}, {"VARN_HOME", t.home}}, {}, 60);
        EXPECT_EQ(r.estado, 0) << r.error;
        EXPECT_TRUE(r.error.starts_with("Aviso: " + c.donde + aviso)) << r.error;
    }
    // A past last day warns of nothing.
    const ResultadoProceso r = t.Correr();
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_EQ(r.error.find("Aviso"), std::string::npos) << r.error;
}

// A parameters file saved by Notepad, with a byte-order mark or in Windows
// ANSI: both run, and the series file carries the names in UTF-8 only.
TEST(Lote, ParametrosDelBlocDeNotas) {
    Trabajo t(DiaDeFecha(2024, 3, 4), DiaDeFecha(2024, 3, 4), false);
    const std::string texto = LeerArchivo(t.params);
    const std::string sinNombre = texto.substr(0, texto.rfind("Direccion"));
    struct Caso {
        std::string bytes, aviso;
    } casos[] = {
        {"\xEF\xBB\xBF" + sinNombre + "Direcci\xC3\xB3n\r\n", ""},
        {sinNombre + "Direcci\xF3n\r\n",
         "Aviso: el archivo de parámetros " + t.params +
             " no está en UTF-8; se leyó como Windows-1252 (ANSI)\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.aviso);
        prueba::EscribirArchivo(t.params, c.bytes);
        const ResultadoProceso r = t.Correr();
        ASSERT_EQ(r.estado, 0) << r.error;
        EXPECT_TRUE(r.error.starts_with(c.aviso + "resumen de calidad")) << r.error;
        const auto serie = TSeriesDeDatos::CreateFromArchivo(t.serie);
        EXPECT_EQ(serie->Nombres()[2], "Direcci\xC3\xB3n");
        EXPECT_EQ(FechaHoraAIso(serie->PrimeraMuestra()), "2024-03-04");
    }
}

}  // namespace
}  // namespace varn
