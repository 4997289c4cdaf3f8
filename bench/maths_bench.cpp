// Matrix product, matrix inverse and quaternion slerp, each beside GLM's equivalent.
#include "core/maths/maths_constants.h"
#include "core/maths/matrix.h"
#include "core/maths/quaternion.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

using namespace KMT;

namespace
{
constexpr int kCount = 256;

struct DATA
{
    std::vector<MATRIX> matrices;
    std::vector<glm::mat4> glmMatrices;
    std::vector<QUATERNION> quaternions;
    std::vector<glm::quat> glmQuaternions;

    DATA() : matrices(kCount), glmMatrices(kCount), quaternions(kCount), glmQuaternions(kCount)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        std::normal_distribution<float> n;
        for (int i = 0; i < kCount; ++i)
        {
            for (float& f : matrices[i]._m)
                f = d(rng);
            matrices[i](3, 3) = 5.0f; // keep them well away from singular
            std::memcpy(&glmMatrices[i][0][0], matrices[i]._m, 64);
            const glm::quat q = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
            glmQuaternions[i] = q;
            quaternions[i] = QUATERNION{q.x, q.y, q.z, q.w};
        }
    }
};

const DATA& Data()
{
    static const DATA data;
    return data;
}

// Each iteration runs the operation over the whole batch, as the engine does per bone or per
// object; the figures are per batch of kCount operations (see items_per_second).
template <typename OP> void RunBatch(benchmark::State& state, OP op)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            op(i, (i + 1) & (kCount - 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

std::vector<MATRIX> g_matrixOut(kCount);
std::vector<glm::mat4> g_glmMatrixOut(kCount);
std::vector<QUATERNION> g_quaternionOut(kCount);
std::vector<glm::quat> g_glmQuaternionOut(kCount);

void BM_MatrixMultiply_Engine(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int j) { MATRIX::Multiply(g_matrixOut[i], d.matrices[i], d.matrices[j]); });
}
BENCHMARK(BM_MatrixMultiply_Engine);

void BM_MatrixMultiply_Glm(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int j) { g_glmMatrixOut[i] = d.glmMatrices[j] * d.glmMatrices[i]; });
}
BENCHMARK(BM_MatrixMultiply_Glm);

void BM_MatrixInverse_Engine(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int) { MATRIX::Inverse(d.matrices[i], g_matrixOut[i]); });
}
BENCHMARK(BM_MatrixInverse_Engine);

void BM_MatrixInverseOrIdentity_Engine(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int) { MATRIX::InverseOrIdentity(g_matrixOut[i], d.matrices[i]); });
}
BENCHMARK(BM_MatrixInverseOrIdentity_Engine);

void BM_MatrixInverse_Glm(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int) { g_glmMatrixOut[i] = glm::inverse(d.glmMatrices[i]); });
}
BENCHMARK(BM_MatrixInverse_Glm);

float SlerpT(int i)
{
    return static_cast<float>(i) * (1.0f / kCount);
}

void BM_QuaternionSlerp_Engine(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int j)
             { QUATERNION::Slerp(&g_quaternionOut[i], SlerpT(i), d.quaternions[i], d.quaternions[j], 0); });
}
BENCHMARK(BM_QuaternionSlerp_Engine);

void BM_QuaternionSlerp_Glm(benchmark::State& state)
{
    const DATA& d = Data();
    RunBatch(state, [&](int i, int j)
             { g_glmQuaternionOut[i] = glm::slerp(d.glmQuaternions[i], d.glmQuaternions[j], SlerpT(i)); });
}
BENCHMARK(BM_QuaternionSlerp_Glm);
} // namespace

BENCHMARK_MAIN();
