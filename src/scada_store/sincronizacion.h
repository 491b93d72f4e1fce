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
// version, left by the last refresh), .zip (only during a download, or after
// one whose unpacking failed). Each day is downloaded at most once per call
// and its files are touched by one transfer only; nothing else is locked.
//
// Threads: the index query, the freshness checks and the progress callback
// run on the caller's thread; the downloads (BajarArchivoDiario, one call per
// day) run on a few worker threads (none when descargas_simultaneas is 1),
// several at once for different days. A download touches only its day's
// files, the year and measure folders (whose creation by two transfers at
// once is harmless), the deployment settings (loaded before, then read-only)
// and libcurl (initialised once per process, by the index query at the
// latest). It prints nothing and never uses the process-wide number and date
// conventions. The call returns or throws only after every transfer ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace varn {

class TDBrosxCon;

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

// What one synchronisation found: the days the index lists, and of those the
// days downloaded and the days already current in the store.
struct TResumenSincronizacion {
    size_t diasIndice = 0;
    size_t diasBajados = 0;
    size_t diasAlDia = 0;
};

// Brings the days kDiaDesde - 1 .. kDiaHasta of the measure up to date with
// the index. Returns true when nothing had to be downloaded, false when at
// least one day was. Throws, after every transfer in flight has ended:
//  - ErrorEntradaSalida when the store root cannot be created;
//  - Excepcion "No fue posible consultar el índice de diarios de la medida N: "
//    + the connection's ultimoError when the index query gives no result;
//  - Excepcion "No fue posible bajar el archivo Medida: N kDia: K" for the
//    first day, in index order, whose download fails (or the error that
//    BajarArchivoDiario threw for it), followed by " (" + the network cause
//    + ")" when the transfer itself failed. Every earlier day has been
//    attempted and the days downloaded stay in the store; no day is started
//    once a failure is known, but days already in flight complete;
//  - the errors of the index fields' conversions, after the earlier days
//    were downloaded.
// A local daily file that cannot be read (damaged, or another day's) counts
// as stale: it is downloaded again. When `resumen` is given it is filled once
// every day is current.
//
//   SincronizarDiarios(*conexion, 1234, 45000, 45030,
//                      [](size_t hechos, size_t total) { Barra(hechos, total); });
bool SincronizarDiarios(TDBrosxCon& conexion, int32_t nid_Medida, int32_t kDiaDesde,
                        int32_t kDiaHasta, const ProgresoDescargas& progreso = {},
                        TResumenSincronizacion* resumen = nullptr);

// Downloads one day: posts p = codigo, a = year, m = nid_Medida, d = kDia to
// <archive_host>/zeros/getvhdiario.php (plain HTTP unless the setting
// carries its scheme) into the day's .zip, moves an existing .dat to .dbk,
// and extracts the archive's entry of that day's file name (other entries are
// skipped) as the new .dat once it reads as the daily file of that measure
// and day. Returns true when the .dat exists afterwards (the .zip is then
// gone). On a download or archive that cannot be used it returns false: an
// empty or foreign answer, a damaged or unsafe archive, an entry over
// kMaxBytesExtraidosZip, or an entry that is not a valid daily file of the
// day, restores the previous .dat from .dbk and leaves the .zip on disk; an
// archive without the day's entry leaves the previous version only as .dbk.
// A transfer that did not complete (unreachable service, a reply cut short,
// the deadline passed, an oversized reply) leaves no .zip and the .dat
// untouched, and puts its reason in *causa when given.
// Throws when archive_host is not set, or ErrorEntradaSalida when the
// folders or the .zip cannot be made.
bool BajarArchivoDiario(const std::string& codigo, int32_t nid_Medida, int32_t kDia,
                        std::string* causa = nullptr);

}  // namespace varn
