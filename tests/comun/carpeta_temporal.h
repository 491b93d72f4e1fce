// A fresh temporary folder for one test, removed with everything in it when
// the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varn::prueba {

class CarpetaTemporal {
  public:
    // Creates <tmp>/varn_<etiqueta>_<random>.
    explicit CarpetaTemporal(const std::string& etiqueta = "prueba");
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

    const std::filesystem::path& ruta() const { return ruta_; }
    std::filesystem::path operator/(const std::string& nombre) const { return ruta_ / nombre; }

  private:
    std::filesystem::path ruta_;
};

// Whole file as bytes ("" when it cannot be read) and a writer of whole files.
std::string LeerArchivo(const std::filesystem::path& ruta);
void EscribirArchivo(const std::filesystem::path& ruta, const std::string& contenido);

// Names of the entries of a folder, sorted (empty when it cannot be read):
// shows that a failed write left no temporary file behind.
std::vector<std::string> NombresEn(const std::filesystem::path& carpeta);

}  // namespace varn::prueba
