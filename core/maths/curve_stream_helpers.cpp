// Colour and four-float vector stream helpers and the sRGB conversions.
#include "core/maths/curve_stream_helpers.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/stream.h"
#include "core/maths/vector_primitives.h"

#include <cstring>

namespace KMT
{
void WriteColorBgra(const u8* colour, BYTE_BUFFER& buffer)
{
    buffer.AppendByte(colour[2]);
    buffer.AppendByte(colour[1]);
    buffer.AppendByte(colour[0]);
    buffer.AppendByte(colour[3]);
}

void WriteVector4WFirst(const VECTOR4& vector, BYTE_BUFFER& buffer)
{
    buffer.AppendFloat(vector.w);
    buffer.AppendFloat(vector.x);
    buffer.AppendFloat(vector.y);
    buffer.AppendFloat(vector.z);
}

bool ReadVector4WFirst(VECTOR4& out, CHUNK_STREAM& stream)
{
    if (!stream.Fits(16))
        return false;
    u32 words[4];
    const u32 before = stream.GetPosition();
    stream.Read(words, 16);
    if (stream.GetPosition() - before != 16)
        return false;
    if (ENDIAN::IsSwapping())
    {
        for (u32& word : words)
            word = ENDIAN::Reverse32(word);
    }
    std::memcpy(&out.w, &words[0], 4);
    std::memcpy(&out.x, &words[1], 4);
    std::memcpy(&out.y, &words[2], 4);
    std::memcpy(&out.z, &words[3], 4);
    return true;
}

void ReadVector4FromStream(VECTOR4& out, STREAM& stream)
{
    stream.ReadF32(out.w);
    stream.ReadF32(out.x);
    stream.ReadF32(out.y);
    stream.ReadF32(out.z);
}

void ColorSrgbToLinear(float* out, const float* in)
{
    const __m128 base =
        _mm_set_ps(1.0f, (in[2] + 0.055f) / 1.055f, (in[1] + 0.055f) / 1.055f, (in[0] + 0.055f) / 1.055f);
    float powered[4];
    _mm_storeu_ps(powered, VectorPow(base, _mm_set1_ps(2.4f)));
    for (int c = 0; c < 3; ++c)
        out[c] = in[c] <= 0.04045f ? in[c] / 12.92f : powered[c];
    out[3] = in[3];
}

void ColorLinearToSrgb(float* out, const float* in)
{
    float powered[4];
    _mm_storeu_ps(powered, VectorPow(_mm_set_ps(1.0f, in[2], in[1], in[0]), _mm_set1_ps(0.41666666f)));
    for (int c = 0; c < 3; ++c)
        out[c] = in[c] <= 0.0031308f ? in[c] * 12.92f : 1.055f * powered[c] - 0.055f;
    out[3] = in[3];
}

void ColorBytesToLinear(float* out, const u8* colour)
{
    float in[4];
    for (int c = 0; c < 4; ++c)
        in[c] = colour[c] * 0.003921569f;
    ColorSrgbToLinear(out, in);
}
} // namespace KMT
