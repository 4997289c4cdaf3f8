// Frustum-versus-box culling of 100,000 oriented boxes: the engine's four-lane plane tests
// beside a plain scalar loop and a GLM loop computing the same answer.
#include "core/maths/box.h"
#include "core/maths/frustum.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <random>
#include <vector>

using namespace KMT;

namespace
{
constexpr int BOX_COUNT = 100000;

struct SCENE
{
    FRUSTUM frustum;
    std::vector<ORIENTED_BOX> boxes;
    std::vector<ORIENTED_BOX_FULL> fullBoxes;
    int expectedVisible = 0;
};

// Plain scalar reference: the box's lowest point against each plane, far plane last.
bool ScalarInside(const ORIENTED_BOX& b, const PLANE* planes)
{
    static constexpr int ORDER[6] = {0, 2, 3, 4, 5, 1};
    const float ax = b._axisX.x, ay = b._axisX.y, az = b._axisX.z;
    const float bx = b._axisY.x, by = b._axisY.y, bz = b._axisY.z;
    const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    for (int index : ORDER)
    {
        const PLANE& p = planes[index];
        const float r = std::fabs(b._halfExtents.x * (ax * p.x + ay * p.y + az * p.z)) +
                        std::fabs(b._halfExtents.y * (bx * p.x + by * p.y + bz * p.z)) +
                        std::fabs(b._halfExtents.z * (cx * p.x + cy * p.y + cz * p.z));
        const float distance = b._centre.x * p.x + b._centre.y * p.y + b._centre.z * p.z + p.w - r;
        if (!(distance < 0.0f))
            return false;
    }
    return true;
}

bool GlmInside(const ORIENTED_BOX& b, const glm::vec4* planes)
{
    static constexpr int ORDER[6] = {0, 2, 3, 4, 5, 1};
    const glm::vec3 x(b._axisX.x, b._axisX.y, b._axisX.z), y(b._axisY.x, b._axisY.y, b._axisY.z);
    const glm::vec3 z = glm::cross(x, y);
    const glm::vec3 c(b._centre.x, b._centre.y, b._centre.z);
    const glm::vec3 e(b._halfExtents.x, b._halfExtents.y, b._halfExtents.z);
    for (int index : ORDER)
    {
        const glm::vec3 n(planes[index]);
        const float r =
            glm::dot(glm::abs(e * glm::vec3(glm::dot(x, n), glm::dot(y, n), glm::dot(z, n))), glm::vec3(1));
        if (!(glm::dot(c, n) + planes[index].w - r < 0.0f))
            return false;
    }
    return true;
}

const SCENE& Scene()
{
    static SCENE* scene = []
    {
        SCENE* s = new SCENE;
        FRUSTUM::SetPerspective(s->frustum, 1.0f, 0.5f, 400.0f, 16.0f / 9.0f, 1.0f);
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> position(-300.0f, 300.0f), size(0.2f, 6.0f), unit(-1.0f, 1.0f);
        for (int i = 0; i < BOX_COUNT; ++i)
        {
            glm::vec3 a, b;
            do
            {
                a = glm::vec3(unit(random), unit(random), unit(random));
            } while (glm::length(a) < 0.1f);
            a = glm::normalize(a);
            do
            {
                b = glm::cross(a, glm::vec3(unit(random), unit(random), unit(random)));
            } while (glm::length(b) < 0.1f);
            b = glm::normalize(b);
            ORIENTED_BOX box;
            box._centre = VECTOR4{position(random), position(random), position(random) - 150.0f, 1.0f};
            box._halfExtents = VECTOR4{size(random), size(random), size(random), 0.0f};
            box._axisX = VECTOR4{a.x, a.y, a.z, 0.0f};
            box._axisY = VECTOR4{b.x, b.y, b.z, 0.0f};
            s->boxes.push_back(box);
            ORIENTED_BOX_FULL full;
            box.ToFull(full);
            s->fullBoxes.push_back(full);
            s->expectedVisible += ScalarInside(box, s->frustum._planes._planes);
        }
        return s;
    }();
    return *scene;
}

void ReportVisible(benchmark::State& state, int visible)
{
    state.counters["visible"] = double(visible);
    state.counters["mismatch"] = double(visible - Scene().expectedVisible);
    state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}

void BM_CullOrientedBoxes_Engine(benchmark::State& state)
{
    const SCENE& s = Scene();
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const ORIENTED_BOX& b : s.boxes)
            visible += b.IsInsidePlanes(s.frustum._planes._planes);
        benchmark::DoNotOptimize(visible);
    }
    ReportVisible(state, visible);
}

void BM_CullOrientedBoxesFull_Engine(benchmark::State& state)
{
    const SCENE& s = Scene();
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const ORIENTED_BOX_FULL& b : s.fullBoxes)
            visible += b.IsInsidePlanes(s.frustum._planes._planes);
        benchmark::DoNotOptimize(visible);
    }
    ReportVisible(state, visible);
}

void BM_CullOrientedBoxes_ScalarPeer(benchmark::State& state)
{
    const SCENE& s = Scene();
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const ORIENTED_BOX& b : s.boxes)
            visible += ScalarInside(b, s.frustum._planes._planes);
        benchmark::DoNotOptimize(visible);
    }
    ReportVisible(state, visible);
}

void BM_CullOrientedBoxes_GlmPeer(benchmark::State& state)
{
    const SCENE& s = Scene();
    glm::vec4 planes[6];
    for (int i = 0; i < 6; ++i)
    {
        const PLANE& p = s.frustum._planes._planes[i];
        planes[i] = glm::vec4(p.x, p.y, p.z, p.w);
    }
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const ORIENTED_BOX& b : s.boxes)
            visible += GlmInside(b, planes);
        benchmark::DoNotOptimize(visible);
    }
    ReportVisible(state, visible);
}
} // namespace

BENCHMARK(BM_CullOrientedBoxes_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullOrientedBoxesFull_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullOrientedBoxes_ScalarPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullOrientedBoxes_GlmPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
