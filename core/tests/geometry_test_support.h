// Shared helpers of the geometry tests: a seeded random source, conversions to GLM (the
// independent reference; column-major, so engine rows are GLM columns) and comparisons.
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/plane.h"
#include "core/maths/vector.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace KMT::TEST
{
class RANDOM_SOURCE
{
public:
    explicit RANDOM_SOURCE(unsigned seed) : _engine(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(_engine); }
    VECTOR4 Point(float extent, float w = 1.0f)
    {
        return VECTOR4{Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent), w};
    }
    VECTOR4 UnitVector()
    {
        for (;;)
        {
            const VECTOR4 v = Point(1.0f, 0.0f);
            const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (l > 0.1f && l <= 1.0f)
                return VECTOR4{v.x / l, v.y / l, v.z / l, 0.0f};
        }
    }
    // A rotation from a random unit quaternion (double precision), rows as the engine keeps them.
    MATRIX Rotation()
    {
        double q[4];
        double n = 0.0;
        do
        {
            n = 0.0;
            for (double& c : q)
            {
                c = Uniform(-1.0f, 1.0f);
                n += c * c;
            }
        } while (n < 0.01 || n > 1.0);
        n = std::sqrt(n);
        const double x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
        MATRIX m{};
        m._rows[0] = VECTOR4{float(1 - 2 * (y * y + z * z)), float(2 * (x * y + w * z)),
                             float(2 * (x * z - w * y)), 0.0f};
        m._rows[1] = VECTOR4{float(2 * (x * y - w * z)), float(1 - 2 * (x * x + z * z)),
                             float(2 * (y * z + w * x)), 0.0f};
        m._rows[2] = VECTOR4{float(2 * (x * z + w * y)), float(2 * (y * z - w * x)),
                             float(1 - 2 * (x * x + y * y)), 0.0f};
        m._rows[3] = VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
        return m;
    }

private:
    std::mt19937 _engine;
};

inline glm::dvec3 ToGlm3(const VECTOR4& v)
{
    return glm::dvec3(v.x, v.y, v.z);
}
inline glm::dvec4 ToGlm4(const VECTOR4& v)
{
    return glm::dvec4(v.x, v.y, v.z, v.w);
}

// Engine matrices are row-vector matrices: p × M equals Mᵀ · p, and GLM's columns are our rows.
inline glm::dmat4 ToGlm(const MATRIX& m)
{
    glm::dmat4 g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = m(r, c);
    return g; // GLM's column r is our row r: g is Mᵀ
}
inline MATRIX FromGlm(const glm::mat4& g)
{
    MATRIX m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = g[r][c];
    return m;
}
// p × M in double precision through GLM (column vector on the transposed matrix).
inline glm::dvec4 TransformReference(const MATRIX& m, const VECTOR4& p)
{
    return ToGlm(m) * ToGlm4(p);
}

inline double PlaneValueReference(const PLANE& plane, const VECTOR4& p)
{
    return double(plane.x) * p.x + double(plane.y) * p.y + double(plane.z) * p.z + double(plane.w);
}

inline void ExpectNear3(const VECTOR4& a, const VECTOR4& b, double tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
inline void ExpectNear3(const VECTOR4& a, const glm::dvec3& b, double tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
inline void ExpectNearPlane(const PLANE& a, const PLANE& b, double tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}
inline bool HasNaN(const VECTOR4& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w);
}
} // namespace KMT::TEST
