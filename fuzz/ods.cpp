// The .ods reader. An input that starts like a ZIP file ("PK") is the whole
// workbook; any other input is content.xml, packed by the harness into a
// valid .ods container.
#include <cstdint>

#include "comun_fuzz.h"
#include "libro_fuzz.h"

using namespace varn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const std::string_view entrada = fuzz::Texto(datos, n);
    if (entrada.starts_with("PK")) {
        fuzz::LeerLibro(fuzz::EscribirArchivo("libro.ods", entrada));
    } else {
        fuzz::LeerLibro(fuzz::EscribirZip(
            "libro.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                          {"content.xml", std::string(entrada)}}));
    }
    return 0;
}
