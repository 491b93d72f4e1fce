// Deterministic pseudo-random numbers for the simulator's data set.
//
// Every generated value is a pure function of the seed and of what it
// describes (a measure and a day, a plant, ...): Semilla() mixes those keys
// with splitmix64, and Xoshiro256 draws the numbers. Nothing here reads the
// clock or the system's random devices, so two runs with the same seed and
// day range serve the same bytes. The objects are plain values; one generator
// must not be shared between threads.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace varn::sim {

// One step of splitmix64: advances estado and returns the next value.
inline uint64_t SplitMix64(uint64_t& estado) {
    uint64_t z = (estado += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A seed derived from the user's seed and any number of integer keys; a
// different order of keys gives a different seed.
//   Semilla(semilla, {nidMedida, kDia})
inline uint64_t Semilla(uint64_t semilla, std::initializer_list<int64_t> claves) {
    uint64_t estado = semilla;
    uint64_t h = SplitMix64(estado);
    for (const int64_t c : claves) {
        estado ^= static_cast<uint64_t>(c) + 0x632BE59BD9B4E019ULL + h;
        h = SplitMix64(estado);
    }
    return h;
}

// xoshiro256** seeded through splitmix64.
class Xoshiro256 {
  public:
    explicit Xoshiro256(uint64_t semilla) {
        for (uint64_t& v : s_) v = SplitMix64(semilla);
    }

    uint64_t Siguiente() {
        const uint64_t resultado = Rotar(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotar(s_[3], 45);
        return resultado;
    }

    // Uniform in [0, 1).
    double Uniforme() { return static_cast<double>(Siguiente() >> 11) * 0x1.0p-53; }

    // Uniform in [a, b).
    double Uniforme(double a, double b) { return a + (b - a) * Uniforme(); }

    // Uniform integer in [a, b] (b >= a).
    int64_t Entero(int64_t a, int64_t b) {
        const uint64_t ancho = static_cast<uint64_t>(b - a) + 1;
        return a + static_cast<int64_t>(Siguiente() % ancho);
    }

    // True with probability p.
    bool Bernoulli(double p) { return Uniforme() < p; }

    // Standard normal (Box-Muller, one value per call).
    double Normal() {
        const double u1 = 1.0 - Uniforme();  // (0, 1]: log stays finite
        const double u2 = Uniforme();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

  private:
    static uint64_t Rotar(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

}  // namespace varn::sim
