/*
 * Holds the single definition of each thread's kept large blocks.
 */
#include "scada_store/asignador_muestras.h"

namespace varn::detalle {

thread_local BloquesGuardados tBloques;

}  // namespace varn::detalle
