// CURVE_SET: time range, copy, crop, curve references and the binary stream form.
#include "core/maths/curve_set.h"

#include "core/chunk_stream.h"
#include "core/stream.h"
#include "core/maths/curve_keys.h"

#include <cstring>

namespace KMT
{
namespace
{
void WriteText(STREAM& stream, const STRING& text)
{
    stream.WriteI32(text.GetLength());
    if (text.GetLength() > 0)
        stream.Write(text.GetData(), static_cast<u32>(text.GetLength()));
}

float Min3(float a, float b, float c)
{
    const float m = b < a ? b : a;
    return c < m ? c : m;
}
float Max3(float a, float b, float c)
{
    const float m = b > a ? b : a;
    return c > m ? c : m;
}

// One curve of the stream form: false when its data is cut short.
bool ReadCurve(CHUNK_STREAM& stream, CURVE& curve)
{
    u8 version = 0;
    if (!stream.Fits(1))
        return false;
    stream.ReadByte(version);
    if (version != 1)
        return true;
    if (curve._name.Read(stream) < 0)
        return false;
    if (!CURVE::ReadKeys(stream, curve._keys))
        return false;
    curve.UpdateTimeRange();
    return true;
}
} // namespace

CURVE_SET::~CURVE_SET()
{
    Clear();
}

void CURVE_SET::Clear()
{
    DeleteCurves(_curves);
}

CURVE* CURVE_SET::FindCurve(const char* name) const
{
    const char* wanted = name ? name : "";
    const size_t length = std::strlen(wanted);
    for (CURVE* curve : _curves)
    {
        if (static_cast<size_t>(curve->_name.GetLength()) == length &&
            std::memcmp(curve->_name.GetData(), wanted, length) == 0)
            return curve;
    }
    return nullptr;
}

void CURVE_SET::UpdateTimeRange()
{
    const u32 count = _curves.GetCount();
    if (count == 0)
    {
        _startTime = 0.0f;
        _endTime = 0.0f;
        return;
    }
    float start = _curves[0]->_startTime;
    float end = _curves[0]->_endTime;
    for (u32 i = 1; i < count; ++i)
    {
        const CURVE& curve = *_curves[i];
        start = Min3(start, curve._startTime, curve._endTime);
        end = Max3(end, curve._startTime, curve._endTime);
    }
    _startTime = start;
    _endTime = end;
}

void CURVE_SET::CopyFrom(const CURVE_SET& other)
{
    if (&other == this)
        return;
    Clear();
    for (const CURVE* curve : other._curves)
        _curves.PushBack(new CURVE(*curve));
    _uuid = other._uuid;
    _runtimeId = other._runtimeId;
    _name = other._name;
    _startTime = other._startTime;
    _endTime = other._endTime;
}

void CURVE_SET::Crop(float from, float to)
{
    for (CURVE* curve : _curves)
        curve->Crop(from, to);
    UpdateTimeRange();
}

bool CURVE_SET::ResolveCurve(CURVE_REF& ref) const
{
    if (ref._index == CURVE_REF::UNRESOLVED)
    {
        ref._index = CURVE_REF::MISSING;
        const char* wanted = ref._name ? ref._name : "";
        const size_t length = std::strlen(wanted);
        for (u32 i = 0; i < _curves.GetCount(); ++i)
        {
            const STRING& name = _curves[i]->_name;
            if (static_cast<size_t>(name.GetLength()) == length &&
                std::memcmp(name.GetData(), wanted, length) == 0)
            {
                ref._index = static_cast<i32>(i);
                break;
            }
        }
    }
    // An index of a list that has since shrunk names nothing.
    return ref._index >= 0 && static_cast<u32>(ref._index) < _curves.GetCount() &&
           _curves[static_cast<u32>(ref._index)]->_keys.GetCount() > 0;
}

bool CURVE_SET::Read(CHUNK_STREAM& stream)
{
    if (!stream.Fits(1))
        return false;
    u8 version = 0;
    stream.ReadByte(version);
    if (version != 1)
        return true;
    STRING uuid;
    STRING name;
    if (uuid.Read(stream) < 0 || name.Read(stream) < 0 || !stream.Fits(4))
        return false;
    u32 count = 0;
    stream.ReadU32(count);
    // Every curve takes at least its version byte.
    if (count > stream.GetRemaining())
        return false;
    ARRAY<CURVE*> read;
    read.Reserve(count);
    bool ok = true;
    for (u32 i = 0; i < count && ok; ++i)
    {
        CURVE* curve = new CURVE();
        ok = ReadCurve(stream, *curve);
        read.PushBack(curve);
    }
    if (!ok)
    {
        DeleteCurves(read);
        return false;
    }
    _uuid = uuid;
    _name = name;
    for (CURVE* curve : read)
        _curves.PushBack(curve);
    UpdateTimeRange();
    return true;
}

void CURVE_SET::Write(STREAM& stream) const
{
    stream.WriteU8(1);
    WriteText(stream, _uuid);
    WriteText(stream, _name);
    stream.WriteI32(static_cast<i32>(_curves.GetCount()));
    for (const CURVE* curve : _curves)
    {
        stream.WriteU8(1);
        WriteText(stream, curve->_name);
        CURVE::WriteKeys(stream, curve->_keys);
    }
}
} // namespace KMT
