/*
 * Builds the simulator's fixed catalogue once, from literal tables and a few derivation rules.
 * Construir fills the plant types, measure types and plants. It then asks MedidasDeTipo for each
 * plant's measures and numbers them from 1201 in plant order. Next it appends one active-flow
 * measure per bus-to-bus segment, numbered from 5001, and picks the demo ids from plant 10's
 * measures. CatalogoFijo keeps the result in a function-local static shared by all callers.
 * BuscarMedida's binary search depends on medidas staying sorted by nid, which the increasing
 * numbering gives and a debug assert checks.
 */
#include "catalogo.h"

#include <algorithm>
#include <cassert>

namespace varn::sim {
namespace {

// Plant types. 5 (interconnections) is in neither of the code lists.
enum : int32_t {
    kHidraulica = 0,
    kTermica = 1,
    kEolica = 2,
    kSolar = 3,
    kBiomasa = 4,
    kInterconexion = 5,
    kAutoproductor = 6,
    kDemanda = 9,
};

// Measure types.
enum : int32_t {
    kPotencia = 1,
    kReactiva = 2,
    kVelocidad = 3,
    kDireccion = 4,
    kIrradiancia = 5,
    kTemperatura = 6,
    kNivel = 7,
    kDisponible = 9,
    kTension = 8,
    kPotenciaMedidor = 17,
};

struct MedidaDePlanta {
    int32_t tipoMedida;
    const char* sufijo;
    Senal senal;
    bool retirada;  // code "X": taken out of use, still listed
    int32_t estado;
};

// The measures a plant has, by plant type.
std::vector<MedidaDePlanta> MedidasDeTipo(int32_t tipo, double potencia) {
    // The plant's own active-power signal. Any type not named here, which includes kBiomasa and
    // kAutoproductor, falls through to PotenciaBiomasa.
    const Senal propia = tipo == kEolica          ? Senal::PotenciaEolica
                         : tipo == kSolar         ? Senal::PotenciaSolar
                         : tipo == kHidraulica    ? Senal::PotenciaHidraulica
                         : tipo == kTermica       ? Senal::PotenciaTermica
                         : tipo == kInterconexion ? Senal::Intercambio
                         : tipo == kDemanda       ? Senal::Demanda
                                                  : Senal::PotenciaBiomasa;
    // Every plant starts with its in-service active power "P". The switch only appends, so "P"
    // always gets the lowest measure id of its plant.
    std::vector<MedidaDePlanta> m{{kPotencia, "P", propia, false, 1}};
    switch (tipo) {
        case kEolica:
            m.push_back({kReactiva, "Q", Senal::Reactiva, false, 1});
            m.push_back({kVelocidad, "VV", Senal::VelocidadViento, false, 1});
            m.push_back({kDireccion, "DV", Senal::DireccionViento, false, 1});
            // Only larger wind parks get a meter measure. Plant 16 (60 MW) and plant 11 (70 MW)
            // get "PM"; plant 10 (50 MW) does not.
            if (potencia >= 60) m.push_back({kPotenciaMedidor, "PM", propia, false, 1});
            break;
        case kSolar:
            m.push_back({kIrradiancia, "IRR", Senal::Irradiancia, false, 1});
            m.push_back({kTemperatura, "TA", Senal::Temperatura, false, 1});
            break;
        case kHidraulica:
            m.push_back({kReactiva, "Q", Senal::Reactiva, false, 1});
            m.push_back({kNivel, "NIV", Senal::NivelEmbalse, false, 1});
            break;
        case kTermica:
            m.push_back({kReactiva, "Q", Senal::Reactiva, false, 1});
            m.push_back({kDisponible, "DISP", Senal::Disponibilidad, false, 1});
            break;
        // Autoproducers and demand points get a meter measure that shares the signal of their "P".
        // Biomass and interconnections reach the default and keep only "P".
        case kAutoproductor:
        case kDemanda:
            m.push_back({kPotenciaMedidor, "PM", propia, false, 1});
            break;
        default:
            break;
    }
    return m;
}

Catalogo Construir() {
    Catalogo c;
    c.tiposCentral = {
        {kHidraulica, "Hidráulica"},
        {kTermica, "Térmica"},
        {kEolica, "Eólica"},
        {kSolar, "Solar fotovoltaica"},
        {kBiomasa, "Biomasa"},
        {kInterconexion, "Interconexión"},
        {kAutoproductor, "Autoproductor"},
        {kDemanda, "Punto de demanda"},
    };
    // kTension is listed as a type, but MedidasDeTipo never gives a plant a measure of it, and
    // line flows use kPotencia.
    c.tiposMedida = {
        {kPotencia, "Potencia activa", "MW"},
        {kReactiva, "Potencia reactiva", "MVAr"},
        {kVelocidad, "Velocidad del viento", "m/s"},
        {kDireccion, "Dirección del viento", "°"},
        {kIrradiancia, "Irradiancia global", "W/m²"},
        {kTemperatura, "Temperatura ambiente", "°C"},
        {kNivel, "Nivel del embalse", "m"},
        {kTension, "Tensión de barra", "kV"},
        {kDisponible, "Disponibilidad", ""},
        {kPotenciaMedidor, "Potencia activa (medidor)", "MW"},
    };
    // Fields in order: nid, name, type, latitude, longitude, sistema, activo, installed MW, code
    // prefix. Plants 15, 24, 42 and 95 have activo 0.
    c.centrales = {
        {10, "Parque Eólico Cerro Alto", kEolica, -34.412, -55.231, 1, 1, 50, "CALT"},
        {11, "Parque Eólico Las Lomas", kEolica, -33.871, -56.402, 1, 1, 70, "LLOM"},
        {12, "Parque Eólico Arroyo Seco", kEolica, -34.105, -54.887, 1, 1, 40, "ASEC"},
        {13, "Parque Eólico Sierra Azul", kEolica, -34.630, -54.310, 1, 1, 95, "SAZU"},
        {14, "Parque Eólico Punta Brava", kEolica, -34.921, -56.189, 1, 1, 30, "PBRA"},
        {15, "Parque Eólico Los Molinos", kEolica, -34.770, -55.602, 1, 0, 10, "LMOL"},
        {16, "Parque Eólico Cuchilla Grande", kEolica, -32.514, -55.470, 2, 1, 60, "CGRA"},
        {20, "Planta Solar El Arenal", kSolar, -31.380, -57.960, 1, 1, 50, "EARE"},
        {21, "Planta Solar Tres Cruces", kSolar, -30.905, -57.420, 1, 1, 25, "TCRU"},
        {22, "Planta Solar La Pradera", kSolar, -32.320, -58.050, 1, 1, 10, "LPRA"},
        {23, "Planta Solar Campo Verde", kSolar, -31.731, -55.980, 2, 1, 20, "CVER"},
        {24, "Planta Solar Piedra Sola", kSolar, -32.060, -56.350, 1, 0, 5, "PSOL"},
        {30, "Central Hidráulica Paso del Sauce", kHidraulica, -31.280, -57.930, 1, 1, 300, "PSAU"},
        {31, "Central Hidráulica Rincón Hondo", kHidraulica, -32.840, -56.420, 1, 1, 150, "RHON"},
        {32, "Central Hidráulica Los Ceibos", kHidraulica, -33.050, -57.110, 1, 1, 110, "LCEI"},
        {40, "Central Térmica Puerto Norte", kTermica, -34.880, -56.250, 1, 1, 180, "PNOR"},
        {41, "Central Térmica La Tablada", kTermica, -34.800, -56.270, 1, 1, 120, "LTAB"},
        {42, "Central Térmica Bahía Chica", kTermica, -34.900, -56.160, 1, 0, 80, "BCHI"},
        {43, "Motores Punta Negra", kTermica, -34.850, -56.800, 2, 1, 60, "PNEG"},
        {50, "Central Biomasa Fray Pedro", kBiomasa, -33.230, -58.000, 1, 1, 40, "FPED"},
        {51, "Central Biomasa Las Palmas", kBiomasa, -30.410, -56.470, 2, 1, 12, "LPAL"},
        {60, "Interconexión Frontera Norte", kInterconexion, -30.900, -55.540, 1, 1, 500, "IFNO"},
        {70, "Autoproductor Papelera del Litoral", kAutoproductor, -32.650, -58.150, 1, 1, 160,
         "PLIT"},
        {71, "Autoproductor Ingenio San Roque", kAutoproductor, -30.390, -56.480, 1, 1, 30, "ISRO"},
        {90, "Demanda Ciudad Capital", kDemanda, -34.900, -56.170, 1, 1, 900, "DCAP"},
        {91, "Demanda Zona Este", kDemanda, -34.480, -54.330, 1, 1, 250, "DEST"},
        {92, "Demanda Zona Litoral", kDemanda, -32.320, -58.080, 1, 1, 180, "DLIT"},
        {93, "Demanda Zona Norte", kDemanda, -30.900, -55.550, 1, 1, 140, "DNOR"},
        {94, "Demanda Cementera del Sur", kDemanda, -34.700, -56.000, 1, 1, 45, "DCEM"},
        {95, "Demanda Zona Centro", kDemanda, -33.380, -56.520, 2, 0, 120, "DCEN"},
    };

    // Numbering follows plant order, then MedidasDeTipo order. Plant 10 gets 1201 CALT_P, 1202
    // CALT_Q, 1203 CALT_VV and 1204 CALT_DV. Plant 11 starts at 1205 and ends with 1209 LLOM_PM.
    int32_t siguiente = 1201;
    for (const Central& p : c.centrales) {
        for (const MedidaDePlanta& m : MedidasDeTipo(p.tipo, p.potencia)) {
            // The code joins the plant prefix and the measure suffix. The plant's installed MW
            // becomes the measure's scale.
            Medida x{siguiente++, p.nid,   m.tipoMedida, p.sigla + "_" + m.sufijo,
                     m.estado,    m.senal, p.potencia};
            // A retired plant keeps its measures listed, out of use; two more
            // measures are out of use on plants still running.
            if (!p.activo || (p.nid == 14 && m.tipoMedida == kDireccion)) {
                x.codigo = "X";
                x.estado = 0;
            }
            // Unlike the cases above, this measure gets code "X" but keeps estado 1.
            if (p.nid == 92 && m.tipoMedida == kPotenciaMedidor) x.codigo = "X";
            c.medidas.push_back(std::move(x));
        }
    }

    // Fields: id, kV, description, station. Each id equals its position plus one, which the
    // barras[a - 1] lookups below rely on.
    c.barras = {
        {1, 500, "Estación Norte", 1},     {2, 150, "Estación Norte", 1},
        {3, 500, "Estación Centro", 2},    {4, 150, "Estación Centro", 2},
        {5, 500, "Estación Sur", 3},       {6, 150, "Estación Sur", 3},
        {7, 150, "Estación Oeste", 4},     {8, 150, "Estación Este", 5},
        {9, 60, "Subestación Rural", 6},   {10, 150, "Barra Provisoria", 0},
        {11, 230, "Estación Frontera", 7}, {12, 150, "Estación Puerto", 8},
    };
    // Lines that the high-voltage list leaves out: 1-2 joins two buses of one
    // station (a transformer), 7-9 reaches 60 kV, 10-4 starts at a bus with
    // no station.
    const std::pair<int32_t, int32_t> tramos[] = {{1, 3}, {3, 5}, {1, 11}, {2, 4}, {4, 6},
                                                  {4, 7}, {6, 8}, {7, 12}, {2, 7}, {8, 12},
                                                  {1, 2}, {7, 9}, {10, 4}};
    // Flow measures are numbered after all plant measures. That keeps medidas sorted only while
    // plant measure ids stay below 5001.
    int32_t medidaLinea = 5001;
    for (const auto& [a, b] : tramos) {
        // The scale is 1.6 times the lower voltage of the two ends. Segment 1-3 (500 and 500 kV)
        // gets 800, segment 2-4 gets 240, and segment 7-9 (150 and 60 kV) gets 96. Central -1
        // marks a line measure.
        const double tension = std::min(c.barras[a - 1].tension, c.barras[b - 1].tension);
        c.lineas.push_back({a, b, medidaLinea});
        c.medidas.push_back({medidaLinea, -1, kPotencia,
                             "L" + std::to_string(a) + "_" + std::to_string(b) + "_P", 1,
                             Senal::FlujoLinea, tension * 1.6});
        ++medidaLinea;
    }

    // The demo ids are taken from whatever plant 10's measures were numbered. With the tables
    // above these are 1201, 1203 and 1204.
    c.demo.central = 10;
    for (const Medida& m : c.medidas) {
        if (m.central != c.demo.central) continue;
        if (m.tipoMedida == kPotencia) c.demo.potencia = m.nid;
        if (m.tipoMedida == kVelocidad) c.demo.velocidad = m.nid;
        if (m.tipoMedida == kDireccion) c.demo.direccion = m.nid;
    }
    // Both checks run only when NDEBUG is not defined. The sort check guards the binary search in
    // BuscarMedida.
    assert(c.demo.potencia && c.demo.velocidad && c.demo.direccion);
    assert(std::is_sorted(c.medidas.begin(), c.medidas.end(),
                          [](const Medida& x, const Medida& y) { return x.nid < y.nid; }));
    return c;
}

}  // namespace

// Binary search by nid over medidas. It returns a pointer into the static catalogue, which stays
// valid for the life of the program.
const Medida* Catalogo::BuscarMedida(int32_t nid) const {
    auto it = std::lower_bound(medidas.begin(), medidas.end(), nid,
                               [](const Medida& m, int32_t n) { return m.nid < n; });
    return it != medidas.end() && it->nid == nid ? &*it : nullptr;
}

// Linear scan in list order; the first plant with the id wins.
const Central* Catalogo::BuscarCentral(int32_t nid) const {
    for (const Central& p : centrales) {
        if (p.nid == nid) return &p;
    }
    return nullptr;
}

// A function-local static is initialized once, even under concurrent first calls, so every caller
// shares one catalogue.
const Catalogo& CatalogoFijo() {
    static const Catalogo c = Construir();
    return c;
}

}  // namespace varn::sim
