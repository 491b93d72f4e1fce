// The names of a plant's output files: the plant's number between a folder
// and a suffix that says which file it is. Pure function, safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace varn {

// carpeta + native separator + "c" + idCentral + sufijo.
//   NombreArchivoCentral("/datos", 25, "_series10min.sas") == "/datos/c25_series10min.sas"
std::string NombreArchivoCentral(const std::string& carpeta, int32_t idCentral,
                                 const std::string& sufijo);

}  // namespace varn
