// Synchronisation of the local daily store with the archive service.
//
// The index table tsdb_diarios on the query service tells which days exist
// for a measure and when each was last updated; SincronizarDiarios asks it
// for a day range, decides on the caller's thread which days are missing
// locally or more than one minute older than the index says, and then
// downloads those days, one form post per day, keeping at most
// Ajustes().descargas_simultaneas transfers in flight (1: one after another).
// BajarArchivoDiario fetches one day as a ZIP from the archive service
// (deployment setting archive_host) and unpacks it into the day's measure
// folder, keeping the previous .dat as .dbk.
//
// Files of one day, in its measure folder: .dat (current), .dbk (previous
// version, left by the last refresh), .zip (an answer that could not be
// used, left for whoever wants to look at it; removed by the next successful
// download of the day). While a day is being fetched its transients (the
// answer as it arrives, the entry being extracted, the backup being made)
// have short names of their own per process and task ("~varn.*.tmp",
// temporales.h), so no other process or thread ever reads or removes them.
//
// Several processes on one store (the desktop program and a scheduled
// varn_batch, or two jobs). What a reader may assume while another process
// writes:
//  - a day's .dat is always either the previous whole file or the new whole
//    file, never absent, never partial: the new file is written and checked
//    under a transient name and renamed over the .dat in one step; the
//    previous one is kept as .dbk by a hard link (a copy where the file
//    system has no links) made and renamed over the .dbk before that rename,
//    never by moving the .dat away;
//  - a .dat that exists was checked as that day's daily file before it was
//    installed; a failed download (transfer, answer or extraction) leaves
//    the day's .dat and .dbk exactly as they were;
//  - the .dbk is replaced in one step as well, and only by a refresh that
//    installs a new .dat: a failed refresh never loses the previous version;
//  - readers take no lock: reading a day never waits for a writer.
//
// The lock. Two processes that need the same day never both fetch it. The
// store has one lock file beside its root folder (ArchivoBloqueoDiarios(),
// "datos_scada.lck", empty, never removed); each day of each measure is one
// byte of it (ByteBloqueoDia()), locked through the OS (TBloqueoArchivo:
// open file description locks on POSIX, LockFileEx on Windows). A download
// takes its day's byte, checks the local file again (another process may have
// fetched it meanwhile: then the day counts as current and nothing is sent),
// downloads and installs, and lets go. A second process that needs the day
// waits for it at most plazo_segundos + 5 s (the holder's transfer ends
// within plazo_segundos), then uses the fresh file, or fails with a message
// that the store is busy, naming the day and the folder. Days of other
// measures, and other days of the same measure, never wait for each other.
// The OS drops the lock of a process that dies; nothing is left to clean.
// The same code runs in both programs, so they exclude each other too, and
// so do two synchronisations of one process (each task holds its own lock).
//
// Dead runs. A process killed while fetching leaves at most its transients;
// the next synchronisation that writes into a measure folder removes from it
// the transients of runs that are no longer alive (temporales.h says how a
// live run is told apart).
//
// Threads: the index query, the freshness checks and the progress callback
// run on the caller's thread; the downloads (BajarArchivoDiario, one call per
// day) run on a few worker threads (none when descargas_simultaneas is 1),
// several at once for different days, of one measure or, with
// SincronizarMedidas, of several. A download touches only its day's
// files, the year and measure folders (whose creation by two transfers at
// once is harmless), the deployment settings (loaded before, then read-only)
// and libcurl (initialised once per process, by the index query at the
// latest). It prints nothing and never uses the process-wide number and date
// conventions. The call returns or throws only after every transfer ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varn {

class TDBrosxCon;
class TResultadoQuery;

// The index query for a measure and a day range (the day before kDiaDesde is
// included; the text ends with a space).
std::string SqlIndiceDiarios(int32_t nid_Medida, int32_t kDiaDesde, int32_t kDiaHasta);

// Progress of the downloads of one synchronisation: (days downloaded, days
// to download). Called on the caller's thread with (0, total) before the
// first download and then once per downloaded day, counting up by one; not
// called when there is nothing to download, nor after a day has failed.
// Throwing from it stops the synchronisation: no further day is started, the
// transfers in flight end, and the exception reaches the caller.
using ProgresoDescargas = std::function<void(size_t hechos, size_t total)>;

// A day that could not be brought up to date, and why (the text after
// "No fue posible bajar el archivo ...: ").
struct TDiaFallido {
    int32_t dia = 0;
    std::string causa;
    bool operator==(const TDiaFallido&) const = default;
};

// What one synchronisation found: the days the index lists, and of those the
// days downloaded and the days already current in the store.
struct TResumenSincronizacion {
    size_t diasIndice = 0;
    size_t diasBajados = 0;
    size_t diasAlDia = 0;
    // The measure's days that the index lists, in increasing order.
    std::vector<int32_t> diasListados;
    // With marcarFallidos: the days whose download failed, in index order
    // (they count neither as downloaded nor as current).
    std::vector<TDiaFallido> diasFallidos;
};

// The store's lock file and the byte of it that stands for a day of a
// measure (the measure's 32 bits, then the day's low 24 bits).
std::filesystem::path ArchivoBloqueoDiarios();
uint64_t ByteBloqueoDia(int32_t nid_Medida, int32_t kDia);

// Brings the days kDiaDesde - 1 .. kDiaHasta of the measure up to date with
// the index. Returns true when nothing had to be downloaded, false when at
// least one day was (a day that another process fetched while this one
// waited for it counts as current, not as downloaded). Throws, after every
// transfer in flight has ended:
//  - ErrorEntradaSalida when the store root cannot be created;
//  - Excepcion "No fue posible consultar el índice de diarios de la medida N: "
//    + the connection's ultimoError when the index query gives no result;
//  - Excepcion "No fue posible bajar el archivo Medida: N kDia: K (yyyy-mm-dd)"
//    + ": " + the cause, for the first day, in index order, whose download
//    fails. The cause is the network's (the transfer did not complete), or
//    what was wrong with the answer: the service refused the access code
//    (its access-denied page, HTTP 403: check archive_code), not a ZIP
//    (with the HTTP status and content type; the hint to check archive_code
//    only when no day of the measure came with it: none downloaded by this
//    synchronisation and none already current; otherwise the same code
//    worked), a damaged ZIP, no
//    entry of that day, an entry that is not that day's daily file, a full
//    disk; or that the store is busy (another process held the day longer
//    than the wait). Every earlier day has been attempted and the days
//    downloaded stay in the store; no day is started once a failure is
//    known, but days already in flight complete;
//  - the errors of the index fields' conversions, after the earlier days
//    were downloaded.
// A local daily file that cannot be read (damaged, or another day's) counts
// as stale: it is downloaded again. When `resumen` is given it is filled once
// every day is current.
//
// With marcarFallidos a day whose download fails (the causes above, a busy
// store included) does not stop the synchronisation: every day is
// attempted, the failures are listed in resumen->diasFallidos with their
// causes (the same texts, hint included) and the call returns normally; the
// failed days' files stay as they were. Other errors still throw.
//
//   SincronizarDiarios(*conexion, 1234, 45000, 45030,
//                      [](size_t hechos, size_t total) { Barra(hechos, total); });
bool SincronizarDiarios(TDBrosxCon& conexion, int32_t nid_Medida, int32_t kDiaDesde,
                        int32_t kDiaHasta, const ProgresoDescargas& progreso = {},
                        TResumenSincronizacion* resumen = nullptr, bool marcarFallidos = false);

// The answer to one measure's index query, asked ahead of its
// synchronisation (ConsultarIndicesDiarios).
struct TIndiceConsultado {
    TIndiceConsultado();
    ~TIndiceConsultado();
    TIndiceConsultado(TIndiceConsultado&&) noexcept;
    TIndiceConsultado& operator=(TIndiceConsultado&&) noexcept;
    std::unique_ptr<TResultadoQuery> resultado;  // null when the query failed
    std::string error;                           // then the connection's ultimoError
};

// Sends the index queries (SqlIndiceDiarios) of several measures over the
// same day range at once, at most `simultaneas` in flight, each on a copy of
// the connection, and returns the answers in the measures' order. A query
// that fails does not stop the others: its error is kept in its answer, for
// SincronizarDiarios or SincronizarMedidas to raise when that measure's turn
// comes. A job asks
// every index before its first download, so that a warm store costs one
// round trip instead of one per measure.
std::vector<TIndiceConsultado> ConsultarIndicesDiarios(const TDBrosxCon& conexion,
                                                       const std::vector<int32_t>& medidas,
                                                       int32_t kDiaDesde, int32_t kDiaHasta,
                                                       int simultaneas);

// SincronizarDiarios with the measure's index already asked (the answer of
// ConsultarIndicesDiarios for the same measure and days): the same work, the
// same errors, the same files, without its own query.
bool SincronizarDiarios(TDBrosxCon& conexion, TIndiceConsultado indice, int32_t nid_Medida,
                        int32_t kDiaDesde, int32_t kDiaHasta,
                        const ProgresoDescargas& progreso = {},
                        TResumenSincronizacion* resumen = nullptr, bool marcarFallidos = false);

// What SincronizarMedidas tells its caller, on the caller's thread, measure
// after measure as if they were synchronised one after another (measure i
// is the i-th of `medidas`). Each member may be empty; each may throw, which
// stops the synchronisation as a throwing ProgresoDescargas does.
struct TAvisosMedidas {
    // Measure i's turn: every measure before it is current. Its days may
    // already be downloading.
    std::function<void(size_t i)> empezar;
    // Measure i's downloads, as ProgresoDescargas reports one
    // synchronisation's: (0, total), then once per day, counting up by one.
    std::function<void(size_t i, size_t hechos, size_t total)> progreso;
    // Measure i is current: what its synchronisation found (movable).
    std::function<void(size_t i, TResumenSincronizacion& resumen)> terminar;
    // A day of any measure has ended: the place for a cancellation check,
    // which must not wait for the measure being reported.
    std::function<void()> comprobar;
};

// Brings several measures up to date over one day range, their indices
// already asked (ConsultarIndicesDiarios, in the same order), with all their
// downloads on one pool of Ajustes().descargas_simultaneas transfers: a
// measure's days start while an earlier measure's still download, never
// more than that many in flight in total. Each measure is decided and swept
// as SincronizarDiarios does, every one before the first download. What the
// caller sees, and what is raised, is what synchronising the measures one
// after another with SincronizarDiarios would give: the reports of
// TAvisosMedidas in measure order, and the error of the first measure, in
// measure order, that fails (its index, a day, a field of its index), raised
// once every transfer has ended. A measure's days in flight when an earlier
// one fails complete and stay in the store; no day is started once a failure
// is known, and no measure after one whose index could not be asked or read
// is fetched at all. With marcarFallidos failed days are listed in each
// measure's summary, as in SincronizarDiarios.
//
//   SincronizarMedidas(ConsultarIndicesDiarios(con, medidas, d, h, 4), medidas, d, h,
//                      false, avisos);
void SincronizarMedidas(std::vector<TIndiceConsultado> indices, const std::vector<int32_t>& medidas,
                        int32_t kDiaDesde, int32_t kDiaHasta, bool marcarFallidos,
                        const TAvisosMedidas& avisos);

// Downloads one day, holding the day's lock (waiting for it as
// SincronizarDiarios does): posts p = codigo, a = year, m = nid_Medida,
// d = kDia to <archive_host>/zeros/getvhdiario.php (plain HTTP unless the
// setting carries its scheme) into a transient file of its own, extracts the
// archive's entry of that day's file name (other entries are skipped), and
// once it reads as the daily file of that measure and day keeps the current
// .dat as .dbk and renames the new file over the .dat. Returns true when the
// new .dat is in place (an old .zip of the day is then removed). Otherwise
// returns false with the reason in *causa when given, and the day's .dat and
// .dbk as they were: an answer that was received but cannot be used (empty
// or not a ZIP, damaged or unsafe, an entry over kMaxBytesExtraidosZip, no
// entry of the day, an entry that is not the day's daily file, a disk that
// is full) is left as the day's .zip; a transfer that did not complete
// (unreachable service, a reply cut short, the deadline passed, an oversized
// reply) leaves no .zip; a day whose lock stayed taken gives "el almacén
// está ocupado...". Throws when archive_host is not set, or
// ErrorEntradaSalida when the folders cannot be made.
bool BajarArchivoDiario(const std::string& codigo, int32_t nid_Medida, int32_t kDia,
                        std::string* causa = nullptr);

}  // namespace varn
