// One-dimensional gradient noise and its fractal sum over octaves, used by parameter
// expressions, cameras and gameplay code for cheap smooth wobble.
#pragma once

#include "core/types.h"

namespace KMT
{
struct FRACTAL_NOISE_PARAMS
{
    u32 _octaves = 4;
    float _persistence = 0.5f;
};

// The 256-byte permutation the gradients are drawn from.
extern const u8 NOISE_PERMUTATION[256];

// Smooth noise, 0 at every integer x, period 256.
float Noise1D(float x);

// Sum of octaves + 1 noise terms starting at frequency 0.35 and amplitude 1; each further term
// doubles the frequency and multiplies the amplitude by the persistence. No normalisation.
float FractalNoise(float x, u32 octaves, float persistence);

inline float FractalNoise(float x, const FRACTAL_NOISE_PARAMS& params)
{
    return FractalNoise(x, params._octaves, params._persistence);
}
} // namespace KMT
