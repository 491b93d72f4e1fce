#include "scada_store/sincronizacion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "comun/almacen_prueba.h"
#include "comun/entorno.h"
#include "comun/respuesta_consulta.h"
#include "comun/servidor_crudo.h"
#include "comun/servidor_loopback.h"
#include "query/codificacion_url.h"
#include "query/urosx.h"
#include "scada_store/extraccion_zip.h"
#include "support/archivo_zip.h"
#include "support/bloqueo_archivo.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/temporales.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::AlmacenPrueba;
using prueba::DiaIndice;
using prueba::ServidorLoopback;

constexpr int32_t kNid = 1234;
constexpr double kSello = 45010.5;  // a local file's last-update stamp
constexpr double kSeg = 1.0 / 86400.0;

// A ZIP archive holding the given entries (deflated), in memory.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entradas) {
    TZipEscritura zip("zip de prueba: ");
    for (const auto& [nombre, datos] : entradas) {
        zip.Agregar(nombre, datos, TCompresionZip::Normal);
    }
    return zip.Cerrar();
}

// The query service's reply to the index query.
std::string RespuestaIndice(const std::vector<DiaIndice>& filas) {
    return prueba::RespuestaIndiceDiarios(kNid, filas);
}

// The daily file the archive serves for a day (one sample, stamped `sello`).
std::string Diario(int32_t dia, double sello, double valor) {
    const TRecMedida m[] = {{dia + 0.25, valor, 0}};
    return SerializarArchivoDiario(kNid, dia, sello, -1.0, m);
}

std::string NombreDat(int32_t dia) {
    return "m" + std::to_string(kNid) + "d" + std::to_string(dia) + ".dat";
}

// How a failed day's message starts: the usual text, the day's date, ": ".
std::string Bajar(int32_t dia) {
    return "No fue posible bajar el archivo Medida: " + std::to_string(kNid) +
           " kDia: " + std::to_string(dia) + " (" + FechaHoraAIso(dia) + "): ";
}

// A one-way gate between threads: Esperar() blocks until Abrir().
class Puerta {
  public:
    void Abrir() {
        std::lock_guard<std::mutex> l(m_);
        abierta_ = true;
        cv_.notify_all();
    }
    // False when it was not opened within the time given.
    bool Esperar(std::chrono::seconds limite = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, limite, [this] { return abierta_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool abierta_ = false;
};

// A store, a query service and an archive service on loopback, with the
// deployment settings pointed at them.
class Sincronizacion : public ::testing::Test {
  protected:
    void SetUp() override {
        consulta_.servidor().Post("/scripts/rosx.php",
                                  [this](const httplib::Request& q, httplib::Response& r) {
                                      std::lock_guard<std::mutex> l(mutex_);
                                      sqls_.push_back(q.get_param_value("sql"));
                                      r.set_content(respuestaIndice_, "text/plain");
                                  });
        archivo_.servidor().Post(
            "/zeros/getvhdiario.php", [this](const httplib::Request& q, httplib::Response& r) {
                const int32_t dia = std::atoi(q.get_param_value("d").c_str());
                std::string cuerpo, tipo;
                std::function<void(int32_t)> antes;
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    cuerpos_.push_back(q.body);
                    const auto it = zips_.find(dia);
                    cuerpo = it == zips_.end() ? respuestaPorDefecto_ : it->second;
                    antes = antesDeResponder_;
                    const auto estado = estadosPorDia_.find(dia);
                    r.status = estado == estadosPorDia_.end() ? estadoArchivo_ : estado->second;
                    tipo = tipoArchivo_;
                }
                if (antes) antes(dia);  // outside the lock: requests overlap
                r.set_content(cuerpo, tipo);
            });
        consulta_.Iniciar();
        archivo_.Iniciar();
        prueba::FijarEntorno("VARN_QUERY_HOST", "127.0.0.1");
        prueba::FijarEntorno("VARN_QUERY_PORT", std::to_string(consulta_.puerto()).c_str());
        prueba::FijarEntorno("VARN_ARCHIVE_HOST",
                             ("127.0.0.1:" + std::to_string(archivo_.puerto())).c_str());
        prueba::FijarEntorno("VARN_ARCHIVE_CODE", nullptr);
        almacen_ = std::make_unique<AlmacenPrueba>();  // sets VARN_HOME and reloads
        conexion_ = CrearConexionSeries();
    }
    void TearDown() override {
        almacen_.reset();
        for (const char* v : {"VARN_QUERY_HOST", "VARN_QUERY_PORT", "VARN_ARCHIVE_HOST",
                              "VARN_DESCARGAS_SIMULTANEAS"}) {
            prueba::FijarEntorno(v, nullptr);
        }
        RecargarAjustes();
    }

    fs::path Ruta(int32_t dia, const char* extension = ".dat") const {
        fs::path r = NombreArchivoDiario(kNid, dia, false);
        r.replace_extension(extension);
        return r;
    }
    // Writes a local daily file and returns its bytes.
    std::string Local(int32_t dia, double sello, double valor) {
        const std::string bytes = Diario(dia, sello, valor);
        NombreArchivoDiario(kNid, dia, true);
        prueba::EscribirArchivo(Ruta(dia), bytes);
        return bytes;
    }
    // Names of the files in the measure folder.
    std::set<std::string> Archivos() const {
        std::set<std::string> r;
        for (const auto& e : fs::directory_iterator(Ruta(45000).parent_path())) {
            r.insert(e.path().filename().string());
        }
        return r;
    }
    std::vector<std::string> Cuerpos() {
        std::lock_guard<std::mutex> l(mutex_);
        return cuerpos_;
    }
    // The archive bodies received, in day order (concurrent downloads
    // arrive in any order).
    std::vector<std::string> CuerposOrdenados() {
        std::vector<std::string> c = Cuerpos();
        std::sort(c.begin(), c.end());
        return c;
    }
    // Sets descargas_simultaneas and starts over with an empty store and no
    // request seen.
    void NuevoAlmacen(int simultaneas) {
        prueba::FijarEntorno("VARN_DESCARGAS_SIMULTANEAS", std::to_string(simultaneas).c_str());
        almacen_.reset();
        almacen_ = std::make_unique<AlmacenPrueba>();
        archivo_.ReiniciarMaximoSimultaneas();
        std::lock_guard<std::mutex> l(mutex_);
        cuerpos_.clear();
        sqls_.clear();
        zips_.clear();
    }
    // Every file under the store root: relative path -> bytes.
    std::map<std::string, std::string> Arbol() const {
        std::map<std::string, std::string> r;
        const fs::path raiz = CarpetaDatosScada();
        for (const auto& e : fs::recursive_directory_iterator(raiz)) {
            if (e.is_regular_file()) {
                r[fs::relative(e.path(), raiz).string()] = prueba::LeerArchivo(e.path());
            }
        }
        return r;
    }
    // The whole message of a day whose answer is not a ZIP (the test
    // server's status and type); the hint to check the access code only
    // when no day could be downloaded.
    std::string NoEsZip(int32_t dia, bool pista = true) const {
        return Bajar(dia) +
               "la respuesta del servicio de archivos no es un archivo ZIP (HTTP 200, tipo "
               "application/zip)" +
               (pista ? "; revise el ajuste archive_code" : "") + "; la respuesta quedó en " +
               Ruta(dia, ".zip").string();
    }
    // Runs a synchronisation that must fail and returns its message.
    std::string Falla(int32_t desde, int32_t hasta) {
        try {
            SincronizarDiarios(*conexion_, kNid, desde, hasta);
        } catch (const Excepcion& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    ServidorLoopback consulta_, archivo_;
    std::mutex mutex_;
    std::string respuestaIndice_ = RespuestaIndice({});
    std::map<int32_t, std::string> zips_;  // day -> archive body
    std::string respuestaPorDefecto_ = "<html>no such day</html>";
    std::function<void(int32_t)> antesDeResponder_;  // runs in the archive handler
    int estadoArchivo_ = 200;                        // the archive answers' status
    std::map<int32_t, int> estadosPorDia_;           // unless the day has its own
    std::string tipoArchivo_ = "application/zip";    // and content type
    std::vector<std::string> sqls_, cuerpos_;
    std::unique_ptr<AlmacenPrueba> almacen_;
    std::unique_ptr<TDBrosxCon> conexion_;
};

TEST_F(Sincronizacion, BajaLosDiasFaltantesYViejosYLuegoNada) {
    for (int simultaneas : {1, 4}) {
        SCOPED_TRACE(simultaneas);
        NuevoAlmacen(simultaneas);
        // 44999: absent (its row comes twice: fetched once). 45000: index 30 s
        // newer (kept). 45001: 2 min newer (refreshed). 45002: same stamp.
        // 45003: empty stamp reads as 0 (kept).
        const std::string viejo45000 = Local(45000, kSello, 1);
        const std::string viejo45001 = Local(45001, kSello, 1);
        Local(45002, kSello, 1);
        const std::string viejo45003 = Local(45003, kSello, 1);
        respuestaIndice_ = RespuestaIndice({{44999, FechaHoraConSegundos(kSello)},
                                            {44999, FechaHoraConSegundos(kSello)},
                                            {45000, FechaHoraConSegundos(kSello + 30 * kSeg)},
                                            {45001, FechaHoraConSegundos(kSello + 120 * kSeg)},
                                            {45002, FechaHoraConSegundos(kSello)},
                                            {45003, ""}});
        const double nuevo = IsoAFechaHora(FechaHoraConSegundos(kSello + 120 * kSeg));
        zips_[44999] = Zip({{NombreDat(44999), Diario(44999, kSello, 7)}});
        zips_[45001] = Zip({{NombreDat(45001), Diario(45001, nuevo, 8)}});
        // The scheme in the setting is used as it is.
        prueba::FijarEntorno("VARN_ARCHIVE_HOST", archivo_.url().c_str());
        RecargarAjustes();

        std::vector<std::pair<size_t, size_t>> progreso;
        std::set<std::thread::id> hilos;
        const auto informar = [&](size_t hechos, size_t total) {
            progreso.emplace_back(hechos, total);
            hilos.insert(std::this_thread::get_id());
        };
        TResumenSincronizacion resumen;
        EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, 45000, 45003, informar, &resumen));
        // Five days listed (one of them twice), two fetched.
        EXPECT_EQ(resumen.diasIndice, 5u);
        EXPECT_EQ(resumen.diasBajados, 2u);
        EXPECT_EQ(resumen.diasAlDia, 3u);
        ASSERT_EQ(sqls_.size(), 1u);
        EXPECT_EQ(sqls_[0],
                  "SELECT dia, dt_ultima_actualizacion, dt_ultimo_dump, medida FROM tsdb_diarios "
                  "WHERE medida = 1234 AND dia BETWEEN 44999 AND 45003 ORDER BY dia ");
        EXPECT_EQ(CuerposOrdenados(), (std::vector<std::string>{"p=qxv&a=2023&m=1234&d=44999",
                                                                "p=qxv&a=2023&m=1234&d=45001"}));
        EXPECT_EQ(progreso, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}, {2, 2}}));
        EXPECT_EQ(hilos, std::set<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(TVentanaDiaria::CreateFromFile(kNid, 44999)->muestras.at(0).valor, 7);
        EXPECT_EQ(TVentanaDiaria::CreateFromFile(kNid, 45001)->muestras.at(0).valor, 8);
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45001, ".dbk")), viejo45001);
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo45000);
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45003)), viejo45003);
        for (int32_t d = 44999; d <= 45003; ++d) EXPECT_FALSE(fs::exists(Ruta(d, ".zip"))) << d;
        EXPECT_FALSE(fs::exists(Ruta(44999, ".dbk")));

        // Everything is current now: no download at all, no progress.
        EXPECT_TRUE(SincronizarDiarios(*conexion_, kNid, 45000, 45003, informar, &resumen));
        EXPECT_EQ(Cuerpos().size(), 2u);
        EXPECT_EQ(progreso.size(), 3u);
        EXPECT_EQ(resumen.diasBajados, 0u);
        EXPECT_EQ(resumen.diasAlDia, 5u);
    }
}

// One download at a time and several at once leave the same store, byte for
// byte, and never more than N requests reach the archive service at once.
// The days cross a year; the first year has no folder yet, so the first
// transfers all create its year and measure folders at once.
TEST_F(Sincronizacion, VariasDescargasALaVezDejanElMismoAlmacen) {
    constexpr int32_t kPrimero = 44917, kUltimo = 44936;  // 2022-12-22 .. 2023-01-10
    const double nuevo = kSello + 1.0;
    std::vector<DiaIndice> filas;
    std::map<int32_t, std::string> servidos;
    for (int32_t d = kPrimero; d <= kUltimo; ++d) {
        filas.push_back({d, FechaHoraConSegundos(nuevo)});
        servidos[d] = Diario(d, nuevo, d);
    }
    std::map<std::string, std::string> referencia;
    for (int simultaneas : {1, 2, 4}) {
        SCOPED_TRACE(simultaneas);
        NuevoAlmacen(simultaneas);
        respuestaIndice_ = RespuestaIndice(filas);
        std::map<int32_t, std::string> viejos;  // stale local copies
        std::vector<std::string> esperados;     // request bodies
        for (int32_t d = kPrimero; d <= kUltimo; ++d) {
            zips_[d] = Zip({{NombreDat(d), servidos[d]}});
            const std::string a =
                "p=qxv&a=" + std::to_string(DescomponerFechaHora(d).anio) + "&m=1234&d=";
            if (d < 44927) {
                esperados.push_back(a + std::to_string(d));  // 2022: no folder yet
            } else if (d % 5 == 0) {
                Local(d, IsoAFechaHora(FechaHoraConSegundos(nuevo)), 0);  // fresh: kept
            } else {
                if (d % 3 == 0) viejos[d] = Local(d, kSello, 0);
                esperados.push_back(a + std::to_string(d));
            }
        }
        std::sort(esperados.begin(), esperados.end());
        antesDeResponder_ = [](int32_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        };

        EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, kPrimero + 1, kUltimo));
        EXPECT_EQ(CuerposOrdenados(), esperados);  // each stale or absent day once
        const size_t maximo = archivo_.MaximoSimultaneas();
        EXPECT_LE(maximo, static_cast<size_t>(simultaneas));
        EXPECT_GE(maximo, simultaneas == 1 ? 1u : 2u);

        const auto arbol = Arbol();
        for (int32_t d = kPrimero; d <= kUltimo; ++d) {
            if (d < 44927 || d % 5 != 0) {
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d)), servidos[d]) << d;
            }
            EXPECT_EQ(fs::exists(Ruta(d, ".dbk")), viejos.count(d) > 0) << d;
            if (viejos.count(d)) {
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d, ".dbk")), viejos[d]) << d;
            }
            EXPECT_FALSE(fs::exists(Ruta(d, ".zip"))) << d;
        }
        if (referencia.empty()) {
            referencia = arbol;
        } else {
            EXPECT_TRUE(arbol == referencia);
        }
    }
}

// Failing days among good ones: the error names the first failing day in
// day order, raised once nothing is in flight; every day before it is
// downloaded; a failing day keeps its previous .dat (and its .zip); a later
// day is either downloaded whole or untouched; nothing lands outside the
// measure folder.
TEST_F(Sincronizacion, DiasQueFallanEntreDiasBuenos) {
    enum Respuesta { kAjena, kFuera };  // not a ZIP; a ZIP with "../evil.dat"
    constexpr int32_t k0 = 45000, kDias = 10;
    const double nuevo = kSello + 1.0;
    struct {
        int simultaneas;
        std::map<int32_t, Respuesta> malos;
        int32_t primero;
    } casos[] = {
        {1, {{k0 + 3, kAjena}, {k0 + 6, kAjena}}, k0 + 3},
        {4, {{k0 + 3, kAjena}, {k0 + 6, kAjena}}, k0 + 3},
        {1, {{k0 + 4, kFuera}}, k0 + 4},
        {4, {{k0 + 4, kFuera}, {k0 + 7, kAjena}}, k0 + 4},
        {4, {{k0 + 1, kAjena}, {k0 + 2, kFuera}}, k0 + 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(::testing::Message() << "N=" << c.simultaneas << " first " << c.primero);
        NuevoAlmacen(c.simultaneas);
        std::vector<DiaIndice> filas;
        std::map<int32_t, std::string> viejos, servidos;
        for (int32_t d = k0; d < k0 + kDias; ++d) {
            filas.push_back({d, FechaHoraConSegundos(nuevo)});
            viejos[d] = Local(d, kSello, 1);
            servidos[d] = Diario(d, nuevo, 2);
            const auto malo = c.malos.find(d);
            if (malo == c.malos.end()) {
                zips_[d] = Zip({{NombreDat(d), servidos[d]}});
            } else if (malo->second == kAjena) {
                zips_[d] = "<html>error</html>";
            } else {
                zips_[d] = Zip({{NombreDat(d), servidos[d]}, {"../evil.dat", "mal"}});
            }
        }
        respuestaIndice_ = RespuestaIndice(filas);
        antesDeResponder_ = [](int32_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };

        const std::string error = Falla(k0, k0 + kDias - 1);
        if (c.malos.at(c.primero) == kAjena) {
            // An earlier day downloaded with the same code: no hint to check it.
            EXPECT_EQ(error, NoEsZip(c.primero, false));
        } else {
            EXPECT_EQ(error, Bajar(c.primero) +
                                 "Archivo ZIP dañado: " + Ruta(c.primero, ".zip").string() +
                                 ": la entrada \"../evil.dat\" quedaría fuera de la carpeta");
        }
        std::set<int32_t> pedidos;
        for (const std::string& cuerpo : Cuerpos()) {
            const int32_t d = std::atoi(cuerpo.substr(cuerpo.rfind('=') + 1).c_str());
            EXPECT_TRUE(pedidos.insert(d).second) << "twice: " << d;
        }
        for (int32_t d = k0; d < k0 + kDias; ++d) {
            SCOPED_TRACE(d);
            const bool pedido = pedidos.count(d) > 0;
            if (d <= c.primero) {
                EXPECT_TRUE(pedido);
            }
            if (c.simultaneas == 1) {
                EXPECT_EQ(pedido, d <= c.primero);
            }
            if (pedido && c.malos.count(d)) {
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d)), viejos[d]);
                EXPECT_FALSE(fs::exists(Ruta(d, ".dbk")));
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d, ".zip")), zips_[d]);
            } else if (pedido) {
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d)), servidos[d]);
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d, ".dbk")), viejos[d]);
                EXPECT_FALSE(fs::exists(Ruta(d, ".zip")));
            } else {
                EXPECT_EQ(prueba::LeerArchivo(Ruta(d)), viejos[d]);
                EXPECT_FALSE(fs::exists(Ruta(d, ".dbk")));
                EXPECT_FALSE(fs::exists(Ruta(d, ".zip")));
            }
        }
        for (const auto& e : fs::recursive_directory_iterator(almacen_->home())) {
            EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
        }
    }
}

// With marcarFallidos every day is attempted: the failed ones are listed
// with their causes and keep their files, the others are installed. The
// hint to check archive_code comes with the service's access-denied page,
// or with an answer that is not a ZIP when no day downloaded at all.
TEST_F(Sincronizacion, MarcarFallidosSigueYDiceLaCausaCierta) {
    constexpr int32_t k0 = 45000;
    const double nuevo = kSello + 1.0;
    const auto preparar = [&](bool todosMalos) {
        NuevoAlmacen(4);
        estadosPorDia_.clear();
        std::vector<DiaIndice> filas;
        for (int32_t d = k0; d < k0 + 4; ++d) {
            filas.push_back({d, FechaHoraConSegundos(nuevo)});
            Local(d, kSello, 1);
            zips_[d] =
                todosMalos ? "<html>error</html>" : Zip({{NombreDat(d), Diario(d, nuevo, 2)}});
        }
        respuestaIndice_ = RespuestaIndice(filas);
    };
    const std::string viejo45001 = [&] {
        preparar(false);
        zips_[k0 + 1] = "<html>error</html>";
        zips_[k0 + 2] = "<html><title>403 Forbidden</title></html>";
        estadosPorDia_[k0 + 2] = 403;
        return prueba::LeerArchivo(Ruta(k0 + 1));
    }();
    TResumenSincronizacion r;
    EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, k0 + 1, k0 + 3, {}, &r, true));
    const std::string quedo = "; la respuesta quedó en ";
    EXPECT_EQ(r.diasFallidos,
              (std::vector<TDiaFallido>{
                  {k0 + 1,
                   "la respuesta del servicio de archivos no es un archivo ZIP (HTTP 200, tipo "
                   "application/zip)" +
                       quedo + Ruta(k0 + 1, ".zip").string()},
                  {k0 + 2,
                   "el servicio de archivos rechazó el código de acceso (HTTP 403); revise el "
                   "ajuste archive_code" +
                       quedo + Ruta(k0 + 2, ".zip").string()}}));
    EXPECT_EQ(r.diasBajados, 2u);
    EXPECT_EQ(r.diasAlDia, 0u);
    EXPECT_EQ(r.diasListados, (std::vector<int32_t>{k0, k0 + 1, k0 + 2, k0 + 3}));
    EXPECT_EQ(prueba::LeerArchivo(Ruta(k0 + 1)), viejo45001);
    EXPECT_EQ(prueba::LeerArchivo(Ruta(k0 + 3)), Diario(k0 + 3, nuevo, 2));

    // Every day refused: then the code is the likely cause, in both modes.
    preparar(true);
    TResumenSincronizacion todos;
    EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, k0 + 1, k0 + 3, {}, &todos, true));
    ASSERT_EQ(todos.diasFallidos.size(), 4u);
    for (const TDiaFallido& f : todos.diasFallidos) {
        EXPECT_EQ(Bajar(f.dia) + f.causa, NoEsZip(f.dia, true));
    }
    EXPECT_EQ(todos.diasBajados, 0u);
    preparar(true);
    EXPECT_EQ(Falla(k0 + 1, k0 + 3), NoEsZip(k0, true));
}

// An index row that cannot be read (a date that does not exist) stops the
// walk of the index where it stands: the days before it are downloaded first
// and a failure among them comes first; the days after it are not fetched.
TEST_F(Sincronizacion, IndiceIlegibleTrasLosDiasAnteriores) {
    struct {
        int simultaneas;
        bool primeroFalla;
        std::string error;  // "" : the day 45000 is not a ZIP
    } casos[] = {
        {1, false, "Fecha u hora inválida: \"2023-02-30\""},
        {4, false, "Fecha u hora inválida: \"2023-02-30\""},
        {4, true, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(::testing::Message() << c.simultaneas << " " << c.primeroFalla);
        NuevoAlmacen(c.simultaneas);
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello)},
                                            {45001, FechaHoraConSegundos(kSello)},
                                            {45002, "2023-02-30"},
                                            {45003, FechaHoraConSegundos(kSello)}});
        for (int32_t d : {45000, 45001, 45003}) {
            zips_[d] = Zip({{NombreDat(d), Diario(d, kSello, 5)}});
        }
        if (c.primeroFalla) zips_[45000] = "no es un zip";
        const std::string error = Falla(45000, 45003);
        if (c.error.empty()) {
            // 45001 may have come, in flight, with the same code: then the
            // code is not blamed.
            EXPECT_EQ(error, NoEsZip(45000, !fs::exists(Ruta(45001))));
        } else {
            EXPECT_EQ(error, c.error);
        }
        const std::string pedido45000 = "p=qxv&a=2023&m=1234&d=45000";
        const std::string pedido45001 = "p=qxv&a=2023&m=1234&d=45001";
        if (c.primeroFalla) {
            // 45001 may have been in flight when 45000 failed; 45003 never is.
            const auto cuerpos = CuerposOrdenados();
            EXPECT_TRUE(cuerpos == std::vector<std::string>{pedido45000} ||
                        cuerpos == (std::vector<std::string>{pedido45000, pedido45001}));
            EXPECT_FALSE(fs::exists(Ruta(45000)));
        } else {
            EXPECT_EQ(CuerposOrdenados(), (std::vector<std::string>{pedido45000, pedido45001}));
            EXPECT_TRUE(fs::exists(Ruta(45000)));
            EXPECT_TRUE(fs::exists(Ruta(45001)));
        }
        EXPECT_FALSE(fs::exists(Ruta(45003)));
    }
}

// An answer that cannot be used keeps the previous .dat, leaves the answer as
// the day's .zip, and the message says what was wrong with it after the
// usual text and the day's date.
TEST_F(Sincronizacion, RespuestaInservibleConservaElDatYDiceLaCausa) {
    ASSERT_EQ(Bajar(45000),
              "No fue posible bajar el archivo Medida: 1234 kDia: 45000 (2023-03-15): ");
    const std::string zip = "<zip>";  // the day's .zip, in each case's store
    const struct {
        const char* nombre;
        int estado;
        std::string tipo, cuerpo, causa;
    } casos[] = {
        {"pagina 302", 302, "text/html", "<html>Moved</html>",
         "la respuesta del servicio de archivos no es un archivo ZIP (HTTP 302, tipo text/html); "
         "revise el ajuste archive_code; la respuesta quedó en " +
             zip},
        {"basura", 200, "application/zip",
         "\x01\x02"
         "basura\r\n",
         "la respuesta del servicio de archivos no es un archivo ZIP (HTTP 200, tipo "
         "application/zip); revise el ajuste archive_code; la respuesta quedó en " +
             zip},
        {"tipo con un escape", 200, "text/html\x1b]0;x", "<html/>",
         "la respuesta del servicio de archivos no es un archivo ZIP (HTTP 200, tipo "
         "text/html\\x1b]0;x); revise el ajuste archive_code; la respuesta quedó en " +
             zip},
        {"vacia", 200, "text/plain", "",
         "la respuesta del servicio de archivos no es un archivo ZIP (HTTP 200, tipo text/plain); "
         "revise el ajuste archive_code; la respuesta quedó en " +
             zip},
        {"zip sin la entrada", 200, "application/zip", Zip({{"otro.txt", "x"}}),
         "el archivo ZIP no contiene la entrada m1234d45000.dat; la respuesta quedó en " + zip},
        {"zip cortado", 200, "application/zip", Zip({{NombreDat(45000), "x"}}).substr(0, 20),
         "Archivo ZIP dañado: " + zip + ": "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        NuevoAlmacen(1);
        const std::string viejo = Local(45000, kSello, 1);
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)},
                                            {45001, FechaHoraConSegundos(kSello + 1.0)}});
        zips_[45000] = c.cuerpo;
        estadoArchivo_ = c.estado;
        tipoArchivo_ = c.tipo;
        std::string causa = c.causa;
        causa.replace(causa.find(zip), zip.size(), Ruta(45000, ".zip").string());
        const std::string error = Falla(45000, 45001);
        if (causa.ends_with(": ")) {
            EXPECT_EQ(error.rfind(Bajar(45000) + causa, 0), 0u) << error;
        } else {
            EXPECT_EQ(error, Bajar(45000) + causa);
        }
        EXPECT_EQ(Cuerpos().size(), 1u);  // one at a time: later days are not fetched
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo);
        EXPECT_FALSE(fs::exists(Ruta(45000, ".dbk")));
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".zip")), c.cuerpo);
        EXPECT_EQ(Archivos(), (std::set<std::string>{NombreDat(45000), "m1234d45000.zip"}));
    }
}

// An archive with an entry that would land outside the measure folder is
// damaged as a whole: nothing of it is written, the previous .dat returns.
TEST_F(Sincronizacion, EntradasFueraDeLaCarpetaNoSeEscriben) {
    const fs::path fuera = almacen_->home() / "fuera.dat";  // absolute
    const std::string nombres[] = {"../evil.dat", fuera.string(), "..\\evil.dat",
                                   "sub/../../evil.dat", "C:evil.dat"};
    for (const std::string& malo : nombres) {
        const std::string viejo = Local(45000, kSello, 1);
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)}});
        zips_[45000] = Zip({{NombreDat(45000), Diario(45000, kSello + 1.0, 9)}, {malo, "mal"}});
        EXPECT_EQ(Falla(45000, 45000),
                  Bajar(45000) + "Archivo ZIP dañado: " + Ruta(45000, ".zip").string() +
                      ": la entrada \"" + malo + "\" quedaría fuera de la carpeta");
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo) << malo;
        EXPECT_TRUE(fs::exists(Ruta(45000, ".zip"))) << malo;
        EXPECT_FALSE(fs::exists(fuera)) << malo;
        const fs::path carpetaAnio = Ruta(45000).parent_path().parent_path();
        EXPECT_FALSE(fs::exists(carpetaAnio / "evil.dat")) << malo;
        EXPECT_FALSE(fs::exists(Ruta(45000).parent_path() / "mal")) << malo;
        for (const auto& e : fs::recursive_directory_iterator(almacen_->home())) {
            EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos)
                << malo << ": " << e.path();
        }
    }
}

// An archive answers for its own day only: entries of other names, another
// day's file included, are skipped and never written.
TEST_F(Sincronizacion, SoloSeExtraeLaEntradaDelDia) {
    const std::string propio = Diario(45000, kSello + 1.0, 9);
    const struct {
        const char* nombre;
        std::vector<std::pair<std::string, std::string>> entradas;
        bool baja;  // the day's own entry is there
    } casos[] = {
        {"otro dia junto al propio",
         {{NombreDat(45001), "ajeno"}, {NombreDat(45000), propio}},
         true},
        {"otro dia solo", {{NombreDat(45001), Diario(45001, kSello + 1.0, 5)}}, false},
        {"mismo nombre en una subcarpeta",
         {{"sub/" + NombreDat(45000), "ajeno"}, {NombreDat(45000), propio}},
         true},
    };
    for (const auto& c : casos) {
        const std::string viejo = Local(45000, kSello, 1);
        const std::string vecino = Local(45001, kSello, 2);
        fs::remove(Ruta(45000, ".dbk"));
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)}});
        zips_[45000] = Zip(c.entradas);
        if (c.baja) {
            EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, 45000, 45000)) << c.nombre;
            EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), propio) << c.nombre;
        } else {
            // Without its own entry the day keeps its previous file.
            EXPECT_EQ(Falla(45000, 45000), Bajar(45000) + "el archivo ZIP no contiene la entrada " +
                                               NombreDat(45000) + "; la respuesta quedó en " +
                                               Ruta(45000, ".zip").string())
                << c.nombre;
            EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo) << c.nombre;
            fs::remove(Ruta(45000, ".zip"));
        }
        EXPECT_EQ(fs::exists(Ruta(45000, ".dbk")), c.baja) << c.nombre;
        if (c.baja) {
            EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".dbk")), viejo) << c.nombre;
        }
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45001)), vecino) << c.nombre;
        EXPECT_FALSE(fs::exists(Ruta(45000).parent_path() / "sub")) << c.nombre;
    }
}

// An entry with the day's name that is not that day's daily file never
// replaces the previous one: the archive counts as damaged.
TEST_F(Sincronizacion, EntradaQueNoEsElDiarioDelDiaEsDanada) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const TRecMedida muestraNaN[] = {{kNaN, 1, 0}};
    const struct {
        const char* nombre;
        std::string bytes;
    } casos[] = {
        {"texto", "<html>no es un diario</html>"},
        {"otro dia", Diario(45001, kSello + 1.0, 9)},
        {"otra medida", SerializarArchivoDiario(kNid + 1, 45000, kSello + 1.0, -1.0, {})},
        {"cortado", Diario(45000, kSello + 1.0, 9).substr(0, 40)},
        {"sello NaN", Diario(45000, kNaN, 9)},
        {"muestra NaN", SerializarArchivoDiario(kNid, 45000, kSello + 1.0, -1.0, muestraNaN)},
    };
    for (const auto& c : casos) {
        const std::string viejo = Local(45000, kSello, 1);
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)}});
        zips_[45000] = Zip({{NombreDat(45000), c.bytes}});
        EXPECT_EQ(Falla(45000, 45000)
                      .rfind(Bajar(45000) + "la entrada " + NombreDat(45000) +
                                 " del archivo ZIP no es el archivo diario de ese día: ",
                             0),
                  0u)
            << c.nombre;
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo) << c.nombre;
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".zip")), zips_[45000]) << c.nombre;
        EXPECT_EQ(Archivos(), (std::set<std::string>{NombreDat(45000), "m1234d45000.zip"}))
            << c.nombre;
    }
}

// The day's entry may not unpack to more than the cap, however small the
// archive: it is damaged, with a message that says why.
TEST_F(Sincronizacion, EntradaMayorQueElLimiteEsDanada) {
    const std::string viejo = Local(45000, kSello, 1);
    respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)}});
    zips_[45000] = Zip({{NombreDat(45000), std::string(kMaxBytesExtraidosZip + 1, '\0')}});
    ASSERT_LT(zips_[45000].size(), 1u << 20);
    EXPECT_EQ(Falla(45000, 45000), Bajar(45000) +
                                       "Archivo ZIP dañado: " + Ruta(45000, ".zip").string() +
                                       ": la entrada " + NombreDat(45000) +
                                       " tiene 67108865 bytes, más que el límite de "
                                       "67108864 bytes extraídos por archivo");
    EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo);
    EXPECT_FALSE(fs::exists(Ruta(45000, ".dbk")));
    const fs::path destino = almacen_->home() / "x.dat";
    try {
        ExtraerEntradaZip(Ruta(45000, ".zip"), NombreDat(45000), destino, {});
        ADD_FAILURE() << "no error";
    } catch (const Excepcion& e) {
        EXPECT_EQ(std::string(e.what()), "Archivo ZIP dañado: " + Ruta(45000, ".zip").string() +
                                             ": la entrada " + NombreDat(45000) +
                                             " tiene 67108865 bytes, más que el límite de "
                                             "67108864 bytes extraídos por archivo");
    }
    EXPECT_FALSE(fs::exists(destino));
    EXPECT_EQ(Archivos(), (std::set<std::string>{NombreDat(45000), "m1234d45000.zip"}));
}

// A cached day that cannot be read is fetched again from a healthy service
// (its unreadable copy kept as .dbk) instead of failing every job on it.
TEST_F(Sincronizacion, DiaLocalIlegibleSeBajaDeNuevo) {
    const std::string bueno = Diario(45000, kSello, 1);
    std::string diaMaximo = bueno;
    le::EscribirI32(diaMaximo, diario::kPosKDia, std::numeric_limits<int32_t>::max());
    const struct {
        const char* nombre;
        std::string bytes;
    } casos[] = {
        {"vacio", ""},
        {"cortado", bueno.substr(0, bueno.size() - 1)},
        {"dia de cabecera maximo", diaMaximo},
        {"texto", "<html>no es un diario</html>"},
        {"sello NaN", Diario(45000, std::numeric_limits<double>::quiet_NaN(), 1)},
    };
    // The index stamp equals the local one: a readable copy would be kept.
    respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello)}});
    const std::string servido = Diario(45000, IsoAFechaHora(FechaHoraConSegundos(kSello)), 7);
    zips_[45000] = Zip({{NombreDat(45000), servido}});
    for (const auto& c : casos) {
        NombreArchivoDiario(kNid, 45000, true);
        prueba::EscribirArchivo(Ruta(45000), c.bytes);
        const size_t pedidos = Cuerpos().size();
        EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, 45000, 45000)) << c.nombre;
        EXPECT_EQ(Cuerpos().size(), pedidos + 1) << c.nombre;
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), servido) << c.nombre;
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".dbk")), c.bytes) << c.nombre;
        EXPECT_TRUE(SincronizarDiarios(*conexion_, kNid, 45000, 45000)) << c.nombre;
    }
}

// A run killed between keeping the .dbk and installing the new .dat leaves
// the two as links to one file. The next refresh of that day installs the
// new .dat, keeps the old bytes as .dbk and leaves no transient of its own
// (renaming one link of a file over another one does nothing).
TEST_F(Sincronizacion, RespaldoQueYaEsElDatNoDejaTransitorio) {
    const std::string viejo = Local(45000, kSello, 1);
    fs::create_hard_link(Ruta(45000), Ruta(45000, ".dbk"));
    const double nuevo = IsoAFechaHora(FechaHoraConSegundos(kSello + 1.0));
    respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(nuevo)}});
    const std::string servido = Diario(45000, nuevo, 7);
    zips_[45000] = Zip({{NombreDat(45000), servido}});

    EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, 45000, 45000));
    EXPECT_EQ(Archivos(), (std::set<std::string>{NombreDat(45000), "m1234d45000.dbk"}));
    EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), servido);
    EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".dbk")), viejo);
    EXPECT_FALSE(fs::equivalent(Ruta(45000), Ruta(45000, ".dbk")));
}

#ifndef _WIN32
// What a killed run left in a measure folder goes at the next run that reads
// that folder, even when every day is current and nothing is downloaded;
// the folders of the interval's other years and what live runs own stay.
TEST_F(Sincronizacion, LoQueDejoUnRunMuertoSeBarreAunqueNoSeBajeNada) {
    const pid_t hijo = ::fork();
    if (hijo == 0) ::_exit(0);
    ::waitpid(hijo, nullptr, 0);
    const std::string muerto = std::to_string(hijo);
    // The current transient form carries host, pid and start: this process's
    // name with the dead pid in place of its own.
    std::string nuestro = NombreTemporal(Ruta(45000).parent_path()).filename().string();
    const size_t a = nuestro.find('.', nuestro.find('.') + 1) + 1, b = nuestro.find('.', a);
    std::string ajeno = nuestro;
    ajeno.replace(a, b - a, muerto);

    Local(45000, kSello, 1);
    respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello)}});
    const fs::path carpeta = Ruta(45000).parent_path();
    const fs::path anioAnterior = CarpetaDatosScada() / "2022" / std::to_string(kNid);
    fs::create_directories(anioAnterior);
    for (const fs::path& c : {carpeta, anioAnterior}) {
        prueba::EscribirArchivo(c / ajeno, "resto");
        prueba::EscribirArchivo(c / ("m1234d45000.dat." + muerto + "-3.tmp"), "resto");
        prueba::EscribirArchivo(c / nuestro, "vivo");
    }

    // 45000 is 2023-03-15; the interval reaches back into 2022.
    const int32_t desde = DiaDeFecha(2022, 12, 31);
    EXPECT_TRUE(SincronizarDiarios(*conexion_, kNid, desde, 45000));
    EXPECT_TRUE(Cuerpos().empty());
    EXPECT_EQ(Archivos(), (std::set<std::string>{NombreDat(45000), nuestro}));
    std::set<std::string> enAnterior;
    for (const auto& e : fs::directory_iterator(anioAnterior))
        enAnterior.insert(e.path().filename().string());
    EXPECT_EQ(enAnterior, std::set<std::string>{nuestro});
}
#endif

// A download that did not complete leaves the day as it was: its .dat in
// place, no .zip, no .dbk; the message says why after the usual text.
TEST_F(Sincronizacion, DescargaIncompletaDejaElDiaComoEstaba) {
    int cerrado = 0;
    {
        ServidorLoopback s;
        s.Iniciar();
        cerrado = s.puerto();
    }  // stopped: nothing listens there now
    prueba::ServidorCrudo cortado([](prueba::ConexionCruda& k) {
        const std::string zip = Zip({{NombreDat(45000), Diario(45000, kSello + 1.0, 9)}});
        k.Enviar("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(zip.size()) + "\r\n\r\n" +
                 zip.substr(0, zip.size() / 2));
    });
    const struct {
        const char* nombre;
        int puerto;
        std::string causa;
    } casos[] = {
        {"closed port", cerrado, "No se puede conectar con "},
        {"archive cut short", cortado.puerto(), "Respuesta incompleta de "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        prueba::FijarEntorno("VARN_ARCHIVE_HOST",
                             ("127.0.0.1:" + std::to_string(c.puerto)).c_str());
        RecargarAjustes();
        const std::string viejo = Local(45000, kSello, 1);
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)}});
        EXPECT_EQ(Falla(45000, 45000).find(Bajar(45000) + c.causa), 0u);
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo);
        EXPECT_FALSE(fs::exists(Ruta(45000, ".zip")));
        EXPECT_FALSE(fs::exists(Ruta(45000, ".dbk")));
    }
}

TEST_F(Sincronizacion, IndiceSinResultadoEsError) {
    respuestaIndice_ = "<html>503</html>";
    EXPECT_EQ(Falla(45000, 45001),
              "No fue posible consultar el índice de diarios de la medida 1234: "
              "TResultadoQuery.ros: error, no se recibió +inicio_query");
    EXPECT_TRUE(Cuerpos().empty());
}

// Two synchronisations of one day at once, each with its own connection (as
// two processes): the first is held inside its download until the second
// has decided to fetch the day too; then the first is let go. The second
// waits for the first's lock and looks again: when the first installed a
// current file it sends nothing and finds the day current; when the index
// is newer still it fetches, and its unusable answer leaves the first's new
// file and the backup of the one before it.
TEST_F(Sincronizacion, DosProcesosSobreUnDiaNoChocan) {
    const double s1 = kSello + 1.0;
    const struct {
        const char* nombre;
        double indice;     // the stamp the index gives both
        bool segundoBaja;  // the first's file is still stale for the second
    } casos[] = {
        {"el segundo halla el dia al dia", s1, false},
        {"el segundo baja y falla", s1 + 1.0, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        NuevoAlmacen(1);
        const std::string v0 = Local(45000, kSello, 1);
        const double sello1 = IsoAFechaHora(FechaHoraConSegundos(s1));
        const std::string v1 = Diario(45000, sello1, 2);
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(c.indice)}});
        zips_[45000] = Zip({{NombreDat(45000), v1}});
        Puerta primeroLlego, soltarPrimero, segundoDecidio;
        std::atomic<int> llegadas{0};
        antesDeResponder_ = [&](int32_t) {
            if (++llegadas == 1) {
                primeroLlego.Abrir();
                ASSERT_TRUE(soltarPrimero.Esperar());
            }
        };
        auto conA = CrearConexionSeries(), conB = CrearConexionSeries();
        std::string errorA = "sin terminar", errorB = "sin terminar";
        bool nadaB = false;
        TResumenSincronizacion resumenB;
        std::thread a([&] {
            try {
                SincronizarDiarios(*conA, kNid, 45000, 45000);
                errorA.clear();
            } catch (const std::exception& e) {
                errorA = e.what();
            }
        });
        ASSERT_TRUE(primeroLlego.Esperar());
        {
            // From here on the second answer is not a ZIP.
            std::lock_guard<std::mutex> l(mutex_);
            zips_[45000] = "<html>otra cosa</html>";
        }
        std::thread b([&] {
            try {
                nadaB = SincronizarDiarios(
                    *conB, kNid, 45000, 45000,
                    [&](size_t hechos, size_t total) {
                        if (hechos == 0 && total == 1) segundoDecidio.Abrir();
                    },
                    &resumenB);
                errorB.clear();
            } catch (const std::exception& e) {
                errorB = e.what();
            }
        });
        EXPECT_TRUE(segundoDecidio.Esperar());  // both saw the day stale
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Cuerpos().size(), 1u);  // the second waits, it does not fetch
        soltarPrimero.Abrir();
        a.join();
        b.join();
        antesDeResponder_ = {};

        EXPECT_EQ(errorA, "");
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), v1);
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".dbk")), v0);
        if (c.segundoBaja) {
            EXPECT_EQ(errorB, NoEsZip(45000));
            EXPECT_EQ(Cuerpos().size(), 2u);
            EXPECT_EQ(prueba::LeerArchivo(Ruta(45000, ".zip")), "<html>otra cosa</html>");
        } else {
            EXPECT_EQ(errorB, "");
            EXPECT_TRUE(nadaB);
            EXPECT_EQ(resumenB.diasBajados, 0u);
            EXPECT_EQ(resumenB.diasAlDia, 1u);
            EXPECT_EQ(Cuerpos().size(), 1u);
        }
        EXPECT_EQ(Archivos().count("m1234d45000.zip"), c.segundoBaja ? 1u : 0u);
        for (const std::string& nombre : Archivos()) {
            EXPECT_FALSE(nombre.starts_with("~")) << nombre;  // no transient left
        }
    }
}

// While one synchronisation refreshes a day again and again, a reader of
// that day (as another process's job) always finds a whole daily file:
// either the previous version or the new one, never none.
TEST_F(Sincronizacion, UnLectorSiempreHallaElDiaEntero) {
    constexpr int kRefrescos = 30;
    Local(45000, kSello, 0);
    std::atomic<bool> fin{false};
    std::atomic<int> lecturas{0}, vacias{0}, errores{0};
    std::thread lector([&] {
        while (!fin) {
            try {
                const auto v = TVentanaDiaria::CreateFromFile(kNid, 45000);
                if (v->muestras.size() != 1) ++vacias;
            } catch (const std::exception&) {
                ++errores;
            }
            ++lecturas;
        }
    });
    for (int i = 1; i <= kRefrescos; ++i) {
        const double sello = IsoAFechaHora(FechaHoraConSegundos(kSello + i));
        respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + i)}});
        zips_[45000] = Zip({{NombreDat(45000), Diario(45000, sello, i)}});
        ASSERT_FALSE(SincronizarDiarios(*conexion_, kNid, 45000, 45000)) << i;
    }
    fin = true;
    lector.join();
    EXPECT_EQ(vacias, 0);
    EXPECT_EQ(errores, 0);
    EXPECT_GT(lecturas, kRefrescos);
    EXPECT_EQ(TVentanaDiaria::CreateFromFile(kNid, 45000)->muestras.at(0).valor, kRefrescos);
}

// A day whose lock another process keeps (a stuck job) is waited for a
// bounded time; then the job stops with a message that says the store is
// busy, which day and folder, and what to do. Nothing is sent, nothing
// changes.
TEST_F(Sincronizacion, DiaTomadoPorOtroProcesoEsAlmacenOcupado) {
    prueba::Entorno plazo("VARN_PLAZO_SEGUNDOS", "1");
    const std::string viejo = Local(45000, kSello, 1);
    respuestaIndice_ = RespuestaIndice({{45000, FechaHoraConSegundos(kSello + 1.0)}});
    zips_[45000] = Zip({{NombreDat(45000), Diario(45000, kSello + 1.0, 2)}});
    // Another day of the same measure is not held up by it.
    const auto otro =
        TBloqueoArchivo::Intentar(ArchivoBloqueoDiarios(), ByteBloqueoDia(kNid, 45001));
    ASSERT_TRUE(otro);
    {
        const auto tomado =
            TBloqueoArchivo::Intentar(ArchivoBloqueoDiarios(), ByteBloqueoDia(kNid, 45000));
        ASSERT_TRUE(tomado);
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(Falla(45000, 45000),
                  Bajar(45000) + "el almacén está ocupado: otro proceso baja ese día en " +
                      Ruta(45000).parent_path().string() +
                      " desde hace más de 6 s; espere a que termine y vuelva a intentarlo");
        const auto espera = std::chrono::steady_clock::now() - inicio;
        EXPECT_GE(espera, std::chrono::seconds(6));
        EXPECT_LT(espera, std::chrono::seconds(20));
        EXPECT_TRUE(Cuerpos().empty());
        EXPECT_EQ(prueba::LeerArchivo(Ruta(45000)), viejo);
    }
    // Let go, the day comes.
    EXPECT_FALSE(SincronizarDiarios(*conexion_, kNid, 45000, 45000));
    EXPECT_EQ(Cuerpos().size(), 1u);
}

TEST(ExtraccionZip, NombresDeEntrada) {
    struct {
        const char* nombre;
        bool seguro;
    } casos[] = {{"m1d2.dat", true},  {"sub/m1d2.dat", true}, {"sub/", true},  {"", false},
                 {"../x", false},     {"a/../../x", false},   {"a/..", false}, {"/tmp/x", false},
                 {"..\\x", false},    {"C:x", false},         {"c:/x", false}, {"./x", false},
                 {"a//..//x", false}, {"..", false}};
    for (const auto& c : casos) EXPECT_EQ(NombreDeEntradaSeguro(c.nombre), c.seguro) << c.nombre;
}

}  // namespace
}  // namespace varn
