// Query service replies: a reply body through the reply parser and into a
// dataset, which is then read the way callers read results (cursor, fields
// and their conversions, cells by name). Also checks that percent-decoding
// undoes percent-encoding for any bytes.
#include <cstdint>
#include <string>
#include <utility>

#include "comun_fuzz.h"
#include "query/codificacion_url.h"
#include "query/urosx.h"

namespace {

using namespace varn;

void Leer(TResultadoQuery& r) {
    for (r.First(); !r.Eof(); r.Next()) {
        r.RegistroActual()->ToString();
        for (int32_t i = 0; i < r.nCampos; ++i) {
            const TField& f = r.Fields[i];
            try {
                f.AsInteger(-1);
            } catch (const ErrorConversion&) {
            }
            try {
                f.AsDateTime(0);
            } catch (const ErrorConversion&) {
            }
            r.GetValor(r.iRegistro, r.campos[static_cast<size_t>(i)].nombre, "-");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const std::string_view cuerpo = fuzz::Texto(datos, n);
    fuzz::Comprobar(UrlDecode(UrlEncode(cuerpo)) == cuerpo, "UrlDecode(UrlEncode(x)) == x");
    try {
        auto lineas = LineasDeRespuesta(std::string(cuerpo), "query");
        if (!lineas) return 0;
        TResultadoQuery r;
        r.Llenar(std::move(*lineas));
        fuzz::Comprobar(r.nRegistros >= 0 && r.nCampos >= 0 &&
                            r.campos.size() == static_cast<size_t>(r.nCampos) &&
                            r.registros.Count() == r.nRegistros,
                        "a filled dataset has the shape its counts give");
        Leer(r);
    } catch (const Excepcion&) {
    }
    return 0;
}
