// Lane-wise floating remainder and scalar wrappers over the four-lane primitives.
#include "core/maths/scalar_maths.h"

#include "core/maths/vector_primitives.h"

#include <climits>
#include <cmath>

namespace KMT
{
void VectorFmod(__m128* out, __m128 x, __m128 y)
{
    __m128 r = _mm_rcp_ps(y);
    r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, y), r));
    const __m128 q0 = _mm_mul_ps(x, r);
    const __m128 q = _mm_sub_ps(_mm_add_ps(q0, q0), _mm_mul_ps(_mm_mul_ps(r, y), q0));
    const __m128 absQ = AbsLanes(q);
    const __m128 absX = AbsLanes(x);
    const __m128 absY = AbsLanes(y);
    const __m128 t = _mm_round_ps(absQ, _MM_FROUND_TO_ZERO);
    const __m128 one = _mm_set1_ps(1.0f);
    // The estimated quotient may be one off either way: settle the count against |x|.
    __m128 n = Select(_mm_cmplt_ps(absX, _mm_mul_ps(t, absY)), _mm_sub_ps(t, one), t);
    const __m128 next = _mm_add_ps(t, one);
    n = Select(_mm_cmplt_ps(absX, _mm_mul_ps(next, absY)), n, next);
    const __m128 signedN = _mm_or_ps(n, _mm_and_ps(q, SignMask()));
    __m128 result = _mm_sub_ps(x, _mm_mul_ps(signedN, y));
    const __m128 inf = _mm_set1_ps(__builtin_inff());
    const __m128 xInfinite = _mm_cmpeq_ps(absX, inf);
    result =
        Select(_mm_or_ps(_mm_cmpge_ps(absQ, _mm_set1_ps(1048576.0f)), xInfinite), _mm_setzero_ps(), result);
    // Special values, the first listed winning.
    result = Select(_mm_cmpunord_ps(y, y), y, result);
    result = Select(_mm_cmpunord_ps(x, x), x, result);
    result = Select(_mm_or_ps(xInfinite, _mm_cmpeq_ps(y, _mm_setzero_ps())), AllBitsMask(), result);
    result = Select(_mm_cmpeq_ps(x, _mm_setzero_ps()), x, result);
    *out = result;
}

float Fmod(float x, float y)
{
    __m128 out;
    VectorFmod(&out, _mm_set1_ps(x), _mm_set1_ps(y));
    return _mm_cvtss_f32(out);
}

float Cos(float x)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(x), &s, &c);
    return _mm_cvtss_f32(c);
}

void SinCos(float x, float* cosine, float* sine)
{
    __m128 s, c;
    VectorSinCos(_mm_set1_ps(x), &s, &c);
    *cosine = _mm_cvtss_f32(c);
    *sine = _mm_cvtss_f32(s);
}

float Atan(float x)
{
    if (x > -8000.0f && x < 8000.0f)
        return _mm_cvtss_f32(VectorAtan(_mm_set1_ps(x)));
    return x < 0.0f ? -1.5707964f : 1.5707964f;
}

i32 TruncateToInt(double number)
{
    if (!(number > static_cast<double>(INT_MIN) - 1.0 && number < static_cast<double>(INT_MAX) + 1.0))
        return INT_MIN;
    return static_cast<i32>(std::trunc(number));
}
} // namespace KMT
