// The simulator's fixed catalogue: plant types, plants, SCADA measure types,
// the plants' measures with their codes, and the high-voltage buses and lines
// with the measures of their flows.
//
// The catalogue does not depend on the seed or the day range: the same plant
// and measure ids exist in every run, so a parameters file written against
// one run of the simulator replays against another. Built once on first use;
// read-only afterwards and safe to read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varn::sim {

// The kind of signal a measure records; it decides how its samples look.
enum class Senal {
    PotenciaEolica,
    PotenciaSolar,
    PotenciaHidraulica,
    PotenciaTermica,
    PotenciaBiomasa,
    Intercambio,  // interconnection: imports and exports, either sign
    Demanda,      // a demand point's load
    Reactiva,
    VelocidadViento,  // m/s, with gusts
    DireccionViento,  // degrees in [0, 360), wrapping across north
    Irradiancia,
    Temperatura,
    NivelEmbalse,
    Disponibilidad,  // 0 or 1
    FlujoLinea,      // a line's active power flow, either sign
};

struct TipoCentral {
    int32_t nid;
    std::string descripcion;
};

struct Central {
    int32_t nid;
    std::string nombre;  // centralgeneradora
    int32_t tipo;        // nid of its TipoCentral
    double latitud, longitud;
    int32_t sistema;    // 1 or 2
    int32_t activo;     // 0 = retired
    double potencia;    // installed MW
    std::string sigla;  // prefix of its measure codes
};

struct TipoMedida {
    int32_t nid;
    std::string descripcion;
    std::string unidades;
};

struct Medida {
    int32_t nid;         // nid_Medida
    int32_t central;     // plant nid; -1 for a line's measure (not in codigosmedidasscada)
    int32_t tipoMedida;  // nid of its TipoMedida
    std::string codigo;  // SCADA code; "X" marks a measure taken out of use
    int32_t estado;      // > 0 in service
    Senal senal;
    double escala;  // installed MW, line rating, ...: the size of its values
};

struct Barra {
    int32_t id;
    double tension;  // kV
    std::string descripcion;
    int32_t estacion;  // 0 = not assigned to a station
};

struct Linea {
    int32_t barraA, barraB;
    int32_t medidaScada;
};

struct Catalogo {
    std::vector<TipoCentral> tiposCentral;
    std::vector<Central> centrales;
    std::vector<TipoMedida> tiposMedida;
    std::vector<Medida> medidas;  // plants' measures first, then the lines'
    std::vector<Barra> barras;
    std::vector<Linea> lineas;

    // The wind plant the demo uses and its three measures.
    struct Demo {
        int32_t central, potencia, velocidad, direccion;
    } demo{};

    // nullptr when there is no such id.
    const Medida* BuscarMedida(int32_t nid) const;
    const Central* BuscarCentral(int32_t nid) const;
};

// The catalogue, built on first use.
const Catalogo& CatalogoFijo();

}  // namespace varn::sim
