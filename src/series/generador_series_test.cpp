#include "series/generador_series.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "comun/almacen_prueba.h"
#include "comun/carpeta_temporal.h"
#include "comun/entorno.h"
#include "comun/respuesta_consulta.h"
#include "comun/servidor_loopback.h"
#include "query/urosx.h"
#include "scada_store/escritor_diario.h"
#include "series/series_datos.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_zip.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "workbook/libro_opencalc.h"

namespace varn {
namespace {

using prueba::AlmacenPrueba;
using prueba::LeerArchivo;
using prueba::ServidorLoopback;

constexpr int32_t kDia = 44927;

// A query service whose index holds no day: nothing is downloaded and the
// job runs on what the store already has.
struct IndiceVacio {
    ServidorLoopback servidor;
    std::unique_ptr<TDBrosxCon> conexion;
    IndiceVacio() {
        servidor.servidor().Post(
            "/scripts/rosx.php", [](const httplib::Request&, httplib::Response& r) {
                r.set_content(prueba::RespuestaIndiceDiarios(0, {}), "text/plain");
            });
        servidor.Iniciar();
        conexion = std::make_unique<TDBrosxCon>("127.0.0.1", std::to_string(servidor.puerto()),
                                                "/scripts/rosx.php", "");
    }
};

// A job of one day of kDia, hourly unless said, with the measures
// {nidMedida, nombre} and, when `libro`, its .ods copy.
TSolicitudSeries UnDia(std::vector<TMedidaSolicitada> medidas, bool libro, int32_t minutos = 60) {
    return {.diaDesde = kDia,
            .diaHasta = kDia,
            .minutos = minutos,
            .medidas = std::move(medidas),
            .generarLibro = libro};
}

// Followed only through its progress lines.
TSeguimientoTrabajo Informando(TInformar informar) {
    TSeguimientoTrabajo seguimiento;
    seguimiento.informar = std::move(informar);
    return seguimiento;
}

// A name from outside reaches the console and the log panel with the bytes
// that cannot be shown escaped; the series file keeps it as it is.
TEST(GeneradorSeries, ProgresoMuestraElNombreSinBytesDeControl) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const std::string sas = (almacen.home() / "c7_horaria.sas").string();
    const std::string nombre =
        "Pot\x7f\xc2\x9b"
        "2J\xf1";
    std::vector<std::string> lineas;
    GenerarSeries(*indice.conexion, sas, UnDia({{1201, nombre}}, false),
                  Informando([&](const std::string& l) { lineas.push_back(l); }));
    ASSERT_FALSE(lineas.empty());
    EXPECT_EQ(lineas[0], "descargando medidas para: Pot\\x7f\\xc2\\x9b2J\\xf1");
    EXPECT_EQ(TSeriesDeDatos::CreateFromArchivo(sas)->Nombres()[0], nombre);
}

TEST(GeneradorSeries, ProgresoArchivoYCopiaEnLibro) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const TRecMedida m[] = {{kDia - 0.5, 3.0, 0}, {kDia + 0.25, 5.0, 0}, {kDia + 1.5, 7.0, 0}};
    almacen.Dia(1201, kDia - 1, std::span(m, 1));
    almacen.Dia(1201, kDia, std::span(m + 1, 1));
    almacen.Dia(1201, kDia + 1, std::span(m + 2, 1));

    const std::string sas = (almacen.home() / "out" / "c7_horaria.sas").string();
    std::vector<std::string> lineas;
    GenerarSeries(*indice.conexion, sas, UnDia({{1201, "P"}}, true),
                  Informando([&](const std::string& l) { lineas.push_back(l); }));
    const std::string ods = (almacen.home() / "out" / "c7_horaria.ods").string();
    EXPECT_EQ(lineas,
              (std::vector<std::string>{"descargando medidas para: P", "generando archivo: " + sas,
                                        "generando archivo: " + ods}));
    // One index query per measure, asking for the day before the range too.
    ASSERT_EQ(indice.servidor.CantidadPeticiones(), 1u);
    EXPECT_NE(indice.servidor.Peticiones()[0].cuerpo.find("BETWEEN%2044926%20AND%2044928"),
              std::string::npos);

    const auto texto = TSeriesDeDatos::CreateFromArchivo(sas);
    const auto libro = TSeriesDeDatos::CreateFromArchivo(ods);
    ASSERT_EQ(texto->NSeries(), 2);
    ASSERT_EQ(libro->NSeries(), 2);
    ASSERT_EQ(texto->NPuntos(), 24);
    ASSERT_EQ(libro->NPuntos(), 24);
    EXPECT_EQ(libro->Nombres(), (TDAofString{"P", "Var(vel)"}));
    for (int j = 0; j < 2; ++j) {
        for (int i = 1; i <= 24; ++i) {
            EXPECT_EQ(libro->Serie(j)[i], texto->Serie(j)[i]) << j << " " << i;
        }
    }
    EXPECT_EQ(texto->Serie(0)[1], 3.0);   // held from the previous day
    EXPECT_EQ(texto->Serie(0)[24], 5.0);  // 05:00 onwards holds 5

    // Run again over the existing workbook: both files are replaced, and no
    // temporary file is left beside them.
    GenerarSeries(*indice.conexion, sas, UnDia({{1201, "P"}}, true));
    EXPECT_EQ(prueba::NombresEn(almacen.home() / "out"),
              (std::vector<std::string>{"c7_horaria.ods", "c7_horaria.sas"}));
}

TEST(GeneradorSeries, TrabajosInvalidosSeRechazanAntesDeEmpezar) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const auto salida = almacen.home() / "salida";
    const std::string sas = (salida / "s.sas").string();
    prueba::EscribirArchivo(sas, "anterior");
    const std::string fifo = (salida / "f.sas").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string ods = (salida / "s.ods").string();
    std::filesystem::create_directories(ods);
    const std::string xods = (salida / "x.ods").string();
    const std::string invertido =
        "Intervalo invertido: el primer día (2023-01-02) es posterior al último (2023-01-01)";
    TSolicitudSeries invertida = UnDia({{1201, "P"}}, false, 10);
    invertida.diaDesde = kDia + 1;
    TSolicitudSeries desconocido = UnDia({{1201, "P"}}, true, 10);
    desconocido.extensionLibro = ".csv";
    struct Caso {
        std::string archivo;
        TSolicitudSeries solicitud;
        std::string mensaje;
    } casos[] = {
        {sas, UnDia({{1201, "P"}}, false, 0), "al menos un minuto"},
        {sas, UnDia({}, false, 10), "no tiene medidas"},
        {sas, invertida, invertido},
        {sas, UnDia({{1201, "P"}, {1305, "Dir\tv"}}, false, 10), "serie 2 contiene un tab"},
        // Opening a FIFO would block the job; it is refused and left alone.
        {fifo, UnDia({{1201, "P"}}, false, 10), "no es un archivo común: " + fifo},
        // A workbook path that is a folder.
        {sas, UnDia({{1201, "P"}}, true, 10), "no es un archivo común: " + ods},
        // A copy that would replace the series file it was made from.
        {xods, UnDia({{1201, "P"}}, true, 10), "la extensión de su copia en libro"},
        // A workbook format that is not known.
        {sas, desconocido, "No se reconoce la extensión: .csv"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        try {
            GenerarSeries(*indice.conexion, c.archivo, c.solicitud);
            ADD_FAILURE() << "accepted";
        } catch (const Excepcion& e) {
            EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(indice.servidor.CantidadPeticiones(), 0u);
    EXPECT_EQ(LeerArchivo(sas), "anterior");
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(prueba::NombresEn(salida), (std::vector<std::string>{"f.sas", "s.ods", "s.sas"}));
}

TEST(GeneradorSeries, SiLaCopiaFallaNoSeInstalaNingunArchivo) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const auto salida = almacen.home() / "salida";
    const std::string sas = (salida / "s.sas").string();
    const auto ods = salida / "s.ods";
    prueba::EscribirArchivo(sas, "serie anterior");
    prueba::EscribirArchivo(ods, "libro anterior");
    // The workbook's place turns into a folder while the job runs, after the
    // checks made at its start: the copy cannot be installed, so the new
    // series file is not installed either.
    const auto informar = [&](const std::string& linea) {
        if (linea == "generando archivo: " + sas) {
            std::filesystem::remove(ods);
            std::filesystem::create_directory(ods);
        }
    };
    EXPECT_THROW(
        GenerarSeries(*indice.conexion, sas, UnDia({{1201, "P"}}, true), Informando(informar)),
        ErrorEntradaSalida);
    EXPECT_EQ(LeerArchivo(sas), "serie anterior");
    EXPECT_TRUE(std::filesystem::is_directory(ods));
    EXPECT_EQ(prueba::NombresEn(salida), (std::vector<std::string>{"s.ods", "s.sas"}));
}

TEST(GeneradorSeries, IndiceInalcanzableNoEscribeNada) {
    AlmacenPrueba almacen;
    ServidorLoopback roto;
    roto.servidor().Post("/scripts/rosx.php", [](const httplib::Request&, httplib::Response& r) {
        r.status = 500;
        r.set_content("<html>error</html>", "text/html");
    });
    roto.Iniciar();
    TDBrosxCon conexion("127.0.0.1", std::to_string(roto.puerto()), "/scripts/rosx.php", "");
    const std::string sas = (almacen.home() / "s.sas").string();
    prueba::EscribirArchivo(sas, "anterior");
    try {
        GenerarSeries(conexion, sas, UnDia({{1201, "P"}}, false, 10));
        FAIL() << "the job must not run on a cache it could not check";
    } catch (const Excepcion& e) {
        EXPECT_NE(std::string(e.what()).find("1201"), std::string::npos) << e.what();
    }
    EXPECT_EQ(LeerArchivo(sas), "anterior");
}

// The requests of a 3-measure job whose second index query fails and whose
// first measure's day cannot be downloaded. With several downloads at once
// every index is asked before the first download; with one, the requests go
// one measure after another. Either way the error is the first measure's,
// as measure order has it, and the old file stays.
TEST(GeneradorSeries, IndicesDeTodasLasMedidasAlaVezYErroresEnOrden) {
    AlmacenPrueba almacen;
    std::mutex mutexOrden;
    std::vector<std::string> orden;  // "i1201" an index query, "a1201" a download
    auto anotar = [&](std::string que) {
        const std::lock_guard<std::mutex> l(mutexOrden);
        orden.push_back(std::move(que));
    };
    // Index queries in flight at once: each waits (up to 5 s) until
    // `esperadas` are, so that queries sent together are seen together.
    std::condition_variable cambio;
    int enVuelo = 0, pico = 0, esperadas = 1;
    ServidorLoopback consultas, archivos;
    consultas.servidor().Post(
        "/scripts/rosx.php", [&](const httplib::Request& req, httplib::Response& r) {
            const std::string sql = req.get_param_value("sql");
            const int32_t nid = std::stoi(sql.substr(sql.find("medida = ") + 9));
            anotar("i" + std::to_string(nid));
            {
                std::unique_lock<std::mutex> l(mutexOrden);
                pico = std::max(pico, ++enVuelo);
                cambio.notify_all();
                cambio.wait_for(l, std::chrono::seconds(5), [&] { return enVuelo >= esperadas; });
            }
            {
                const std::lock_guard<std::mutex> l(mutexOrden);
                --enVuelo;
            }
            if (nid == 1202) {
                r.status = 500;
                r.set_content("<html>error</html>", "text/html");
                return;
            }
            r.set_content(prueba::RespuestaIndiceDiarios(nid, {{kDia, "2023-02-10 03:00:00"}}),
                          "text/plain");
        });
    archivos.servidor().Post("/zeros/getvhdiario.php",
                             [&](const httplib::Request& req, httplib::Response& r) {
                                 anotar("a" + req.get_param_value("m"));
                                 r.set_content("no hay", "text/plain");
                             });
    consultas.Iniciar();
    archivos.Iniciar();
    prueba::FijarEntorno("VARN_ARCHIVE_HOST",
                         ("127.0.0.1:" + std::to_string(archivos.puerto())).c_str());
    TDBrosxCon conexion("127.0.0.1", std::to_string(consultas.puerto()), "/scripts/rosx.php", "");
    const std::string sas = (almacen.home() / "s.sas").string();
    prueba::EscribirArchivo(sas, "anterior");
    // With 2 downloads at once the three index queries still go together.
    struct Caso {
        const char* descargas;
        std::vector<std::string> orden;
        int alaVez;  // index queries in flight together
    } casos[] = {
        {"1", {"i1201", "a1201"}, 1},
        {"2", {"i1201", "i1202", "i1203", "a1201"}, 3},
        {"4", {"i1201", "i1202", "i1203", "a1201"}, 3},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descargas);
        prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", c.descargas);
        RecargarAjustes();
        orden.clear();
        pico = 0;
        esperadas = c.alaVez;
        try {
            GenerarSeries(conexion, sas, UnDia({{1201, "a"}, {1202, "b"}, {1203, "c"}}, false, 10));
            ADD_FAILURE() << "the first measure's day could not be downloaded";
        } catch (const Excepcion& e) {
            EXPECT_NE(std::string(e.what()).find("No fue posible bajar el archivo Medida: 1201"),
                      std::string::npos)
                << e.what();
        }
        std::vector<std::string> visto = orden;
        // The index queries arrive in any order among themselves.
        std::sort(visto.begin(), visto.begin() + static_cast<long>(visto.size()) - 1);
        EXPECT_EQ(visto, c.orden);
        EXPECT_EQ(pico, c.alaVez);
        EXPECT_EQ(LeerArchivo(sas), "anterior");
    }
    prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", nullptr);
    prueba::FijarEntorno("VARN_ARCHIVE_HOST", nullptr);
    RecargarAjustes();
}

// A query service whose index lists the days kDia - 1 .. kDia + 1 of every
// measure asked, and an archive service that serves each day's daily file,
// or a page that is not a ZIP for the days in `malos`. Every request is
// noted in arrival order ("i1201" an index query, "a1201/44927" a day), and
// the archive counts its transfers in flight, in total and per measure.
struct TresDiasPorMedida {
    static constexpr const char* kSello = "2023-02-10 03:00:00";
    ServidorLoopback consultas, archivos;
    std::unique_ptr<TDBrosxCon> conexion;
    std::mutex mutex;
    std::condition_variable cambio;
    std::vector<std::string> orden;
    std::map<int32_t, int> enCurso;  // per measure
    int total = 0, maximo = 0;
    bool juntas = false;  // days of two measures were in flight together
    std::set<std::pair<int32_t, int32_t>> malos, respondidos;
    // Runs in the archive's handler, while the day counts as in flight.
    std::function<void(int32_t medida, int32_t dia)> antes;

    TresDiasPorMedida() {
        consultas.servidor().Post(
            "/scripts/rosx.php", [this](const httplib::Request& q, httplib::Response& r) {
                const std::string sql = q.get_param_value("sql");
                const int32_t nid = std::stoi(sql.substr(sql.find("medida = ") + 9));
                Anotar("i" + std::to_string(nid));
                r.set_content(prueba::RespuestaIndiceDiarios(
                                  nid, {{kDia - 1, kSello}, {kDia, kSello}, {kDia + 1, kSello}}),
                              "text/plain");
            });
        archivos.servidor().Post(
            "/zeros/getvhdiario.php", [this](const httplib::Request& q, httplib::Response& r) {
                const int32_t m = std::stoi(q.get_param_value("m"));
                const int32_t d = std::stoi(q.get_param_value("d"));
                bool malo;
                {
                    const std::lock_guard<std::mutex> l(mutex);
                    orden.push_back("a" + std::to_string(m) + "/" + std::to_string(d));
                    maximo = std::max(maximo, ++total);
                    ++enCurso[m];
                    for (const auto& [otra, n] : enCurso) juntas = juntas || (otra != m && n > 0);
                    malo = malos.count({m, d}) > 0;
                    cambio.notify_all();
                }
                if (antes) antes(m, d);
                if (malo) {
                    r.set_content("<html>error</html>", "text/html");
                } else {
                    const TRecMedida muestra[] = {{d + 0.25, m + d / 1e5, 0}};
                    TZipEscritura zip("zip de prueba: ");
                    zip.Agregar("m" + std::to_string(m) + "d" + std::to_string(d) + ".dat",
                                SerializarArchivoDiario(m, d, IsoAFechaHora(kSello), -1.0, muestra),
                                TCompresionZip::Normal);
                    r.set_content(zip.Cerrar(), "application/zip");
                }
                const std::lock_guard<std::mutex> l(mutex);
                --total;
                --enCurso[m];
                respondidos.insert({m, d});
                cambio.notify_all();
            });
        consultas.Iniciar();
        archivos.Iniciar();
        prueba::FijarEntorno("VARN_ARCHIVE_HOST",
                             ("127.0.0.1:" + std::to_string(archivos.puerto())).c_str());
        conexion = std::make_unique<TDBrosxCon>("127.0.0.1", std::to_string(consultas.puerto()),
                                                "/scripts/rosx.php", "");
    }
    ~TresDiasPorMedida() {
        prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", nullptr);
        prueba::FijarEntorno("VARN_ARCHIVE_HOST", nullptr);
        RecargarAjustes();
    }
    void Anotar(std::string que) {
        const std::lock_guard<std::mutex> l(mutex);
        orden.push_back(std::move(que));
    }
    // Waits, at most 5 s, for the condition (checked under the lock).
    template <class F>
    bool Esperar(F f) {
        std::unique_lock<std::mutex> l(mutex);
        return cambio.wait_for(l, std::chrono::seconds(5), f);
    }
    void Simultaneas(const char* n) {
        prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", n);
        RecargarAjustes();
        const std::lock_guard<std::mutex> l(mutex);
        orden.clear();
        enCurso.clear();
        respondidos.clear();
        total = maximo = 0;
        juntas = false;
    }
};

// The days of all the measures of a job share one pool: with 4 at once,
// the first measure's days wait in the archive until a day of another
// measure is in flight beside them, and never more than 4 are in flight.
// With 1 the requests go measure after measure, each index just before its
// days, day after day. Either way the user sees the same progress in
// measure order, and the series file is the same byte for byte.
TEST(GeneradorSeries, DescargasDeTodasLasMedidasEnUnSoloGrupo) {
    TresDiasPorMedida servicio;
    std::string referencia;
    for (const char* simultaneas : {"1", "4"}) {
        SCOPED_TRACE(simultaneas);
        AlmacenPrueba almacen;  // an empty store: every day is downloaded
        servicio.Simultaneas(simultaneas);
        const bool varias = std::string(simultaneas) != "1";
        servicio.antes = [&](int32_t m, int32_t) {
            if (varias && m == 1201) servicio.Esperar([&] { return servicio.juntas; });
        };
        const std::string sas = (almacen.home() / "s.sas").string();
        std::vector<std::string> lineas;
        std::vector<std::pair<size_t, size_t>> dias, medidas;
        TSeguimientoTrabajo seguimiento;
        seguimiento.informar = [&](const std::string& l) { lineas.push_back(l); };
        seguimiento.dias = [&](size_t h, size_t t) { dias.emplace_back(h, t); };
        seguimiento.medida = [&](size_t i, size_t n) { medidas.emplace_back(i, n); };
        seguimiento.cancelado = [] { return false; };
        const auto calidad =
            GenerarSeries(*servicio.conexion, sas,
                          UnDia({{1201, "a"}, {1202, "b"}, {1203, "c"}}, false, 10), seguimiento);

        EXPECT_EQ(lineas, (std::vector<std::string>{
                              "descargando medidas para: a", "descargando medidas para: b",
                              "descargando medidas para: c", "generando archivo: " + sas}));
        EXPECT_EQ(medidas, (std::vector<std::pair<size_t, size_t>>{{0, 3}, {1, 3}, {2, 3}}));
        EXPECT_EQ(dias, (std::vector<std::pair<size_t, size_t>>{{0, 3},
                                                                {1, 3},
                                                                {2, 3},
                                                                {3, 3},
                                                                {3, 6},
                                                                {4, 6},
                                                                {5, 6},
                                                                {6, 6},
                                                                {6, 9},
                                                                {7, 9},
                                                                {8, 9},
                                                                {9, 9}}));
        ASSERT_EQ(calidad.size(), 3u);
        for (const TCalidadMedida& c : calidad) {
            EXPECT_EQ(c.diasBajados, 3u) << c.nombre;
            EXPECT_EQ(c.diasAlDia, 0u) << c.nombre;
        }
        std::vector<std::string> esperado;
        for (int32_t m : {1201, 1202, 1203}) {
            esperado.push_back("i" + std::to_string(m));
            for (int32_t d = kDia - 1; d <= kDia + 1; ++d) {
                esperado.push_back("a" + std::to_string(m) + "/" + std::to_string(d));
            }
        }
        const std::lock_guard<std::mutex> l(servicio.mutex);
        if (!varias) {
            EXPECT_EQ(servicio.orden, esperado);
            EXPECT_EQ(servicio.maximo, 1);
            referencia = LeerArchivo(sas);
        } else {
            EXPECT_TRUE(servicio.juntas);
            EXPECT_LE(servicio.maximo, 4);
            // Every index first, then each day once.
            std::vector<std::string> visto = servicio.orden;
            ASSERT_EQ(visto.size(), esperado.size());
            EXPECT_TRUE(std::all_of(visto.begin(), visto.begin() + 3,
                                    [](const std::string& x) { return x[0] == 'i'; }));
            std::sort(visto.begin(), visto.end());
            std::sort(esperado.begin(), esperado.end());
            EXPECT_EQ(visto, esperado);
            EXPECT_EQ(LeerArchivo(sas), referencia);
        }
    }
}

// Days of two measures fail; the second measure's failure is answered only
// after the third's. The error is the earlier measure's, as one measure
// after another would give it, raised once no transfer is left in flight;
// the earlier series file stays, and nothing else is written beside it.
TEST(GeneradorSeries, DosMedidasFallanYElErrorEsElDeLaPrimera) {
    TresDiasPorMedida servicio;
    servicio.malos = {{1202, kDia}, {1203, kDia - 1}};
    for (const char* simultaneas : {"1", "4"}) {
        SCOPED_TRACE(simultaneas);
        AlmacenPrueba almacen;
        servicio.Simultaneas(simultaneas);
        const bool varias = std::string(simultaneas) != "1";
        servicio.antes = [&](int32_t m, int32_t d) {
            if (varias && m == 1202 && d == kDia) {
                servicio.Esperar([&] { return servicio.respondidos.count({1203, kDia - 1}) > 0; });
            }
        };
        const auto salida = almacen.home() / "salida";
        const std::string sas = (salida / "s.sas").string();
        prueba::EscribirArchivo(sas, "anterior");
        std::vector<std::string> lineas;
        try {
            GenerarSeries(*servicio.conexion, sas,
                          UnDia({{1201, "a"}, {1202, "b"}, {1203, "c"}}, true, 10),
                          Informando([&](const std::string& l) { lineas.push_back(l); }));
            ADD_FAILURE() << "two measures failed";
        } catch (const Excepcion& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "No fue posible bajar el archivo Medida: 1202 kDia: 44927 (2023-01-01): "
                          "la respuesta del servicio de archivos no es un archivo ZIP",
                          0),
                      0u)
                << e.what();
        }
        EXPECT_EQ(lineas, std::vector<std::string>{"descargando medidas para: a"});
        const std::lock_guard<std::mutex> l(servicio.mutex);
        EXPECT_EQ(servicio.total, 0);  // nothing left in flight
        EXPECT_LE(servicio.maximo, 4);
        if (!varias) {
            EXPECT_EQ(servicio.orden, (std::vector<std::string>{
                                          "i1201", "a1201/44926", "a1201/44927", "a1201/44928",
                                          "i1202", "a1202/44926", "a1202/44927"}));
        } else {
            // The third measure's day failed first, while the second's waited.
            EXPECT_EQ(servicio.respondidos.count({1203, kDia - 1}), 1u);
        }
        EXPECT_EQ(LeerArchivo(sas), "anterior");
        EXPECT_EQ(prueba::NombresEn(salida), std::vector<std::string>{"s.sas"});
    }
}

// A cancellation asked while several measures' days are in flight is seen
// as soon as a day ends, whichever measure's: the first measure's days end
// only after the cancellation, yet no measure is reported as done; the job
// raises ErrorTrabajoCancelado once no transfer is left, and the earlier
// file stays as it was.
TEST(GeneradorSeries, CancelarConVariasMedidasEnCurso) {
    TresDiasPorMedida servicio;
    servicio.Simultaneas("4");
    AlmacenPrueba almacen;
    std::atomic<bool> cancelado{false};
    servicio.antes = [&](int32_t m, int32_t) {
        if (m == 1202) {
            const std::lock_guard<std::mutex> l(servicio.mutex);
            cancelado = true;
            servicio.cambio.notify_all();
        }
        servicio.Esperar([&] { return cancelado.load(); });
    };
    const std::string sas = (almacen.home() / "s.sas").string();
    prueba::EscribirArchivo(sas, "anterior");
    std::vector<std::string> lineas;
    TSeguimientoTrabajo seguimiento =
        Informando([&](const std::string& l) { lineas.push_back(l); });
    seguimiento.cancelado = [&] { return cancelado.load(); };
    EXPECT_THROW(
        GenerarSeries(*servicio.conexion, sas,
                      UnDia({{1201, "a"}, {1202, "b"}, {1203, "c"}}, false, 10), seguimiento),
        ErrorTrabajoCancelado);
    EXPECT_TRUE(lineas.empty());
    const std::lock_guard<std::mutex> l(servicio.mutex);
    EXPECT_EQ(servicio.total, 0);
    EXPECT_EQ(LeerArchivo(sas), "anterior");
}

TEST(GeneradorSeries, SeguimientoDeCalidadYEscritura) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const TRecMedida m[] = {{kDia + 0.25, 5.0, 0}, {kDia + 0.5, 6.0, -1}, {kDia + 0.75, 7.0, 0}};
    almacen.Dia(1201, kDia, m);
    const std::string sas = (almacen.home() / "c7_horaria.sas").string();
    int escrituras = 0;
    TSeguimientoTrabajo seguimiento;
    seguimiento.escribiendo = [&] { ++escrituras; };
    seguimiento.dias = [](size_t, size_t) { ADD_FAILURE() << "nothing to download"; };
    const std::vector<TCalidadMedida> calidad =
        GenerarSeries(*indice.conexion, sas, UnDia({{1201, "P"}, {-150, "K"}}, true), seguimiento);
    EXPECT_EQ(escrituras, 2);  // the series file, then its workbook
    ASSERT_EQ(calidad.size(), 2u);
    EXPECT_EQ(calidad[0].nombre, "P");
    EXPECT_EQ(calidad[0].nidMedida, 1201);
    EXPECT_EQ(calidad[0].diasBajados, 0u);
    EXPECT_EQ(calidad[0].diasAlDia, 0u);  // the index lists no day
    // The counts are those of the file written: read back, class by class.
    const auto leida = TSeriesDeDatos::CreateFromArchivo(sas);
    for (size_t j = 0; j < 2; ++j) {
        TCuentaPasos enArchivo;
        for (int32_t i = 1; i <= leida->NPuntos(); ++i) {
            enArchivo.Contar(ClasificarValor(leida->Serie(static_cast<int32_t>(j))[i]));
        }
        EXPECT_EQ(calidad[j].pasos, enArchivo) << j;
    }
    // Steps before the first sample have no value, the invalid sample rules
    // until the next one: every class shows up.
    EXPECT_GT(calidad[0].pasos.conValor, 0);
    EXPECT_GT(calidad[0].pasos.invalidos, 0);
    EXPECT_GT(calidad[0].pasos.sinDatos, 0);
    EXPECT_EQ(calidad[1].pasos, (TCuentaPasos{.conValor = 24}));
}

// The caller may ask for the workbook copy in another format; each measure
// is announced before its synchronisation.
TEST(GeneradorSeries, LibroXlsxYAvisoDeMedida) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const TRecMedida m[] = {{kDia + 0.25, 5.0, 0}};
    almacen.Dia(1201, kDia, m);
    const std::filesystem::path sas = almacen.home() / "c7_horaria.sas";
    std::vector<std::pair<size_t, size_t>> medidas;
    TSeguimientoTrabajo seguimiento;
    seguimiento.medida = [&](size_t i, size_t n) { medidas.emplace_back(i, n); };
    TSolicitudSeries solicitud = UnDia({{1201, "P"}, {-150, "K"}}, true);
    solicitud.extensionLibro = ".xlsx";
    GenerarSeries(*indice.conexion, sas.string(), solicitud, seguimiento);
    EXPECT_EQ(medidas, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}}));
    const std::filesystem::path xlsx = std::filesystem::path(sas).replace_extension(".xlsx");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sas).replace_extension(".ods")));
    // The .xlsx holds the values the .ods copy would (the instants are the
    // workbook tests' concern).
    const std::filesystem::path ods = almacen.home() / "referencia.ods";
    TSeriesDeDatos::CreateFromArchivo(sas.string())->EscribirLibro(ods.string());
    TLibroOpenCalc deXlsx(false, xlsx.string());
    TLibroOpenCalc deOds(false, ods.string());
    int conValores = 0;  // data rows: those after the names row
    bool datos = false;
    for (int i = 0; i < 40; ++i) {
        std::string a, b;
        deXlsx.LeerRenglon(a, 3);
        deOds.LeerRenglon(b, 3);
        EXPECT_EQ(a.substr(std::min(a.find('\t'), a.size())),
                  b.substr(std::min(b.find('\t'), b.size())))
            << i;
        if (datos && !b.empty()) ++conValores;
        if (b.rfind("P\tK\t", 0) == 0) datos = true;
    }
    EXPECT_EQ(conValores, 24);
}

// The download progress of several synchronisations added into one count.
TEST(GeneradorSeries, ProgresoAcumuladoDeVariasMedidas) {
    std::vector<std::pair<size_t, size_t>> vistos;
    TProgresoAcumulado total([&](size_t h, size_t t) { vistos.emplace_back(h, t); });
    const ProgresoDescargas primera = total.Siguiente();
    for (size_t h = 0; h <= 2; ++h) primera(h, 2);
    total.Siguiente();  // a measure with nothing to download reports nothing
    const ProgresoDescargas tercera = total.Siguiente();
    tercera(0, 3);
    tercera(1, 3);
    EXPECT_EQ(vistos,
              (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}, {2, 2}, {2, 5}, {3, 5}}));
    EXPECT_FALSE(TProgresoAcumulado({}).Siguiente());
}

// The workbook's legend names the series file the user gets, never the
// transient file the copy was read back from.
TEST(GeneradorSeries, LeyendaNombraLaSerieNoElTemporal) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const std::string sas = (almacen.home() / "out" / "c7_horaria.sas").string();
    GenerarSeries(*indice.conexion, sas, UnDia({{1201, "P"}}, true));
    const std::string contenido =
        TZipLectura(almacen.home() / "out" / "c7_horaria.ods", "prueba").Leer("content.xml");
    EXPECT_NE(contenido.find("<text:p>" + sas + "</text:p>"), std::string::npos);
    EXPECT_EQ(contenido.find("~varn"), std::string::npos);
}

// A cancellation asked for at any check of the job (before a measure, before
// the series file, before the workbook copy) ends it with
// ErrorTrabajoCancelado: the earlier outputs stay as they were and no
// transient is left beside them.
TEST(GeneradorSeries, CanceladoNoEscribeNiReemplazaNada) {
    AlmacenPrueba almacen;
    IndiceVacio indice;
    const auto salida = almacen.home() / "out";
    const std::string sas = (salida / "c7_horaria.sas").string();
    prueba::EscribirArchivo(sas, "serie anterior");
    prueba::EscribirArchivo((salida / "c7_horaria.ods").string(), "libro anterior");
    struct Caso {
        const char* cuando;
        int medidas;     // cancel when this many measures were synchronised (-1: never)
        int escrituras;  // cancel at this call of `escribiendo` (-1: never)
        size_t lineas;   // progress lines seen before the job stopped
    } casos[] = {
        {"antes de la segunda medida", 1, -1, 1},
        {"antes de la serie", 2, -1, 2},
        {"durante la serie", -1, 1, 3},
        {"durante el libro", -1, 2, 4},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuando);
        std::atomic<bool> cancelado{false};
        std::vector<std::string> lineas;
        int medidas = 0, escrituras = 0;
        TSeguimientoTrabajo seguimiento;
        seguimiento.informar = [&](const std::string& l) {
            lineas.push_back(l);
            if (l.starts_with("descargando") && ++medidas == c.medidas) cancelado = true;
        };
        seguimiento.escribiendo = [&] {
            if (++escrituras == c.escrituras) cancelado = true;
        };
        seguimiento.cancelado = [&cancelado] { return cancelado.load(); };
        EXPECT_THROW(GenerarSeries(*indice.conexion, sas, UnDia({{1201, "P"}, {1305, "Q"}}, true),
                                   seguimiento),
                     ErrorTrabajoCancelado);
        EXPECT_EQ(lineas.size(), c.lineas);
        EXPECT_EQ(LeerArchivo(salida / "c7_horaria.sas"), "serie anterior");
        EXPECT_EQ(LeerArchivo(salida / "c7_horaria.ods"), "libro anterior");
        EXPECT_EQ(prueba::NombresEn(salida),
                  (std::vector<std::string>{"c7_horaria.ods", "c7_horaria.sas"}));
    }
    EXPECT_STREQ(ErrorTrabajoCancelado().what(), "Trabajo cancelado");
}

TEST(GeneradorSeries, PasoEnPrecisionSimple) {
    EXPECT_EQ(PasoEnDias(10), 0.0069444444961845875);
    EXPECT_EQ(PasoEnDias(60), 0.0416666679084301);
}

}  // namespace
}  // namespace varn
