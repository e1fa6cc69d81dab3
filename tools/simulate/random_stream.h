#pragma once
// Random numbers that are the same on every machine. std::mt19937_64 and
// std::seed_seq are defined to the bit by the C++ standard; the standard's
// distributions are not (their output differs between libraries), so the
// uniform, index and normal draws below are our own, built from exact IEEE
// operations only (no library log or cos, whose last bit may differ).
#include <cstdint>
#include <random>

namespace hapshare::simulate {

// Each kind of choice draws from a stream of its own, so that changing one
// option (say the missing rate) leaves the others' draws as they were.
enum class stream_kind : std::uint32_t {
    window = 1,    // the start of the marker window
    pedigree = 2,  // children per family, founders' haplotypes, transmissions
    sex = 3,       // children's sex (PLINK only)
    trait = 4,     // the trait's noise
    missing = 5,   // untyped genotypes and alleles
    effect = 6,    // the effect marker under --effect-marker random
    crossover = 7, // crossover points under --recombination map
};

struct random_stream {
    std::mt19937_64 engine;
};

random_stream make_stream(std::uint64_t seed, stream_kind kind);

// [0, 1) with 53 random bits.
double uniform01(random_stream& r);
// 0 .. n-1 (n >= 1); the bias of the modulo is below n / 2^64.
int uniform_index(random_stream& r, int n);
// A standard normal deviate: the polar form of Box-Muller, the second deviate
// of each pair discarded so that a draw depends on no carried state.
double normal_deviate(random_stream& r);

// An exponential deviate of mean 1: -log(1 - u) for u uniform in [0, 1).
double exponential_deviate(random_stream& r);

// Natural logarithm of a positive finite x from +, -, *, / and frexp alone;
// within a few units in the last place of the exact value.
double portable_log(double x);

}  // namespace hapshare::simulate
