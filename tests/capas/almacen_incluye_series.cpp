// Must not compile. The store sits below the series module and does not link
// it, so the store's library does not see the series headers: the first
// include is found, the second is not. Compiled only by the test
// capas.AlmacenNoVeSeries, with the include folders of the store's library.
#include "scada_store/sincronizacion.h"
#include "series/series_datos.h"
