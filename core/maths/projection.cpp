// Projection matrices (perspective in several depth conventions, orthographic) in the
// row-vector convention: clip = (x, y, z, 1) × m.
#include "core/maths/matrix.h"

#include "core/maths/maths_constants.h"
#include "core/maths/vector_primitives.h"

namespace KMT
{
void MATRIX::SetPerspective(MATRIX& m, float fovX, float fovY, float n, float f, float zoom)
{
    m = MATRIX_ZERO;
    m(0, 0) = 1.0f / (Tan(fovX * 0.5f) * zoom);
    m(1, 1) = 1.0f / (Tan(fovY * 0.5f) * zoom);
    m(2, 2) = -(n + f) / (f - n);
    m(2, 3) = -1.0f;
    m(3, 2) = -2.0f * f * n / (f - n);
}

void MATRIX::SetPerspectiveDepth01(MATRIX& m, float fovX, float fovY, float n, float f, float zoom,
                                   bool reversed)
{
    m = MATRIX_ZERO;
    m(0, 0) = 1.0f / (Tan(fovX * 0.5f) * zoom);
    m(1, 1) = 1.0f / (Tan(fovY * 0.5f) * zoom);
    m(2, 3) = -1.0f;
    if (reversed)
    {
        m(2, 2) = n / (f - n);
        m(3, 2) = n * f / (f - n);
    }
    else
    {
        m(2, 2) = -f / (f - n);
        m(3, 2) = -n * f / (f - n);
    }
}

void MATRIX::SetPerspectiveOffCenter(MATRIX& m, float l, float r, float b, float t, float n, float f)
{
    m = MATRIX_ZERO;
    m(0, 0) = 2.0f * n / (r - l);
    m(1, 1) = 2.0f * n / (t - b);
    m(2, 0) = (l + r) / (r - l);
    m(2, 1) = (b + t) / (t - b);
    m(2, 2) = (n + f) / (n - f);
    m(2, 3) = -1.0f;
    m(3, 2) = 2.0f * f * n / (n - f);
}

void MATRIX::SetPerspectiveOffCenterDepth01(MATRIX& m, float l, float r, float b, float t, float n, float f,
                                            bool reversed)
{
    m = MATRIX_ZERO;
    m(0, 0) = 2.0f * n / (r - l);
    m(1, 1) = 2.0f * n / (t - b);
    m(2, 0) = (l + r) / (r - l);
    m(2, 1) = (b + t) / (t - b);
    if (reversed)
    {
        m(2, 2) = n / (f - n);
        m(2, 3) = -1.0f;
        m(3, 2) = n * f / (f - n);
    }
    else
    {
        m(2, 2) = f / (f - n);
        m(2, 3) = 1.0f;
        m(3, 2) = -n * f / (f - n);
    }
}

void MATRIX::SetPerspectiveWindow(MATRIX& m, float fovX, float aspect, float n, float f, float scale,
                                  float centreX, float centreY, bool reversed)
{
    const float w = Tan(fovX * 0.5f) * n;
    const float h = w / aspect;
    SetPerspectiveOffCenterDepth01(m, centreX - w * scale, centreX + w * scale, centreY - h * scale,
                                   centreY + h * scale, n, f, reversed);
}

void MATRIX::SetOrthographic(MATRIX& m, float l, float r, float b, float t, float n, float f, bool reversed)
{
    m = MATRIX_ZERO;
    m(0, 0) = 2.0f / (r - l);
    m(1, 1) = 2.0f / (t - b);
    m(3, 0) = (l + r) / (l - r);
    m(3, 1) = (b + t) / (b - t);
    m(3, 3) = 1.0f;
    if (reversed)
    {
        m(2, 2) = 1.0f / (n - f);
        m(3, 2) = f / (f - n);
    }
    else
    {
        m(2, 2) = 1.0f / (f - n);
        m(3, 2) = n / (n - f);
    }
}

void MATRIX::SetOrthographicHalfDepth(MATRIX& m, float l, float r, float b, float t, float n, float f)
{
    m = MATRIX_ZERO;
    m(0, 0) = 2.0f / (r - l);
    m(1, 1) = 2.0f / (t - b);
    m(2, 2) = 1.0f / (f - n);
    m(3, 0) = -(l + r) / (r - l);
    m(3, 1) = -(t + b) / (t - b);
    m(3, 2) = f / (f - n);
    m(3, 3) = 1.0f;
}
} // namespace KMT
