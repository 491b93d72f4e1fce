/*
 * Tests the generic dataset: cursor limits, reading rows through Fields, replacing values in the
 * shared text, field lookup by name with trimming, and the tab-separated .xlt export with its
 * failures. Tabla builds a filled dataset from a list of names and rows. CarpetaTemporal gives
 * each file test its own folder, and LeerArchivo reads the written file back.
 */
#include "query/dataset_generico.h"

#include <gtest/gtest.h>

#include "comun/carpeta_temporal.h"
#include "support/errores.h"

namespace varn {
namespace {

using prueba::CarpetaTemporal;
using prueba::LeerArchivo;

// A dataset with the given names and rows (each row nCampos values).
std::unique_ptr<TDataSetGenerico> Tabla(const std::vector<std::string>& nombres,
                                        const std::vector<std::vector<std::string>>& filas) {
    // Held in a unique_ptr because a dataset can be neither copied nor moved.
    auto ds = std::make_unique<TDataSetGenerico>(static_cast<int32_t>(filas.size()),
                                                 static_cast<int32_t>(nombres.size()));
    for (size_t j = 0; j < nombres.size(); ++j) ds->campos[j].nombre = nombres[j];
    for (size_t i = 0; i < filas.size(); ++i) {
        for (size_t j = 0; j < nombres.size(); ++j) {
            ds->Registro(static_cast<int32_t>(i)).SetValor(static_cast<int32_t>(j), filas[i][j]);
        }
    }
    return ds;
}

TEST(DataSetGenerico, CursorSeDetieneEnElNumeroDeFilas) {
    TDataSetGenerico vacio(0, 2);
    EXPECT_EQ(vacio.iRegistro, -1);
    EXPECT_TRUE(vacio.Eof());
    // Eof on a fresh cursor applies Next, moving -1 to 0, which with zero rows is already the end.
    EXPECT_EQ(vacio.iRegistro, 0);
    EXPECT_EQ(vacio.RegistroActual(), nullptr);
    // With no rows, Fields[0] reaches Registro(0), which is out of range.
    EXPECT_THROW(vacio.Fields[0], ErrorIndiceLista);

    auto ds = Tabla({"a"}, {{"1"}, {"2"}, {"3"}});
    // Five Next calls over 3 rows must stop at 3, not 5.
    for (int i = 0; i < 5; ++i) ds->Next();
    EXPECT_EQ(ds->iRegistro, 3);
    EXPECT_TRUE(ds->Eof());
    ds->First();
    ASSERT_NE(ds->RegistroActual(), nullptr);
    EXPECT_EQ(ds->RegistroActual()->GetValor(0), "1");
}

TEST(DataSetGenerico, LeeFilasPorSusCamposYConservaCadaCampo) {
    auto ds = Tabla({"nid", "fecha"}, {{"7", "2023-07-15 13:45"}, {"", ""}});
    std::vector<std::pair<int32_t, double>> leidos;
    std::vector<const TField*> holders;
    // Fields before First() moves the cursor to the first row itself.
    while (!ds->Eof()) {
        const TField& nid = ds->Fields[0];
        const TField& fecha = ds->Fields[1];
        holders.push_back(&nid);
        leidos.emplace_back(nid.AsInteger(-1), fecha.AsDateTime(0.0));
        ds->Next();
    }
    ASSERT_EQ(leidos.size(), 2u);
    EXPECT_EQ(leidos[0].first, 7);
    // The expected value is a whole day number plus 13:45 as a fraction of a day: 825 minutes /
    // 1440.
    EXPECT_DOUBLE_EQ(leidos[0].second, 45122.0 + (13 * 60 + 45) / 1440.0);
    // Empty cells never reach the parsers, so each conversion returns its default.
    EXPECT_EQ(leidos[1], std::make_pair(-1, 0.0));  // defaults, nothing converted
    // Holders stay where they are while more are made.
    for (int i = 0; i < 100; ++i) ds->Registro(0).CrearField(1);
    EXPECT_EQ(holders[0]->AsString(), "7");
    // Two rows read two fields each (4 holders), plus the 100 made above: 104.
    EXPECT_EQ(ds->fieldsCreados.size(), 104u);

    EXPECT_THROW(ds->Registro(2), ErrorIndiceLista);
    EXPECT_THROW(ds->Registro(-1), ErrorIndiceLista);
    EXPECT_THROW(TField("12a").AsInteger(0), ErrorConversion);
    // 3000000000 exceeds the int32_t maximum of 2147483647.
    EXPECT_THROW(TField("3000000000").AsInteger(0), ErrorConversion);
    EXPECT_THROW(TField("hoy").AsDateTime(0), ErrorConversion);
    // 2023 is not a leap year, so February 29 does not exist.
    EXPECT_THROW(TField("2023-02-29").AsDateTime(0), ErrorConversion);
}

// Cells share one text: replacing a value, longer or shorter, in any order
// and even with a view of the dataset's own text, leaves the others alone.
TEST(DataSetGenerico, ValoresSeReemplazanEnCualquierOrden) {
    TDataSetGenerico ds(2, 2);
    TDataRecord& a = ds.Registro(0);
    TDataRecord& b = ds.Registro(1);
    b.SetValor(1, "cuatro");
    a.SetValor(0, "uno");
    a.SetValor(0, "un valor bastante más largo");
    a.SetValor(1, "x");
    b.SetValor(1, "3");
    // "x" is shorter than the source, so the source, a view of textos_ itself, is appended.
    a.SetValor(1, a.GetValor(0));
    // substr(3) drops "un " and leaves "valor bastante más largo". It is longer than b's empty
    // cell, so it is appended from a view of the same text.
    b.SetValor(0, a.GetValor(0).substr(3));
    // substr(9, 8) is "bastante". It is shorter than the current value, so it moves within
    // overlapping bytes of the same cell.
    a.SetValor(0, a.GetValor(0).substr(9, 8));
    EXPECT_EQ(a.ToString(), "bastante, un valor bastante más largo, ");
    EXPECT_EQ(b.ToString(), "valor bastante más largo, 3, ");
    EXPECT_THROW(a.SetValor(2, "x"), ErrorIndiceLista);
    EXPECT_THROW(a.GetValor(-1), ErrorIndiceLista);
    EXPECT_THROW(a.CrearField(2), ErrorIndiceLista);
}

TEST(DataSetGenerico, BuscaCamposPorNombreYRecortaLosValores) {
    // "  x \t" should trim to "x", and "   " to nothing.
    auto ds = Tabla({"nid_scada", "nombre"}, {{"  x \t", "   "}});
    EXPECT_EQ(ds->IndiceDeCampo("nid_SCADA"), 0);
    EXPECT_EQ(ds->GetValor(0, "NID_scada", "d"), "x");
    EXPECT_EQ(ds->GetValor(0, "nombre", "d"), "d");
    EXPECT_EQ(ds->GetAsString(0, "nombre"), "");
    try {
        ds->IndiceDeCampo("Lat");
        FAIL() << "no exception";
    } catch (const ErrorIndiceLista&) {
        FAIL() << "wrong kind";
    } catch (const Excepcion& e) {
        EXPECT_STREQ(e.what(), " No se encuentra el campo: Lat");
    }
    // ToString shows the raw values, untrimmed.
    EXPECT_EQ(ds->Registro(0).ToString(), "  x \t,    , ");
}

TEST(DataSetGenerico, SavaDataSetEscribeLineasSeparadasPorTabuladorConCrLf) {
    CarpetaTemporal dir("xlt");
    struct Caso {
        std::vector<std::string> nombres;
        std::vector<std::vector<std::string>> filas;
        std::string esperado;
    } casos[] = {
        {{"nombre", "lat"},
         {{"Central A", "-32.5"}, {"Central B", ""}},
         "nombre\tlat\r\nCentral A\t-32.5\r\nCentral B\t\r\n"},
        {{"a", "b"}, {}, "a\tb\r\n"},
        // Cells are trimmed; a repeated name shows the first field's value;
        // a TAB inside a value is written as held.
        {{"x", "x", "y"}, {{" 1 ", "2", "p\tq"}}, "x\tx\ty\r\n1\t1\tp\tq\r\n"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        // Each case writes its own base name (t0, t1, t2), so no case sees another's file.
        const std::string base = (dir / ("t" + std::to_string(n++))).string();
        Tabla(c.nombres, c.filas)->SavaDataSet(base);
        EXPECT_EQ(LeerArchivo(base + ".xlt"), c.esperado) << base;
    }
}

TEST(DataSetGenerico, FallosDeSavaDataSet) {
    CarpetaTemporal dir("xlt");
    const std::string base = (dir / "vacio").string();
    // An earlier list with known content, to prove that the refusal leaves it untouched.
    prueba::EscribirArchivo(base + ".xlt", "viejo");
    TDataSetGenerico sinCampos(3, 0);
    try {
        sinCampos.SavaDataSet(base);
        FAIL() << "no exception";
    } catch (const Excepcion& e) {
        EXPECT_STREQ(e.what(), "SavaDataSet ( Datast vacío ) ");
    }
    // Refused before anything is touched: the earlier list stays.
    EXPECT_EQ(LeerArchivo(base + ".xlt"), "viejo");

    // A folder that does not exist, so the output file cannot be created.
    const std::string sinCarpeta = (dir / "no" / "existe").string();
    try {
        Tabla({"a"}, {{"1"}})->SavaDataSet(sinCarpeta);
        FAIL() << "no exception";
    } catch (const ErrorEntradaSalida& e) {
        // The message must name the full path, including ".xlt".
        EXPECT_NE(std::string(e.what()).find(sinCarpeta + ".xlt"), std::string::npos) << e.what();
    }
    // A negative row count must throw from the constructor.
    EXPECT_THROW(TDataSetGenerico(-1, 2), ErrorIndiceLista);
}

}  // namespace
}  // namespace varn
