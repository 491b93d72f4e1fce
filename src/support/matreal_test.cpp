/*
 * Checks that a new TVectR is zero-filled and indexed from 1 with an unused slot 0, and that it
 * accepts zero length and rejects negative lengths.
 */
#include "support/matreal.h"

#include <gtest/gtest.h>

#include "support/errores.h"

namespace varn {
namespace {

TEST(VectR, CreaCerosIndexadosDesdeUno) {
    TVectR v(3);
    EXPECT_EQ(v.n(), 3);
    ASSERT_EQ(v.pv().size(), 4u);  // element 0 kept unused
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(v[i], 0.0);
    v[3] = 2.5;
    EXPECT_EQ(v.datos()[3], 2.5);

    TVectR vacio(0);
    EXPECT_EQ(vacio.n(), 0);
    EXPECT_EQ(vacio.pv().size(), 1u);

    EXPECT_THROW(TVectR(-1), Excepcion);
}

}  // namespace
}  // namespace varn
