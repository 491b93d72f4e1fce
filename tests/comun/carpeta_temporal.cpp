/*
 * Implements the temporary folder and the whole-file helpers that tests use to prepare inputs and
 * inspect what programs wrote. Each folder gets a random name under the system temporary folder
 * and is removed recursively when its object ends. LeerArchivo and NombresEn return empty results
 * instead of throwing when a path cannot be read.
 */
#include "comun/carpeta_temporal.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace varn::prueba {

CarpetaTemporal::CarpetaTemporal(const std::string& etiqueta) {
    std::random_device rd;
    for (int intento = 0; intento < 100; ++intento) {
        const auto candidata = std::filesystem::temp_directory_path() /
                               ("varn_" + etiqueta + "_" + std::to_string(rd()));
        // create_directory returns false when the name already exists, so a collision draws a new
        // number. After 100 tries the constructor throws.
        if (std::filesystem::create_directory(candidata)) {
            ruta_ = candidata;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be created");
}

CarpetaTemporal::~CarpetaTemporal() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(ruta_, ec);
}

std::string LeerArchivo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void EscribirArchivo(const std::filesystem::path& ruta, const std::string& contenido) {
    // Creates any missing parent folders first, so tests can write nested paths in one call.
    if (ruta.has_parent_path()) std::filesystem::create_directories(ruta.parent_path());
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
}

std::vector<std::string> NombresEn(const std::filesystem::path& carpeta) {
    std::vector<std::string> r;
    std::error_code ec;
    for (std::filesystem::directory_iterator i(carpeta, ec), fin; !ec && i != fin;
         i.increment(ec)) {
        r.push_back(i->path().filename().string());
    }
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace varn::prueba
