// The .xls reader. An input that starts with the compound file signature is
// the whole workbook; any other input is the "Workbook" stream of BIFF8
// records, packed by the harness into a valid compound file.
#include <cstdint>

#include "comun_fuzz.h"
#include "libro_fuzz.h"
#include "workbook/xls_cfb.h"

using namespace varn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const std::string_view entrada = fuzz::Texto(datos, n);
    constexpr std::string_view kFirma = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    const std::string archivo =
        entrada.starts_with(kFirma) ? std::string(entrada) : ContenedorCfb("Workbook", entrada);
    fuzz::LeerLibro(fuzz::EscribirArchivo("libro.xls", archivo));
    return 0;
}
