/*
 * Checks the plant file name for a given folder, number and suffix, building the expected
 * separator the same native way so the test holds on every platform.
 */
#include "series/nombres_archivo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace varn {
namespace {

TEST(NombresArchivo, NombreArchivoCentral) {
    EXPECT_EQ(NombreArchivoCentral("F", 25, "_series10min.sas"),
              std::string("F") + static_cast<char>(std::filesystem::path::preferred_separator) +
                  "c25_series10min.sas");
}

}  // namespace
}  // namespace varn
