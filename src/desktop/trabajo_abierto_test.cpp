#include "desktop/trabajo_abierto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "comun/carpeta_temporal.h"

namespace varn {
namespace {

TEST(TrabajoAbierto, CentralDelNombreDelArchivo) {
    const struct {
        const char* archivo;
        int32_t central;
    } casos[] = {
        {"/salida/c10_params.txt", 10},
        {"c7_params.txt", 7},
        {"/datos/c10_horaria.sas", 10},
        {"c7_series10min.ods", 7},
        {"x10_horaria.sas", -1},
        {"/salida/c10_params_2026-12-07_2026-12-13.txt", 10},
        {"/c20_x/semana_params.txt", -1},  // only the file's own name counts
        {"c_params.txt", -1},
        {"C10_params.txt", -1},
        {"c10params.txt", -1},
        {"c10", -1},
        {"c99999999999_params.txt", -1},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CentralDeNombreArchivo(c.archivo), c.central) << c.archivo;
}

// A past job's measures are found among a plant's items by identifier, then
// by the name the parameters file holds; each item serves one measure, in the
// job's order.
TEST(TrabajoAbierto, MedidasDelTrabajoEntreLosItems) {
    const std::vector<std::string> items = {
        "1: Potencia activa (MW)", "3: Velocidad del viento (m/s)", "4: Dirección del viento (°)",
        "6: Temperatura ambiente (°C)"};
    const std::vector<int32_t> nids = {1201, 1203, 1204, -1};
    TSolicitudSeries t;
    // Out of the list's order; one renamed by hand (found by its id); one
    // whose id is unknown (found by its name); one that is not there.
    t.medidas = {{1204, "Dirección_del_viento_(°)"},
                 {1201, "Potencia_a_mano"},
                 {9999, "Temperatura_ambiente_(°C)"},
                 {7777, "Presión"}};
    EXPECT_EQ(ItemsDelTrabajo(t, items, nids), (std::vector<int>{2, 0, 3, -1}));
    // Without the identifiers only names match.
    EXPECT_EQ(ItemsDelTrabajo(t, items, {}), (std::vector<int>{2, -1, 3, -1}));
    // The same measure twice takes its item once.
    t.medidas = {{1203, "a"}, {1203, "b"}};
    EXPECT_EQ(ItemsDelTrabajo(t, items, nids), (std::vector<int>{1, -1}));
    EXPECT_EQ(NombreSerieDeItem("3:  Velocidad del\tviento (m/s) "), "Velocidad_del_viento_(m/s)");
}

// The workbook format of a past job is the one of the copy beside its
// series file (the newer when both are there).
TEST(TrabajoAbierto, FormatoDelLibroJuntoALaSerie) {
    prueba::CarpetaTemporal d("trabajo");
    const std::string params = (d / "c10_params.txt").string();
    EXPECT_EQ(FormatoLibroDelTrabajo(params, 60), "");
    prueba::EscribirArchivo(d / "c10_horaria.xlsx", "x");
    prueba::EscribirArchivo(d / "c10_series10min.ods", "x");
    EXPECT_EQ(FormatoLibroDelTrabajo(params, 60), ".xlsx");
    EXPECT_EQ(FormatoLibroDelTrabajo(params, 10), ".ods");
    prueba::EscribirArchivo(d / "c10_horaria.ods", "x");
    std::filesystem::last_write_time(
        d / "c10_horaria.ods",
        std::filesystem::last_write_time(d / "c10_horaria.xlsx") + std::chrono::seconds(5));
    EXPECT_EQ(FormatoLibroDelTrabajo(params, 60), ".ods");
    EXPECT_EQ(FormatoLibroDelTrabajo((d / "semana.txt").string(), 60), "");
}

TEST(TrabajoAbierto, OrdenConLosMarcadosEnSuOrden) {
    const struct {
        size_t n;
        std::vector<size_t> marcados;
        std::vector<size_t> orden;
    } casos[] = {
        {4, {3, 1}, {0, 3, 2, 1}},
        {4, {1, 3}, {0, 1, 2, 3}},  // already in order: nothing moves
        {3, {2, 0, 1}, {2, 0, 1}},
        {3, {}, {0, 1, 2}},
        {3, {2, 2, 7, 0}, {2, 1, 0}},  // repeats and indices out of range ignored
        {0, {}, {}},
    };
    for (const auto& c : casos) EXPECT_EQ(OrdenConMarcados(c.n, c.marcados), c.orden) << c.n;
}

}  // namespace
}  // namespace varn
