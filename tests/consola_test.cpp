// Console conventions shared by the three programs: --version answers with
// the program's name and the one version of the build (the one the window's
// title shows), without a display and without touching any service.
#include <gtest/gtest.h>

#include "comun/proceso.h"
#include "support/version.h"

namespace varn {
namespace {

TEST(Consola, VersionDeLosTresProgramas) {
    for (const char* programa : {"varn_batch", "varn_data", "varn_sim"}) {
        SCOPED_TRACE(programa);
        // No display, no settings: the answer needs neither.
        const auto r = prueba::Ejecutar(programa, {"--version"},
                                        {{"DISPLAY", "\x01"},
                                         {"WAYLAND_DISPLAY", "\x01"},
                                         {"QT_QPA_PLATFORM", "\x01"},
                                         {"VARN_CONFIG", "/nonexistent/varn.ini"}},
                                        {}, 30);
        EXPECT_EQ(r.estado, 0) << r.error;
        EXPECT_EQ(r.salida, std::string(programa) + " " + kVersionVarn + "\n");
        EXPECT_EQ(r.error, "");
    }
    EXPECT_STREQ(kVersionVarn, "2.2.1.21");
}

}  // namespace
}  // namespace varn
