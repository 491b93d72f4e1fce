// Writes the seed corpora of the fuzz targets into <folder>/<target>/:
// small valid inputs made by hand or by the project's own writers (daily
// files, series workbooks in the three formats, ZIP archives), plus the
// inner parts that the workbook targets pack themselves.
//   varn_fuzz_semillas fuzz/corpus
// The seeds named *_lo come from an outside writer: serie.ods converted by
// LibreOffice (soffice --headless --convert-to ods|xlsx|xls), kept whole for
// .xlsx and .xls and as its content.xml for .ods.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comun_fuzz.h"
#include "scada_store/escritor_diario.h"
#include "series/series_datos.h"
#include "settings/configuracion.h"
#include "support/archivo_atomico.h"
#include "support/archivo_zip.h"
#include "workbook/xls_cfb.h"

namespace {

using namespace varn;
namespace fs = std::filesystem;

// The corpus folder from the command line. Semilla writes every seed below it, so main sets it
// before any seed function runs.
fs::path raiz;

// Creates <raiz>/<objetivo> when missing and writes the bytes in binary mode, replacing any file
// of that name.
void Semilla(const std::string& objetivo, const std::string& nombre, const std::string& bytes) {
    fs::create_directories(raiz / objetivo);
    std::ofstream(raiz / objetivo / nombre, std::ios::binary) << bytes;
}

// Ends every line with CR LF, the last one included: {"a", "b"} gives "a\r\nb\r\n".
std::string Lineas(std::initializer_list<const char*> l) {
    std::string r;
    for (const char* x : l) r += std::string(x) + "\r\n";
    return r;
}

void Textos() {
    // A reply with a line before the start marker and one after the end marker. After the counts 2
    // and 3 come three type lines, three names and six values: two rows of three.
    Semilla("consulta", "filas",
            Lineas({"aviso", "+inicio_query", "ok", "2", "3", "int", "varchar", "datetime", "nid",
                    "Nombre", "dt", "12", "Central%20A", "2023-01-05%2012%3A30%3A00", "-3", "",
                    "0000-00-00", "+fin_query", "resto"}));
    Semilla("consulta", "error", Lineas({"+inicio_query", "+error", "tabla", "inexistente"}));
    // Bare CR line ends and nothing between the two markers.
    Semilla("consulta", "vacia", "+inicio_query\r+fin_query\r");
    // LF line ends and no end marker.
    Semilla("consulta", "sin_fin", "+inicio_query\nok\n0\n2\nt1\nt2\nA\nB\nsobra\n");

    // The first character is the byte the evaluador target turns into the separator. ",1,5e3"
    // evaluates "1,5e3" with ',' as the decimal separator; every other seed uses '.'.
    const char* expresiones[] = {".12.5",
                                 ".-2.5E-001",
                                 ",1,5e3",
                                 ".SQRT(2)/2",
                                 ".(1+2)^3",
                                 ".-2^2",
                                 ".ROUND(2.5)",
                                 ".((((1))))",
                                 ".abs(-4)*TRUNC(-3.7)",
                                 ".2^-1+LN(EXP(1))-SIN(0)/COS(0)"};
    int k = 0;
    for (const char* e : expresiones) Semilla("evaluador", "e" + std::to_string(k++), e);

    // Step count, steps (operation in the low bits, separator above), line.
    Semilla("tokenizador", "palabras",
            std::string("\x06\x00\x00\x02\x04\x06\x01", 7) +
                "  12\t34;x, 2.5E-001 7 VERSION 3 // texto");
    Semilla("tokenizador", "hasta",
            std::string("\x03\x01\x05\x09", 4) + "\xEF\xBB\xBF 1 // 2.5 ;x");

    // Each value is followed by its description after a tab, and two measure lines follow the
    // header.
    Semilla("parametros", "dos",
            Lineas({"2023-01-01\tDía_Desde.", "2023-01-31\tDías Hasta (inclusive).",
                    "10\tminutos entre muestras.", "1\tGenerar ODS.", "2\tCantidad de medidas.",
                    "Para cada medida un renglón con:", "EsAngulo{0|1}\tnid_Medida\tNombre_Serie",
                    "0\t1201\tPotencia activa", "1\t1305\tDir viento"}));
    // The same fields with a time after the first date, no descriptions, empty lines, and a
    // measure split by runs of spaces.
    Semilla("parametros", "blancos",
            Lineas({"2023-01-05 12:00\tx", "2023-02-28", "60", "0", "1", "", "",
                    "0 1201   Potencia  activa  "}));

    Semilla("series_datos", "plano",
            Lineas({"3\tNSeries", "2023\t1\t5\t6\t30\t0\t// año",
                    " 1.6666666666666666E-001\t// Período", "2\tNPuntos", "1\tPuntos por ciclo",
                    "\tP_activa\tVel\tVar(vel)", "44931.27083333\t 1.5E+000\t-121111\tERROR",
                    "44931.27777778\t 1.500000000E+00\t-111111\t2"}));
    // The versioned layout with two chronicles, one cell holding an expression instead of a
    // number.
    Semilla(
        "series_datos", "v3",
        Lineas({"\xEF\xBB\xBFVERSION_FORMATO_SERIES:\t3\t//\tdesc", "2",
                "2023\t1\t1\t0\t0\t0\t// fecha", "1\t// periodo", "2\t// puntos", "24\t// ciclo",
                "2\t// cronicas", "x, y\t// tipos", "", "kCron:\t1", "\tA\tB", "44927\t1\t2",
                "44927.04166667\t3\t4", "", "kCron:\t2", "\tC\tD", "0\t5\tSQRT(4)", "0\t7\t8"}));
}

void Configuraciones() {
    // Seven CR LF lines with the sixth empty, the shape the configuracion target demands of a
    // saved file, values passed through codificar.
    Semilla(
        "configuracion", "recordada",
        Lineas({"1", codificar("/home/ana/modelado").c_str(), codificar("proxy.empresa").c_str(),
                codificar("3128").c_str(), codificar("ana").c_str(), "", codificar("1").c_str()}));
    // LF line ends and a value on the sixth line, where old files kept the password.
    Semilla("configuracion", "antigua",
            "1\n" + codificar("C:\\datos") + "\n\n\n\n" + codificar("cl@ve") + "\n" +
                codificar("0") + "\n");
}

void Diarios() {
    // Three records for the file numbered 1234 on 45000, the two numbers the entry name
    // m1234d45000.dat carries.
    const TRecMedida m[] = {{45000.0, 1.5, 0}, {45000.25, -2.0, -1}, {45000.5, 3.25, 7}};
    Semilla("ventana_diaria", "tres", SerializarArchivoDiario(1234, 45000, 45000.9, -1.0, m));
    Semilla("ventana_diaria", "vacio", SerializarArchivoDiario(1, 44927, -1.0, 0.0, {}));
    std::string negativo = SerializarArchivoDiario(7, 44927, 44927.5, 1.0, {});
    // Overwrites only the count field of a valid empty file with -3.
    le::EscribirI32(negativo, diario::kPosCantidad, -3);
    Semilla("ventana_diaria", "n_negativo", negativo);

    const std::string dat = SerializarArchivoDiario(1234, 45000, 45000.9, -1.0, m);
    // Builds the archive in the private folder with EscribirZip, then stores its bytes as the seed
    // under the same name.
    const auto zip = [&](const std::string& nombre, bool comprimir,
                         const std::vector<std::pair<std::string, std::string>>& entradas) {
        Semilla("extraccion_zip", nombre,
                fuzz::LeerArchivo(fuzz::EscribirZip(nombre, entradas, comprimir)));
    };
    zip("guardado.zip", false, {{"m1234d45000.dat", dat}});
    // Deflated, with a folder entry and a file inside it beside the wanted entry.
    zip("comprimido.zip", true, {{"m1234d45000.dat", dat}, {"sub/", ""}, {"sub/b.txt", "hola"}});
    // Entry lists that the target packs itself: name, line end, content.
    const std::string marca(fuzz::kMarcaParte);
    // Entries in the list form the target packs itself: the name runs up to the first LF, and the
    // content follows it.
    Semilla("extraccion_zip", "lista",
            "m1234d45000.dat\n" + dat + marca + "sub/\n" + marca + "sub/b\nhola");
    // The second entry's name climbs two folders above the target through "..".
    Semilla("extraccion_zip", "fuera", "bien.dat\n1" + marca + "sub/../../fuera.dat\n2");
    Semilla("extraccion_zip", "absoluta", "/tmp/varn_absoluta.dat\nx");
}

void Libros() {
    // A small series file, read by the project's own reader into the container the workbook
    // writers take.
    const fs::path sas = fuzz::EscribirArchivo(
        "s.sas", Lineas({"3\tNSeries", "2023\t1\t1\t0\t0\t0", "1", "3\tNPuntos", "1",
                         "\tPotencia\tViento \xC3\xB1\tVar(vel)", "0\t1.5\t-121111\t0.25",
                         "0\t2\t3\t1e-7", "0\t4\t5\t6"}));
    const auto serie = TSeriesDeDatos::CreateFromArchivo(sas.string());
    for (const char* ext : {"ods", "xlsx", "xls"}) {
        const fs::path libro = fuzz::CarpetaPrivada() / (std::string("serie.") + ext);
        fs::remove(libro);
        serie->EscribirLibro(libro.string());
        Semilla(ext, std::string("serie.") + ext, fuzz::LeerArchivo(libro));
    }
    const TZipLectura ods(fuzz::CarpetaPrivada() / "serie.ods", "serie.ods: ");
    // The inner part the ods target packs itself when its input does not start with "PK".
    Semilla("ods", "content.xml", ods.Leer("content.xml"));
    const TZipLectura xlsx(fuzz::CarpetaPrivada() / "serie.xlsx", "serie.xlsx: ");
    std::string partes;
    for (const char* parte : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                              "xl/workbook.xml", "xl/_rels/workbook.xml.rels"}) {
        // Markers go only between parts, so the seed starts with the first part and ends with the
        // last.
        if (!partes.empty()) partes += fuzz::kMarcaParte;
        partes += xlsx.Leer(parte);
    }
    Semilla("xlsx", "partes.xml", partes);
    std::string flujo;
    // Pulls the Workbook stream out of the compound file. In the cut below, the last nonzero byte
    // is EOF's 0A, and adding 4 ends that record's four bytes.
    LeerFlujoCfb(fuzz::LeerArchivo(fuzz::CarpetaPrivada() / "serie.xls"), "Workbook", flujo);
    // The writer pads the stream with zeros after its last record, EOF
    // (0A 00 00 00): keep the stream up to that record's end.
    flujo.erase(std::min(flujo.size(), flujo.find_last_not_of('\0') + 4));
    Semilla("xls", "workbook.biff", flujo);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "use: varn_fuzz_semillas <corpus folder>\n");
        return 2;
    }
    raiz = argv[1];
    // Diarios and Libros also build files in the private folder before writing their seeds.
    Textos();
    Configuraciones();
    Diarios();
    Libros();
    return 0;
}
