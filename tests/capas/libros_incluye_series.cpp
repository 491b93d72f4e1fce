// Must not compile. The workbook codecs sit on support alone and do not link
// the series module (nor the store), so the workbook library does not see the
// series headers: the first include is found, the second is not. Compiled
// only by the test capas.LibrosNoVenSeries, with the include folders of the
// workbook library. The order of the two includes is the check: kept as
// written.
// clang-format off
#include "workbook/libro_opencalc.h"
#include "series/series_datos.h"
// clang-format on
