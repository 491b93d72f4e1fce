#include "desktop/comandos.h"

#include <gtest/gtest.h>

#include "comun/carpeta_temporal.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::EscribirArchivo;

// A list item is "<id>: <text>": the id before the first ":", the text from
// the second character after it.
TEST(Comandos, ItemsDeLista) {
    const struct {
        const char* item;
        int32_t id;
        const char* texto;
    } casos[] = {
        {"7: Parque", 7, "Parque"},
        {"-3:x", -3, ""},  // the text starts two characters after ":"
        {"7: Parque Eólico (MW)", 7, "Parque Eólico (MW)"},
        {"7:", 7, ""},
        {"12: a: b", 12, "a: b"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(idDeItem(c.item), c.id) << c.item;
        EXPECT_EQ(textoDeItem(c.item), c.texto) << c.item;
    }
    for (const char* malo : {"abc: x", "7", " 7: x", "", "7 : x", "99999999999: x"}) {
        EXPECT_THROW(idDeItem(malo), ErrorConversion) << malo;
    }
}

// Only units that are exactly "°" once trimmed make an angle measure.
TEST(Comandos, UnidadDeAngulo) {
    const struct {
        const char* unidades;
        bool angulo;
    } casos[] = {{"°", true},   {"  ° ", true}, {"\t°", true},
                 {"°C", false}, {"", false},    {"grados", false}};
    for (const auto& c : casos) EXPECT_EQ(EsUnidadDeAngulo(c.unidades), c.angulo) << c.unidades;
}

// The progress over a total fixed at the start: 2 measures of 5 days.
// Accumulated (done, to download) as the driver reports them; days that need
// no download count as done when known.
TEST(Comandos, AvanceFijo) {
    const struct {
        int medida;  // -1: a days report
        size_t hechos, total, esperado;
    } pasos[] = {
        {0, 0, 0, 0},                                 // measure 0 starts
        {-1, 0, 3, 2},                                // 3 of its 5 days to download: 2 done
        {-1, 1, 3, 3},  {-1, 3, 3, 5}, {1, 0, 0, 5},  // measure 1 starts: every earlier day done
        {-1, 3, 4, 9},                                // 1 to download (accumulated 3 + 0 of 3 + 1)
        {-1, 4, 4, 10},
    };
    TAvanceFijo avance(2, 5);
    EXPECT_EQ(avance.Total(), 10u);
    for (size_t i = 0; i < std::size(pasos); ++i) {
        const auto& p = pasos[i];
        if (p.medida >= 0) {
            avance.Medida(static_cast<size_t>(p.medida));
        } else {
            avance.Dias(p.hechos, p.total);
        }
        EXPECT_EQ(avance.Hechos(), p.esperado) << "paso " << i;
    }
    EXPECT_EQ(avance.DiasBajados(), 1u);
    EXPECT_EQ(avance.DiasABajar(), 1u);

    // A measure whose index reports nothing still counts whole once the next
    // starts; the value never goes back nor past the total.
    TAvanceFijo sinDescargas(3, 4);
    sinDescargas.Medida(0);
    sinDescargas.Medida(1);
    EXPECT_EQ(sinDescargas.Hechos(), 4u);
    sinDescargas.Dias(0, 99);
    EXPECT_EQ(sinDescargas.Hechos(), 4u);
    sinDescargas.Medida(2);
    sinDescargas.Dias(99, 99);
    EXPECT_EQ(sinDescargas.Hechos(), 12u);
}

// The files each command writes, in the order written: what the question
// before replacing them is asked about.
TEST(Comandos, ArchivosQueSeEscriben) {
    TPedidoSeries pedido;
    pedido.archivoSeries = TextoDeRuta(RutaDeTexto("salida") / "c7_horaria.sas");
    pedido.archivoParametros = TextoDeRuta(RutaDeTexto("salida") / "c7_params.txt");
    EXPECT_EQ(ArchivosDelPedido(pedido),
              (std::vector<std::string>{pedido.archivoSeries, pedido.archivoParametros}));
    pedido.solicitud.generarLibro = true;
    pedido.solicitud.extensionLibro = ".xlsx";
    EXPECT_EQ(ArchivosDelPedido(pedido),
              (std::vector<std::string>{pedido.archivoSeries,
                                        TextoDeRuta(RutaDeTexto("salida") / "c7_horaria.xlsx"),
                                        pedido.archivoParametros}));

    EXPECT_EQ(
        ArchivosDeTodas({"5: Uno", "-1: Otra"}, "salida"),
        (std::vector<std::string>{TextoDeRuta(RutaDeTexto("salida") / "c5_series10min.sas"),
                                  TextoDeRuta(RutaDeTexto("salida") / "c-1_series10min.sas")}));
    EXPECT_TRUE(ArchivosDeTodas({}, "salida").empty());
    EXPECT_THROW(ArchivosDeTodas({"5: Uno", "x: Mala"}, "salida"), ErrorConversion);
}

// Before files are replaced: which of them exist, which workbooks beside the
// series would be left stale, and the question that names them (the first
// five names, then how many more).
TEST(Comandos, PreguntaAntesDeReemplazar) {
    CarpetaTemporal t("reemplazo");
    const auto En = [&t](const char* nombre) { return TextoDeRuta(t / nombre); };
    std::vector<std::string> series;
    for (int i = 1; i <= 7; ++i) series.push_back(En(("c" + std::to_string(i) + ".sas").c_str()));
    for (const std::string& s : series) EscribirArchivo(RutaDeTexto(s), "serie");
    EscribirArchivo(t / "c1.ods", "libro");
    EscribirArchivo(t / "c1.xls", "libro");
    EscribirArchivo(t / "c2.xlsx", "libro");
    std::filesystem::create_directory(t / "c3.ods");  // a folder is no workbook

    EXPECT_EQ(Existentes({En("c1.sas"), En("nada.sas"), En("c2.sas")}),
              (std::vector<std::string>{En("c1.sas"), En("c2.sas")}));
    // The .ods written with the series is not left over.
    EXPECT_EQ(LibrosSueltos({En("c1.sas"), En("c2.sas"), En("c3.sas")}, {En("c1.ods")}),
              (std::vector<std::string>{En("c1.xls"), En("c2.xlsx")}));

    const std::string carpeta = TextoDeRuta(t.ruta());
    const std::string pie = "\n\n¿Desea reemplazarlos? Con «No» no se escribe nada.";
    EXPECT_EQ(
        TextoPreguntaReemplazo({series[0]}, {}),
        "Ya existe 1 archivo que se reemplazará en la carpeta " + carpeta + ":\n    c1.sas" + pie);
    EXPECT_EQ(TextoPreguntaReemplazo(series, {En("c1.xls"), En("c2.xlsx")}),
              "Ya existen 7 archivos que se reemplazarán en la carpeta " + carpeta +
                  ":\n    c1.sas\n    c2.sas\n    c3.sas\n    c4.sas\n    c5.sas\n    … y 2 "
                  "más\n\n2 libros anteriores quedarán sin reemplazar y ya no corresponderán a "
                  "sus archivos de series:\n    c1.xls\n    c2.xlsx" +
                  pie);
}

}  // namespace
}  // namespace varn
