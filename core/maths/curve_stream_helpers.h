// Helpers that move colours and four-float vectors between memory and the engine's streams, and
// convert colours between sRGB and linear light.
#pragma once

#include "core/maths/vector.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class STREAM;

// Colour bytes R, G, B, A appended as B, G, R, A.
void WriteColorBgra(const u8* colour, BYTE_BUFFER& buffer);
// w, x, y, z in the machine's byte order.
void WriteVector4WFirst(const VECTOR4& vector, BYTE_BUFFER& buffer);
// 16 bytes as w, x, y, z, swapped when the thread swaps; false (vector unchanged) when truncated.
bool ReadVector4WFirst(VECTOR4& out, CHUNK_STREAM& stream);
// Four floats read as w, x, y, z.
void ReadVector4FromStream(VECTOR4& out, STREAM& stream);

// Float colours R, G, B, A; alpha is copied, never converted.
void ColorSrgbToLinear(float* out, const float* in);
void ColorLinearToSrgb(float* out, const float* in);
void ColorBytesToLinear(float* out, const u8* colour);
} // namespace KMT
