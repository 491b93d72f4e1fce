// The .xlsx reader. An input that starts like a ZIP file ("PK") is the whole
// workbook; any other input holds the parts, separated by "--8<--" lines:
// the worksheet, then optionally the shared strings, the styles, the
// workbook part and its relationships (a plain one-sheet workbook when
// these two are not given), packed by the harness into a ZIP container.
#include <cstdint>

#include "comun_fuzz.h"
#include "libro_fuzz.h"

using namespace varn;

namespace {

constexpr const char* kLibro =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"x\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
constexpr const char* kRelaciones =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const std::string_view entrada = fuzz::Texto(datos, n);
    if (entrada.starts_with("PK")) {
        fuzz::LeerLibro(fuzz::EscribirArchivo("libro.xlsx", entrada));
        return 0;
    }
    const auto p = fuzz::Partes(entrada, 5);
    std::vector<std::pair<std::string, std::string>> entradas = {
        {"xl/worksheets/sheet1.xml", std::string(p[0])},
        {"xl/workbook.xml", std::string(p.size() > 3 ? p[3] : kLibro)},
        {"xl/_rels/workbook.xml.rels", std::string(p.size() > 4 ? p[4] : kRelaciones)}};
    if (p.size() > 1) entradas.emplace_back("xl/sharedStrings.xml", p[1]);
    if (p.size() > 2) entradas.emplace_back("xl/styles.xml", p[2]);
    fuzz::LeerLibro(fuzz::EscribirZip("libro.xlsx", entradas));
    return 0;
}
