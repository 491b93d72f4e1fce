// Must not compile. The simulator links the daily file writer, not the
// store, so it sees the writer's headers and the daily file's layout but no
// other header of the store's folder: the first include is found, the
// second is not. Compiled only by the test capas.SimuladorNoVeAlmacen, with
// the include folders of varn_sim.
#include "scada_store/escritor_diario.h"
#include "scada_store/sincronizacion.h"
