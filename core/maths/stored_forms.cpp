// Half floats, packed four-vectors and the stream forms of quaternions, vectors, transforms
// and matrices.
#include "core/maths/stored_forms.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/stream.h"

#include <cstring>
#include <smmintrin.h>

namespace KMT
{
namespace
{
// One Read of n bytes; true only when the stream delivered all of them.
bool ReadAll(CHUNK_STREAM& stream, void* destination, u32 n)
{
    const u32 before = stream.GetPosition();
    stream.Read(destination, n);
    return stream.GetPosition() - before == n;
}

// The words of a stored run in the calling thread's byte order.
void DecodeWords(const u8* bytes, float* out, u32 count)
{
    const bool swapping = ENDIAN::IsSwapping() != 0;
    for (u32 i = 0; i < count; ++i)
    {
        u32 word;
        std::memcpy(&word, bytes + 4 * i, 4);
        if (swapping)
            word = ENDIAN::Reverse32(word);
        std::memcpy(&out[i], &word, 4);
    }
}

bool ReadPaddedWord(CHUNK_STREAM& stream, float& out)
{
    u32 word = 0;
    if (!ReadAll(stream, &word, 4))
        return false;
    ENDIAN::Swap32InPlace(&word);
    std::memcpy(&out, &word, 4);
    return true;
}
} // namespace

u16 FloatToHalf(float value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    const u32 sign = (bits >> 16) & 0x8000u;
    const u32 exponent = (bits >> 23) & 0xFFu;
    const u32 mantissa = bits & 0x7FFFFFu;
    const i32 e = static_cast<i32>(exponent) - 112;
    if (e > 0)
    {
        if (exponent == 255)
        {
            if (mantissa == 0)
                return static_cast<u16>(sign | 0x7C00u);
            const u32 kept = mantissa >> 13;
            // A NaN whose payload lies below the kept bits must not turn into infinity.
            return static_cast<u16>(sign | 0x7C00u | kept | (kept == 0 ? 1u : 0u));
        }
        if (e > 30)
            return static_cast<u16>(sign | 0x7C00u);
        return static_cast<u16>(sign | (static_cast<u32>(e) << 10) | (mantissa >> 13));
    }
    if (e >= -10)
        return static_cast<u16>(sign | (((mantissa | 0x800000u) >> (1 - e)) >> 13));
    return 0;
}

void PackVector4To16(u16 out[4], const VECTOR4& v)
{
    const __m128 scaled = _mm_mul_ps(_mm_add_ps(Load(v), _mm_set1_ps(1.0f)), _mm_set1_ps(32767.0f));
    __m128i words = _mm_cvtps_epi32(scaled);
    words = _mm_min_epi32(_mm_max_epi32(words, _mm_setzero_si128()), _mm_set1_epi32(65534));
    alignas(16) i32 lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), words);
    for (u32 i = 0; i < 4; ++i)
        out[i] = static_cast<u16>(lanes[i]);
}

bool ReadQuaternion(QUATERNION& out, CHUNK_STREAM& stream)
{
    u8 bytes[16];
    if (!ReadAll(stream, bytes, 16))
        return false;
    float words[4];
    DecodeWords(bytes, words, 4);
    out.w = words[0];
    out.x = words[1];
    out.y = words[2];
    out.z = words[3];
    return true;
}

bool ReadVector3(float out[3], CHUNK_STREAM& stream)
{
    u8 bytes[12];
    if (!ReadAll(stream, bytes, 12))
        return false;
    DecodeWords(bytes, out, 3);
    return true;
}

bool ReadVector2(float out[2], CHUNK_STREAM& stream)
{
    u8 bytes[8];
    if (!ReadAll(stream, bytes, 8))
        return false;
    DecodeWords(bytes, out, 2);
    return true;
}

bool ReadVector3Padded(VECTOR4& out, CHUNK_STREAM& stream)
{
    VECTOR4 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (!ReadPaddedWord(stream, v.x) || !ReadPaddedWord(stream, v.y) || !ReadPaddedWord(stream, v.z))
        return false;
    out = v;
    return true;
}

bool ReadTransform(TRANSFORM& out, CHUNK_STREAM& stream)
{
    if (!stream.Fits(40))
        return false;
    TRANSFORM t;
    if (!ReadQuaternion(t._rotation, stream) || !ReadVector3Padded(t._translation, stream) ||
        !ReadVector3Padded(t._scale, stream))
        return false;
    t._translation.w = 0.0f;
    t._scale.w = 1.0f;
    out = t;
    return true;
}

void WriteTransform(const TRANSFORM& transform, STREAM& stream)
{
    const QUATERNION& r = transform._rotation;
    stream.WriteF32(r.w).WriteF32(r.x).WriteF32(r.y).WriteF32(r.z);
    stream.WriteF32(transform._translation.x)
        .WriteF32(transform._translation.y)
        .WriteF32(transform._translation.z);
    stream.WriteF32(transform._scale.x).WriteF32(transform._scale.y).WriteF32(transform._scale.z);
}

void WriteVector2(const float v[2], BYTE_BUFFER& buffer)
{
    buffer.AppendFloat(v[0]);
    buffer.AppendFloat(v[1]);
}

bool ReadMatrix(MATRIX& m, CHUNK_STREAM& stream)
{
    u8 bytes[64];
    if (!ReadAll(stream, bytes, 64))
        return false;
    float words[16];
    DecodeWords(bytes, words, 16);
    for (u32 i = 0; i < 16; ++i)
        m._m[15 - i] = words[i];
    return true;
}

void WriteMatrix(const MATRIX& m, STREAM& stream)
{
    for (u32 i = 0; i < 16; ++i)
        stream.WriteF32(m._m[15 - i]);
}

void MATRIX::WriteTo(const MATRIX& m, BYTE_BUFFER& buffer)
{
    float reversed[16];
    for (u32 i = 0; i < 16; ++i)
        reversed[i] = m._m[15 - i];
    buffer.Append(reversed, sizeof(reversed));
}
} // namespace KMT
