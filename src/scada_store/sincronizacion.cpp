#include "scada_store/sincronizacion.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "query/robot_http_post.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/extraccion_zip.h"
#include "scada_store/ventana_diaria.h"
#include "support/ajustes_despliegue.h"
#include "support/archivo_atomico.h"
#include "support/bloqueo_archivo.h"
#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/hilos_trabajo.h"
#include "support/plataforma.h"
#include "support/tareas_simultaneas.h"
#include "support/temporales.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

namespace fs = std::filesystem;

// "http://" + archive_host + the script path; a host that already carries
// its scheme is used as it is (a trailing '/' is cut).
std::string UrlArchivo() {
    std::string host = Ajustes().Requerido("archive_host");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.starts_with("http://") && !host.starts_with("https://")) host = "http://" + host;
    return host + "/zeros/getvhdiario.php";
}

fs::path ConExtension(const fs::path& ruta, const char* extension) {
    fs::path r = ruta;
    r.replace_extension(extension);
    return r;
}

// How long a download waits for another process's download of the same day:
// that one ends within its own deadline, plus a little to install the file.
std::chrono::milliseconds EsperaBloqueo() {
    return std::chrono::seconds(Ajustes().PlazoSegundos() + 5);
}

// "No fue posible bajar el archivo Medida: 1234 kDia: 45000 (2023-03-15)".
std::string NoFuePosibleBajar(int32_t nid_Medida, int32_t kDia) {
    return "No fue posible bajar el archivo Medida: " + std::to_string(nid_Medida) +
           " kDia: " + std::to_string(kDia) + " (" + FechaHoraAIso(kDia) + ")";
}

// True when the day must be fetched: no local copy, one that cannot be read
// (damaged, or another day's: the download keeps it as .dbk), or one more
// than a minute older than the index says. Only the header is read.
bool DiaViejo(const fs::path& dat, int32_t nid_Medida, int32_t kDia, double dtIndice) {
    std::error_code ec;
    if (!fs::exists(dat, ec)) return true;
    try {
        const auto local = TVentanaDiaria::LeerArchivo(dat, nid_Medida, kDia, true);
        return (dtIndice - local->dtUltimaActualizacion) * 24 * 60 > 1;
    } catch (const Excepcion&) {
        return true;
    }
}

// The text with every occurrence of `que` replaced by `por`.
std::string Reemplazar(std::string texto, const std::string& que, const std::string& por) {
    if (que.empty()) return texto;
    for (size_t p = texto.find(que); p != std::string::npos; p = texto.find(que, p + por.size())) {
        texto.replace(p, que.size(), por);
    }
    return texto;
}

// A server's text as part of a message: trailing CR and LF cut.
std::string SinFinDeLinea(std::string texto) {
    while (!texto.empty() && (texto.back() == '\r' || texto.back() == '\n')) texto.pop_back();
    return texto;
}

// Keeps the day's current .dat as its .dbk without ever moving the .dat: a
// hard link to it (a copy where the file system has no links) is made under
// a transient name and renamed over the .dbk. Readers of the .dat see
// nothing; the previous .dbk is replaced in one step, never removed first.
// Throws ErrorEntradaSalida naming the .dat when neither works.
//
// A run killed between this backup and the install of the new .dat leaves
// the .dbk and the .dat as two links to one file. The .dbk then already
// holds what the .dat holds, and renaming a third link of that file over it
// would succeed without doing anything (a rename between two links of one
// file is a no-op), leaving the transient behind: so nothing is done, and
// any transient a rename did not consume is removed all the same.
void Respaldar(const fs::path& dat, const fs::path& dbk) {
    std::error_code ec;
    if (!fs::exists(dat, ec)) return;
    if (fs::equivalent(dat, dbk, ec)) return;
    ec.clear();
    const fs::path transitorio = NombreTemporal(dat.parent_path());
    fs::create_hard_link(dat, transitorio, ec);
    if (ec) {
        std::error_code ec2;
        fs::remove(transitorio, ec2);
        ec.clear();
        fs::copy_file(dat, transitorio, ec);
    }
    if (!ec) fs::rename(transitorio, dbk, ec);
    std::error_code ec2;
    fs::remove(transitorio, ec2);  // gone already after a rename that took effect
    if (ec) {
        throw ErrorEntradaSalida("No fue posible respaldar el archivo: " + TextoDeRuta(dat) + " (" +
                                 CausaDeErrorSistema(ec) + ")");
    }
}

// True when the file starts like a ZIP archive (a local file header, or the
// end record of an empty archive).
bool PareceZip(const fs::path& archivo) {
    std::FILE* f = AbrirArchivoC(archivo, "rb");
    if (!f) return false;
    unsigned char b[4] = {};
    const size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    return n == 4 && b[0] == 'P' && b[1] == 'K' &&
           ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

// Where the hint to check archive_code goes in a cause, when it goes in at
// all: after the description of an answer that is not a ZIP. npos when the
// cause is of another kind.
constexpr const char* kPistaCodigo = "; revise el ajuste archive_code";

// Downloads one day and installs it; the caller holds the day's lock (or
// the file system has none). Returns false with the reason in `causa`; for
// an answer that is not a ZIP, *posPista is where the hint to check
// archive_code would go (the caller decides whether it does).
bool BajarBajoBloqueo(const std::string& codigo, int32_t nid_Medida, int32_t kDia,
                      std::string& causa, size_t* posPista = nullptr) {
    if (posPista) *posPista = std::string::npos;
    const int anio = DescomponerFechaHora(kDia).anio;
    const fs::path dat = NombreArchivoDiario(nid_Medida, kDia, true);
    const fs::path carpeta = dat.parent_path();
    const fs::path zip = ConExtension(dat, ".zip");
    const fs::path dbk = ConExtension(dat, ".dbk");
    const std::string entrada = TextoDeRuta(dat.filename());

    // The answer arrives under a name of this process and task: another
    // process or thread never reads or removes it.
    const fs::path respuesta = NombreTemporal(carpeta);
    struct Quitar {
        const fs::path& ruta;
        ~Quitar() {
            std::error_code ec;
            fs::remove(ruta, ec);
        }
    } quitar{respuesta};

    TRobotHttpPost robot(UrlArchivo());
    robot.AgregarParametro("p", codigo);
    robot.AgregarParametro("a", anio);
    robot.AgregarParametro("m", nid_Medida);
    robot.AgregarParametro("d", kDia);
    try {
        if (!robot.Ejecutar("POST", respuesta)) {
            // Nothing usable arrived: the day's files are untouched.
            causa = SinFinDeLinea(robot.ultimoError);
            return false;
        }
    } catch (const Excepcion& e) {
        causa = Reemplazar(e.what(), TextoDeRuta(respuesta), TextoDeRuta(carpeta));
        return false;
    }

    std::string motivo;
    size_t pista = std::string::npos;
    try {
        if (robot.estadoHttp == 403 && !PareceZip(respuesta)) {
            // The service's access-denied page: the code is what it refuses.
            motivo = "el servicio de archivos rechazó el código de acceso (HTTP 403)" +
                     std::string(kPistaCodigo);
        } else if (!PareceZip(respuesta)) {
            // The server's own text, shown without its control bytes.
            const std::string tipo = TextoVisible(SinFinDeLinea(robot.tipoContenido), kLargoCita);
            motivo = "la respuesta del servicio de archivos no es un archivo ZIP (HTTP " +
                     std::to_string(robot.estadoHttp) + ", " +
                     (tipo.empty() ? std::string("sin tipo de contenido") : "tipo " + tipo) + ")";
            pista = motivo.size();
        } else {
            // Only this day's entry is taken, and only once it reads as this
            // day's daily file: an archive cannot replace another day, nor
            // install a file that every later job would fail on. The previous
            // .dat is kept as .dbk just before the new one replaces it.
            const bool extraida =
                ExtraerEntradaZip(respuesta, entrada, dat, [&](const fs::path& extraido) {
                    try {
                        TVentanaDiaria::LeerArchivo(extraido, nid_Medida, kDia);
                    } catch (const Excepcion& e) {
                        throw Excepcion("la entrada " + entrada +
                                        " del archivo ZIP no es el archivo diario de ese día: " +
                                        Reemplazar(e.what(), TextoDeRuta(extraido), entrada));
                    }
                    Respaldar(dat, dbk);
                });
            if (extraida) {
                std::error_code ec;
                fs::remove(zip, ec);  // what an earlier failure left
                return true;
            }
            motivo = "el archivo ZIP no contiene la entrada " + entrada;
        }
    } catch (const std::exception& e) {
        motivo = Reemplazar(e.what(), TextoDeRuta(respuesta), TextoDeRuta(zip));
    }
    // The unusable answer stays under the day's .zip, for whoever looks.
    std::error_code ec;
    fs::rename(respuesta, zip, ec);
    const bool nombrada = motivo.find(TextoDeRuta(zip)) != std::string::npos;
    causa = motivo + (ec || nombrada ? "" : "; la respuesta quedó en " + TextoDeRuta(zip));
    if (posPista) *posPista = pista;
    return false;
}

// The measure folders a synchronisation of days kDiaDesde - 1 .. kDiaHasta
// touches: the measure's folder of every year of the interval, and those of
// the days the index listed (a row may name another measure).
std::set<fs::path> CarpetasDelTrabajo(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta,
                                      const std::set<std::pair<int32_t, int32_t>>& listados) {
    std::set<fs::path> carpetas;
    const int primero = DescomponerFechaHora(static_cast<double>(kDiaDesde) - 1).anio;
    const int ultimo = DescomponerFechaHora(kDiaHasta).anio;
    for (int anio = primero; anio <= ultimo; ++anio) {
        carpetas.insert(CarpetaDatosScada() / std::to_string(anio) / std::to_string(nid_Medida));
    }
    for (const auto& [medida, dia] : listados) {
        carpetas.insert(NombreArchivoDiario(medida, dia, false).parent_path());
    }
    return carpetas;
}

// A day's failed download inside a synchronisation, raised by its task so
// that the run stops as for any failure; the synchronisation adds the hint
// to check archive_code once it knows whether any day downloaded.
struct FalloDeDia : Excepcion {
    FalloDeDia(size_t plan_, int32_t medida_, int32_t dia_, std::string causa_, size_t posPista_)
        : Excepcion(NoFuePosibleBajar(medida_, dia_) + (causa_.empty() ? "" : ": " + causa_)),
          plan(plan_),
          medida(medida_),
          dia(dia_),
          causa(std::move(causa_)),
          posPista(posPista_) {}
    size_t plan;  // the measure of the synchronisation whose day it is
    int32_t medida, dia;
    std::string causa;
    size_t posPista;
    // The cause with the hint when asked and there is a place for it.
    std::string Causa(bool conPista) const {
        if (!conPista || posPista == std::string::npos || posPista > causa.size()) return causa;
        return causa.substr(0, posPista) + kPistaCodigo + causa.substr(posPista);
    }
};

// One day to fetch: an index row's measure and day, and the row's stamp.
struct Dia {
    int32_t medida, dia;
    double dtIndice;
};

// The work of one measure's synchronisation, decided on the caller's thread
// from its index (Planificar), then done by its transfers (BajarDiaDelPlan,
// on worker threads) and ended in the caller's thread (TerminarPlan).
struct PlanMedida {
    int32_t nid = 0;
    std::vector<Dia> bajar;                          // index order
    std::set<std::pair<int32_t, int32_t>> listados;  // every day the index lists
    // Raised when the measure ends, after its days: the index could not be
    // asked, or a row of it could not be read (the days before it are
    // fetched first, as a walk that downloads as it goes would have done).
    std::exception_ptr error;
    std::atomic<size_t> bajados{0};
    std::mutex mutexFallidos;
    std::vector<std::pair<size_t, FalloDeDia>> fallidos;  // (index in bajar, failure)

    // The hint to check archive_code, for an answer that is not a ZIP, only
    // when no day of the measure came with this code: none downloaded now
    // and none already current. Otherwise the code worked, and it is not
    // the cause. Asked once the measure's transfers ended.
    bool Pista() const { return bajados == 0 && bajar.size() == listados.size(); }
};

// Decides which days of the measure to fetch: those its index lists that
// are missing or stale in the store, each once, in index order; and sweeps
// what killed runs left in the measure's folders. Returns false when the
// index could not be asked or read to its end (plan.error says why).
bool Planificar(PlanMedida& plan, TIndiceConsultado consultado, int32_t nid_Medida,
                int32_t kDiaDesde, int32_t kDiaHasta) {
    plan.nid = nid_Medida;
    const std::unique_ptr<TResultadoQuery> indice = std::move(consultado.resultado);
    if (!indice) {
        // Without the index nothing tells whether the cache is current: a job
        // must not run on it unchecked.
        plan.error = std::make_exception_ptr(
            Excepcion("No fue posible consultar el índice de diarios de la medida " +
                      std::to_string(nid_Medida) + ": " + SinFinDeLinea(consultado.error)));
        return false;
    }
    std::vector<Dia> filas;
    try {
        while (!indice->Eof()) {
            const int32_t dia = indice->Fields[0].AsInteger(0);
            const double dtUltimaActualizacion = indice->Fields[1].AsDateTime(0);
            const int32_t medida = indice->Fields[3].AsInteger(0);
            filas.push_back({medida, dia, dtUltimaActualizacion});
            indice->Next();
        }
    } catch (...) {
        plan.error = std::current_exception();
    }
    // The local copies' headers, read on the job's threads (a header each,
    // a day at a time would wait on every file in turn).
    std::vector<char> viejo(filas.size());
    std::vector<std::exception_ptr> errores(filas.size());
    EjecutarEnHilos(filas.size(), Ajustes().hilos, [&](size_t i) {
        const Dia& f = filas[i];
        try {
            viejo[i] =
                DiaViejo(NombreArchivoDiario(f.medida, f.dia, false), f.medida, f.dia, f.dtIndice);
        } catch (...) {
            errores[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : errores) {
        if (e) std::rethrow_exception(e);
    }
    std::set<std::pair<int32_t, int32_t>> vistos;  // a repeated row is fetched once
    for (size_t i = 0; i < filas.size(); ++i) {
        plan.listados.emplace(filas[i].medida, filas[i].dia);
        if (viejo[i] && vistos.emplace(filas[i].medida, filas[i].dia).second) {
            plan.bajar.push_back(filas[i]);
        }
    }

    // What killed runs left in the folders of the job goes first: every
    // folder the job reads or writes, whether a day of it is downloaded or
    // not, at one listing per folder.
    for (const fs::path& c : CarpetasDelTrabajo(nid_Medida, kDiaDesde, kDiaHasta, plan.listados)) {
        LimpiarTemporalesHuerfanos(c);
    }
    return !plan.error;
}

// Fetches day i of the plan (number `numPlan` of the synchronisation) under
// the day's lock. A failed day either throws FalloDeDia or, with
// marcarFallidos, is noted in the plan and the run goes on.
void BajarDiaDelPlan(PlanMedida& plan, size_t numPlan, size_t i, const std::string& codigo,
                     std::chrono::milliseconds espera, bool marcarFallidos) {
    const Dia d = plan.bajar[i];
    const fs::path dat = NombreArchivoDiario(d.medida, d.dia, true);
    // One process at a time fetches a day; the others wait for it and then
    // find the day current.
    const auto bloqueo =
        TBloqueoArchivo::Tomar(ArchivoBloqueoDiarios(), ByteBloqueoDia(d.medida, d.dia), espera);
    const auto fallar = [&](std::string causa, size_t posPista) {
        FalloDeDia fallo(numPlan, d.medida, d.dia, std::move(causa), posPista);
        if (!marcarFallidos) throw fallo;
        const std::lock_guard<std::mutex> cerrojo(plan.mutexFallidos);
        plan.fallidos.emplace_back(i, std::move(fallo));
    };
    if (!bloqueo) {
        return fallar("el almacén está ocupado: otro proceso baja ese día en " +
                          TextoDeRuta(dat.parent_path()) + " desde hace más de " +
                          std::to_string(espera.count() / 1000) +
                          " s; espere a que termine y vuelva a intentarlo",
                      std::string::npos);
    }
    if (!DiaViejo(dat, d.medida, d.dia, d.dtIndice)) return;  // fetched meanwhile
    std::string causa;
    size_t posPista = std::string::npos;
    if (!BajarBajoBloqueo(codigo, d.medida, d.dia, causa, &posPista)) {
        return fallar(std::move(causa), posPista);
    }
    ++plan.bajados;
}

// Once every transfer of the plan ended without stopping the run: raises
// the plan's error, else fills `resumen` and returns true when nothing was
// downloaded and no day failed.
bool TerminarPlan(PlanMedida& plan, TResumenSincronizacion& resumen) {
    if (plan.error) std::rethrow_exception(plan.error);
    std::sort(plan.fallidos.begin(), plan.fallidos.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t bajados = plan.bajados;
    resumen.diasIndice = plan.listados.size();
    resumen.diasBajados = bajados;
    resumen.diasAlDia = plan.listados.size() - bajados - plan.fallidos.size();
    resumen.diasListados.clear();
    for (const auto& [medida, dia] : plan.listados) {
        if (medida == plan.nid) resumen.diasListados.push_back(dia);
    }
    resumen.diasFallidos.clear();
    const bool pista = plan.Pista();
    for (const auto& [_, f] : plan.fallidos)
        resumen.diasFallidos.push_back({f.dia, f.Causa(pista)});
    return bajados == 0 && plan.fallidos.empty();
}

}  // namespace

// Beside the root folder (the root holds only year folders). Days up to year
// 9999 need 22 bits: two days never share a byte.
fs::path ArchivoBloqueoDiarios() {
    fs::path raiz = CarpetaDatosScada();
    if (!raiz.has_filename()) raiz = raiz.parent_path();  // a trailing separator
    return raiz.parent_path() / (TextoDeRuta(raiz.filename()) + ".lck");
}

uint64_t ByteBloqueoDia(int32_t nid_Medida, int32_t kDia) {
    return (uint64_t{static_cast<uint32_t>(nid_Medida)} << 24) |
           (static_cast<uint32_t>(kDia) & 0xffffffu);
}

std::string SqlIndiceDiarios(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta) {
    return "SELECT dia, dt_ultima_actualizacion, dt_ultimo_dump, medida FROM tsdb_diarios "
           "WHERE medida = " +
           std::to_string(nid_Medida) + " AND dia BETWEEN " +
           std::to_string(static_cast<int64_t>(kDiaDesde) - 1) + " AND " +
           std::to_string(kDiaHasta) + " ORDER BY dia ";
}

TIndiceConsultado::TIndiceConsultado() = default;
TIndiceConsultado::~TIndiceConsultado() = default;
TIndiceConsultado::TIndiceConsultado(TIndiceConsultado&&) noexcept = default;
TIndiceConsultado& TIndiceConsultado::operator=(TIndiceConsultado&&) noexcept = default;

std::vector<TIndiceConsultado> ConsultarIndicesDiarios(const TDBrosxCon& conexion,
                                                       const std::vector<int32_t>& medidas,
                                                       int32_t kDiaDesde, int32_t kDiaHasta,
                                                       int simultaneas) {
    std::vector<TIndiceConsultado> r(medidas.size());
    EjecutarSimultaneas(medidas.size(), simultaneas,
                        [&](size_t i) {
                            TDBrosxCon copia = conexion;  // its own ultimoError
                            r[i].resultado =
                                copia.Consultar(SqlIndiceDiarios(medidas[i], kDiaDesde, kDiaHasta));
                            if (!r[i].resultado) r[i].error = copia.ultimoError;
                        },
                        {});
    return r;
}

bool SincronizarDiarios(TDBrosxCon& conexion, int32_t nid_Medida, int32_t kDiaDesde,
                        int32_t kDiaHasta, const ProgresoDescargas& progreso,
                        TResumenSincronizacion* resumen, bool marcarFallidos) {
    AsegurarCarpeta(CarpetaDatosScada());
    TIndiceConsultado indice;
    indice.resultado = conexion.Consultar(SqlIndiceDiarios(nid_Medida, kDiaDesde, kDiaHasta));
    if (!indice.resultado) indice.error = conexion.ultimoError;
    return SincronizarDiarios(conexion, std::move(indice), nid_Medida, kDiaDesde, kDiaHasta,
                              progreso, resumen, marcarFallidos);
}

// The days to fetch come with the answer; the range names the folders the
// job reads, swept of what dead runs left there.
bool SincronizarDiarios(TDBrosxCon& /*conexion*/, TIndiceConsultado consultado, int32_t nid_Medida,
                        int32_t kDiaDesde, int32_t kDiaHasta, const ProgresoDescargas& progreso,
                        TResumenSincronizacion* resumen, bool marcarFallidos) {
    std::vector<TIndiceConsultado> indices;
    indices.push_back(std::move(consultado));
    bool nada = false;
    TAvisosMedidas avisos;
    if (progreso) {
        avisos.progreso = [&](size_t, size_t hechos, size_t total) { progreso(hechos, total); };
    }
    avisos.terminar = [&](size_t, TResumenSincronizacion& r) {
        nada = r.diasBajados == 0 && r.diasFallidos.empty();
        if (resumen) *resumen = std::move(r);
    };
    SincronizarMedidas(std::move(indices), {nid_Medida}, kDiaDesde, kDiaHasta, marcarFallidos,
                       avisos);
    return nada;
}

// Every measure is planned first, in order, on this thread; then all their
// days are one list of tasks on one pool, in measure order, each measure's
// days in index order. A measure whose index cannot be asked or read ends
// the planning: the job stops at it, so later measures are not fetched.
void SincronizarMedidas(std::vector<TIndiceConsultado> indices, const std::vector<int32_t>& medidas,
                        int32_t kDiaDesde, int32_t kDiaHasta, bool marcarFallidos,
                        const TAvisosMedidas& avisos) {
    AsegurarCarpeta(CarpetaDatosScada());
    const std::string codigo = Ajustes().archive_code;
    const int simultaneas = Ajustes().descargas_simultaneas;
    const auto espera = EsperaBloqueo();

    std::vector<PlanMedida> planes(medidas.size());  // never resized: the tasks refer to them
    std::vector<size_t> tamanos(medidas.size(), 0);
    std::vector<std::pair<size_t, size_t>> tareas;  // (plan, index in its bajar)
    for (size_t m = 0; m < medidas.size(); ++m) {
        const bool completo =
            Planificar(planes[m], std::move(indices.at(m)), medidas[m], kDiaDesde, kDiaHasta);
        tamanos[m] = planes[m].bajar.size();
        for (size_t i = 0; i < tamanos[m]; ++i) tareas.emplace_back(m, i);
        if (!completo) break;
    }

    TAvisosGrupos grupos;
    grupos.empezar = avisos.empezar;
    grupos.progreso = avisos.progreso;
    grupos.comprobar = avisos.comprobar;
    grupos.terminar = [&](size_t m) {
        TResumenSincronizacion resumen;
        TerminarPlan(planes[m], resumen);
        if (avisos.terminar) avisos.terminar(m, resumen);
    };
    try {
        EjecutarGruposSimultaneos(
            tamanos, simultaneas,
            [&](size_t t) {
                const auto [m, i] = tareas[t];
                BajarDiaDelPlan(planes[m], m, i, codigo, espera, marcarFallidos);
            },
            grupos);
    } catch (const FalloDeDia& f) {
        // Every transfer has ended: whether any day of the measure came is
        // known now.
        throw Excepcion(NoFuePosibleBajar(f.medida, f.dia) + ": " +
                        f.Causa(planes[f.plan].Pista()));
    }
}

bool BajarArchivoDiario(const std::string& codigo, int32_t nid_Medida, int32_t kDia,
                        std::string* causa) {
    const fs::path dat = NombreArchivoDiario(nid_Medida, kDia, true);
    const auto bloqueo = TBloqueoArchivo::Tomar(ArchivoBloqueoDiarios(),
                                                ByteBloqueoDia(nid_Medida, kDia), EsperaBloqueo());
    if (!bloqueo) {
        if (causa) {
            *causa = "el almacén está ocupado: otro proceso baja ese día en " +
                     TextoDeRuta(dat.parent_path());
        }
        return false;
    }
    std::string motivo;
    const bool ok = BajarBajoBloqueo(codigo, nid_Medida, kDia, motivo);
    if (causa) *causa = motivo;
    return ok;
}

}  // namespace varn
