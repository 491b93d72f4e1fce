/*
 * Turns a file name into a workbook format and routes reading and writing to that format's module,
 * one switch each.
 */
#include "workbook/formato_libro.h"

#include "support/errores.h"
#include "support/plataforma.h"
#include "workbook/ods_formato.h"
#include "workbook/xls_formato.h"
#include "workbook/xlsx_formato.h"

namespace varn {

TFormatoLibro FromatOfExt(const std::string& extension) {
    if (extension == ".ods") return TFormatoLibro::Ods;
    if (extension == ".xlsx") return TFormatoLibro::Xlsx;
    if (extension == ".xls") return TFormatoLibro::Xls;
    throw Excepcion("TLibroOpenCalc.FromatOfExt; No se reconoce la extensión: " + extension);
}

TFormatoLibro FormatoDeArchivo(const std::string& archivo) {
    // extension() keeps the dot, so "/tmp/serie.ods" gives ".ods". A name without an extension
    // gives "", which FromatOfExt rejects with Excepcion.
    return FromatOfExt(TextoDeRuta(RutaDeTexto(archivo).extension()));
}

namespace detalle {

// The sheet is returned by value from the format reader chosen by formato; any exception from the
// reader passes through.
THojaLibro LeerPrimeraHoja(TFormatoLibro formato, const std::string& archivo) {
    THojaLibro hoja;
    switch (formato) {
        case TFormatoLibro::Ods:
            hoja = LeerOds(archivo);
            break;
        case TFormatoLibro::Xlsx:
            hoja = LeerXlsx(archivo);
            break;
        case TFormatoLibro::Xls:
            hoja = LeerXls(archivo);
            break;
    }
    return hoja;
}

void EscribirHojas(TFormatoLibro formato, const std::vector<THojaLibro>& hojas,
                   TArchivoAtomico& salida) {
    switch (formato) {
        case TFormatoLibro::Ods:
            EscribirOds(hojas, salida);
            return;
        case TFormatoLibro::Xlsx:
            EscribirXlsx(hojas, salida);
            return;
        case TFormatoLibro::Xls:
            EscribirXls(hojas, salida);
            return;
    }
}

}  // namespace detalle
}  // namespace varn
