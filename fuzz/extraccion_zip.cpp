// ZIP extraction into a folder. Each run writes the archive to
// <private>/caja/archivo.zip and extracts it into <private>/caja/destino,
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
    fuzz::EscribirArchivo("caja/archivo.zip", fuzz::Texto(datos, n));
    fs::create_directory(destino);
    try {
        ExtraerZip(zip, destino);
    } catch (const Excepcion&) {
    }
    ComprobarSoloEsperados();
    fs::remove_all(destino);
    return 0;
}
