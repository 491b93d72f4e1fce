// The daily window: the samples of one measure for one day, read from the
// day's file in the local store (layout in formato_diario.h), the path of
// that file, and the forward sample search that the cursor is built on.
//
// A window is built by one of its three constructors and then only read.
// It owns its sample vector; the vector is allocated once, when the window
// is made. Windows are independent values: nothing is shared between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>

#include "scada_store/formato_diario.h"

namespace varn {

class TVentanaDiaria {
  public:
    int32_t nid_Medida = 0;
    int32_t kDia = 0;                     // the header's day when read from a file
    double dtUltimaActualizacion = -1.0;  // -1.0 for a window made empty
    double dtAuxiliar = -1.0;             // kept, never consulted
    TDAOfRecMedida muestras;              // increasing dt; empty when the day has no data

    // A window in memory over the given samples (moved in, not copied).
    static std::unique_ptr<TVentanaDiaria> Create(int32_t nid_Medida, int32_t kDia,
                                                  TDAOfRecMedida muestras,
                                                  double dtUltimaActualizacion, double dtAuxiliar);

    // Reads one daily file from a stream positioned at its start. nid_Medida
    // and kDia come from the file's header. nombre names the source in error
    // messages. Throws:
    //  - Excepcion "TVentanaDiara.CreateFromStream menos_version>= 0" when the
    //    first integer is not negative;
    //  - ErrorEntradaSalida "Archivo diario dañado: <nombre>: <reason>" when
    //    the stream ends inside the header or before the announced samples,
    //    when it can tell its length and that length is not exactly the
    //    header plus the announced samples (checked before anything is
    //    allocated for them), or when a stamp or a sample time is not a
    //    finite number.
    static std::unique_ptr<TVentanaDiaria> CreateFromStream(std::istream& flujo,
                                                            const std::string& nombre = "flujo");

    // The window of a day of the local store: the path is
    // NombreArchivoDiario(nid_Medida, kDia, true), so the year and measure
    // folders are created when missing. An absent file gives an empty window
    // of that measure and day with both stamps -1.0. A present file is read
    // with LeerArchivo (its errors, naming the file).
    // With comprobarTiempos false the sample times are not examined here: the
    // reader checks each time as its walk reaches it (TCursorScada,
    // AnalizarHuecos) and calls ErrorTiempoNoFinito on the first bad one.
    static std::unique_ptr<TVentanaDiaria> CreateFromFile(int32_t nid_Medida, int32_t kDia,
                                                          bool comprobarTiempos = true);

    // Reads the daily file of (nid_Medida, kDia) at an explicit path (the
    // work of CreateFromFile once the path is known; also the check of a
    // freshly extracted file before it is installed). The file must exist.
    // Besides the errors of CreateFromStream, a header that names another
    // measure or day is damage (the file would stand for a day it is not),
    // and ErrorEntradaSalida "No fue posible abrir el archivo diario: <path>"
    // when it cannot be opened. Every header check comes before the samples
    // are read. With soloCabecera the window keeps no samples: the header
    // is read and checked against the file's size only (sample times are
    // not examined); the synchronisation uses it to compare update stamps
    // without reading days.
    static std::unique_ptr<TVentanaDiaria> LeerArchivo(const std::filesystem::path& ruta,
                                                       int32_t nid_Medida, int32_t kDia,
                                                       bool soloCabecera = false,
                                                       bool comprobarTiempos = true);
};

// The error of a window read without checking its sample times, once a walk
// has met a time that is not a finite number at or after sample `desde`:
// ErrorEntradaSalida "Archivo diario dañado: <file>: la fecha de la muestra
// <k> no es un número finito", k the first such sample from `desde` on (the
// same message as a full check of the file gives when nothing before is bad).
[[noreturn]] void ErrorTiempoNoFinito(const TVentanaDiaria& v, std::size_t desde);

// Path of a daily file: CarpetaDatosScada() / <year of kDia> / <nid_Medida> /
// "m<nid_Medida>d<kDia>.dat". With crearCarpetas, the year folder and then
// the measure folder are created when missing, one level each; a failure
// throws ErrorEntradaSalida "Error al intentar crear la carpeta: " + path.
//   NombreArchivoDiario(1234, 45000, false)  // .../datos_scada/2023/1234/m1234d45000.dat
std::filesystem::path NombreArchivoDiario(int32_t nid_Medida, int32_t kDia, bool crearCarpetas);

// Forward tolerance of BuscarIndice: 0.1 ms in days.
inline constexpr double kToleranciaBusqueda = 1.1574073921494232e-9;

// Finds the sample at or before t, starting from index i (left there by the
// previous call) and moving i to it. REQUIRES: !muestras.empty().
// Returns 1 when t is at or after the last sample (i = last); 0 when sample i
// is at or before t and the next one lies later; -1 when t is before every
// sample (i = 0). Walking forward, a sample stamped up to 0.1 ms after t
// counts as being at t; walking backward compares exactly.
int BuscarIndice(int32_t& i, const TDAOfRecMedida& muestras, double t);

}  // namespace varn
