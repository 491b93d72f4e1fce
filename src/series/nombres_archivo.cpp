/*
 * Builds a plant's output file name by joining the folder, the native separator, "c", the plant
 * number and the suffix.
 */
#include "series/nombres_archivo.h"

#include <filesystem>

namespace varn {

std::string NombreArchivoCentral(const std::string& carpeta, int32_t idCentral,
                                 const std::string& sufijo) {
    std::string r = carpeta;
    r += static_cast<char>(std::filesystem::path::preferred_separator);
    r += 'c';
    r += std::to_string(idCentral);
    r += sufijo;
    return r;
}

}  // namespace varn
