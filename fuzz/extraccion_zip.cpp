// ZIP extraction into a folder. An input that starts like a ZIP file ("PK")
// is the archive itself; any other input lists entries, separated by
// "--8<--" lines, each its name, a line end and its content, which the
// harness packs into a valid archive (so that names reach the checks
// without the fuzzer having to keep two copies of each name consistent).
//
// Each run writes the archive to <private>/caja/archivo.zip and extracts its
// entry "m1234d45000.dat" into <private>/caja/destino,
// which starts empty and is removed afterwards. Nothing may appear beside
// the archive or the target folder, and the target folder may only hold
// plain files and folders.
//
// Files are capped at 32 MiB each (RLIMIT_FSIZE; a write past it fails
// instead of killing the process) so that a hostile archive cannot fill
// the memory-backed temporary folder.
#include "scada_store/extraccion_zip.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

#include "comun_fuzz.h"
#include "support/errores.h"

using namespace varn;
namespace fs = std::filesystem;

namespace {

// The entry asked for, as the store asks for a day's file.
constexpr const char* kEntrada = "m1234d45000.dat";

const fs::path& Caja() {
    static const fs::path caja = [] {
        const fs::path c = fuzz::CarpetaPrivada() / "caja";
        fs::create_directories(c);
        return c;
    }();
    return caja;
}

void ComprobarSoloEsperados() {
    for (const auto& e : fs::directory_iterator(Caja())) {
        const auto nombre = e.path().filename();
        fuzz::Comprobar(nombre == "archivo.zip" || nombre == "destino",
                        "nothing is written beside the target folder");
    }
    for (const auto& e : fs::directory_iterator(fuzz::CarpetaPrivada())) {
        fuzz::Comprobar(e.path().filename() == "caja", "nothing is written above it");
    }
    for (const auto& e : fs::recursive_directory_iterator(Caja() / "destino")) {
        fuzz::Comprobar(!e.is_symlink() && (e.is_regular_file() || e.is_directory()),
                        "only plain files and folders are extracted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limite{};
    limite.rlim_cur = limite.rlim_max = 32ull << 20;
    setrlimit(RLIMIT_FSIZE, &limite);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const fs::path zip = Caja() / "archivo.zip";
    const fs::path destino = Caja() / "destino";
    const std::string_view entrada = fuzz::Texto(datos, n);
    if (entrada.starts_with("PK")) {
        fuzz::EscribirArchivo("caja/archivo.zip", entrada);
    } else {
        std::vector<std::pair<std::string, std::string>> entradas;
        for (const std::string_view parte : fuzz::Partes(entrada, 64)) {
            const size_t fin = std::min(parte.find('\n'), parte.size());
            entradas.emplace_back(parte.substr(0, fin),
                                  parte.substr(std::min(fin + 1, parte.size())));
        }
        try {
            fuzz::EscribirZip("caja/archivo.zip", entradas);
        } catch (const Excepcion&) {
            return 0;  // a name or a repeated name libzip does not take
        }
    }
    fs::create_directory(destino);
    try {
        ExtraerEntradaZip(zip, kEntrada, destino / kEntrada, nullptr);
    } catch (const Excepcion&) {
    }
    ComprobarSoloEsperados();
    for (const auto& e : fs::directory_iterator(destino)) {
        fuzz::Comprobar(e.path().filename() == kEntrada, "only the wanted entry is extracted");
    }
    fs::remove_all(destino);
    return 0;
}
