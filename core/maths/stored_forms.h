// Stored and packed forms of maths values: half floats, packed unit four-vectors and the
// readers and writers that move quaternions, vectors, transforms and matrices through streams.
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/quaternion.h"
#include "core/maths/transform.h"
#include "core/maths/vector.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class BYTE_BUFFER;
class STREAM;

// IEEE binary16 by truncation; overflow gives infinity, NaN stays NaN, tiny values give 0.
u16 FloatToHalf(float value);
// Each component in [-1, 1] to round((c + 1)·32767) clamped to [0, 65534], in x, y, z, w order.
void PackVector4To16(u16 out[4], const VECTOR4& v);

// The readers take the stored words in the calling thread's byte order. When the stream does not
// hold all the stored bytes they answer false and leave out as it was.
bool ReadQuaternion(QUATERNION& out, CHUNK_STREAM& stream); // stored w, x, y, z
bool ReadVector3(float out[3], CHUNK_STREAM& stream);
bool ReadVector2(float out[2], CHUNK_STREAM& stream);
bool ReadVector3Padded(VECTOR4& out, CHUNK_STREAM& stream); // w set to 0
// 40 bytes: rotation w, x, y, z; translation x, y, z (w 0); scale x, y, z (w 1).
bool ReadTransform(TRANSFORM& out, CHUNK_STREAM& stream);
void WriteTransform(const TRANSFORM& transform, STREAM& stream);
// Appends x and y as native words.
void WriteVector2(const float v[2], BYTE_BUFFER& buffer);

// Sixteen floats from element 15 down to element 0.
bool ReadMatrix(MATRIX& m, CHUNK_STREAM& stream);
void WriteMatrix(const MATRIX& m, STREAM& stream);
} // namespace KMT
