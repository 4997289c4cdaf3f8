// The kernel-side forms of curves: editor tool data (DATA_NODE) and the "DiriviCurve" saved
// state (PROPERTY_TREE), for CURVE, CURVE_KEY and CURVE_SET.
#include "core/maths/curve.h"
#include "core/string.h"
#include "core/maths/curve_keys.h"
#include "core/maths/curve_set.h"

#include "kernel/io/data_node.h"
#include "kernel/io/property_tree.h"

#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 TOOL_POINT_FIELDS = 6;

void AddPair(const PROPERTY_NODE& parent, const char* name, float time, float value)
{
    const PROPERTY_NODE pair = parent.AddObject(name);
    if (!pair.IsValid())
        return;
    pair.AddFloat("Time", time);
    pair.AddFloat("Value", value);
}

// Float payloads are read without a kind check: every record has its 4-byte payload.
bool ReadFloat(const PROPERTY_NODE& node, const char* name, float& out)
{
    const u8* record = node.GetTree()->FindChild(name, node.GetRecord());
    if (record == nullptr)
        return false;
    std::memcpy(&out, record + 8, 4);
    return true;
}

// Both values found are stored; true only when the pair object and both values are there.
bool ReadPair(const PROPERTY_NODE& parent, const char* name, float& time, float& value)
{
    const PROPERTY_NODE pair = parent.FindObject(name);
    if (!pair.IsValid())
        return false;
    const bool hasTime = ReadFloat(pair, "Time", time);
    const bool hasValue = ReadFloat(pair, "Value", value);
    return hasTime && hasValue;
}

bool NameIs(const DATA_NODE& node, const char* name)
{
    return std::strcmp(node.GetName().GetData(), name) == 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Saved state

void CURVE_KEY::SaveState(const CURVE_KEY& key, const PROPERTY_NODE& node)
{
    const PROPERTY_NODE keyNode = node.AddObject("Key");
    if (!keyNode.IsValid())
        return;
    AddPair(keyNode, "Pos", key._time, key._value);
    AddPair(keyNode, "TanIn", key._inTime, key._inValue);
    AddPair(keyNode, "TanOut", key._outTime, key._outValue);
}

bool CURVE_KEY::LoadState(CURVE_KEY& out, const PROPERTY_NODE& element)
{
    if (!element.IsValid())
        return false;
    const PROPERTY_NODE keyNode = element.FindObject("Key");
    if (!keyNode.IsValid())
        return false;
    bool ok = ReadPair(keyNode, "Pos", out._time, out._value);
    ok &= ReadPair(keyNode, "TanIn", out._inTime, out._inValue);
    ok &= ReadPair(keyNode, "TanOut", out._outTime, out._outValue);
    return ok;
}

void CURVE::SaveState(const PROPERTY_NODE& node) const
{
    const PROPERTY_NODE curve = node.AddObject("DiriviCurve");
    if (!curve.IsValid())
        return;
    curve.GetTree()->SetString("Name", _name.GetData(), curve.GetRecord());
    const PROPERTY_NODE keys = curve.AddArray("Keys");
    if (!keys.IsValid())
        return;
    for (const CURVE_KEY& key : _keys)
    {
        const PROPERTY_NODE element = keys.AddArrayObject();
        if (!element.IsValid())
            return;
        CURVE_KEY::SaveState(key, element);
    }
}

bool CURVE::LoadState(const PROPERTY_NODE& node)
{
    if (!node.IsValid())
        return false;
    const PROPERTY_NODE curve = node.FindObject("DiriviCurve");
    if (!curve.IsValid())
        return false;
    const u8* name = curve.GetTree()->FindChild("Name", curve.GetRecord());
    // A "Name" of another kind has no length to read.
    if (name != nullptr && PROPERTY_TREE::GetKind(name) == PK_STRING)
    {
        const u32 length = PROPERTY_TREE::LoadU32(name + 8);
        if (length < PROPERTY_TREE::BLOCK_SIZE)
            _name.Assign(reinterpret_cast<const char*>(name + 12), static_cast<i32>(length));
    }
    _keys.Clear();
    const PROPERTY_NODE keys = curve.Find("Keys");
    if (!keys.IsValid())
        return false;
    _keys.Reserve(keys.ChildCount());
    bool ok = true;
    for (PROPERTY_NODE element = keys.FirstChild(); element.IsValid(); element = element.NextSibling())
    {
        CURVE_KEY key{};
        if (!CURVE_KEY::LoadState(key, element))
        {
            ok = false;
            break;
        }
        _keys.PushBack(key);
    }
    UpdateTimeRange();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Tool data

bool CURVE::ReadToolDataPoint(CURVE_KEY& out, const DATA_NODE& point, float scale)
{
    const DATA_NODE* d = point.FindChild("d");
    if (d == nullptr)
        return false;
    const STRING text = d->ValueToText(STRING());
    float fields[TOOL_POINT_FIELDS];
    u32 count = 0;
    const char* at = text.GetData();
    char piece[64];
    while (*at && count < TOOL_POINT_FIELDS)
    {
        while (IsAsciiBlank(*at))
            ++at;
        if (!*at)
            break;
        const char* start = at;
        while (*at && !IsAsciiBlank(*at))
            ++at;
        // A piece longer than any number is cut; atof reads its head, as it would the whole.
        const size_t length = static_cast<size_t>(at - start) < sizeof(piece) - 1
                                  ? static_cast<size_t>(at - start)
                                  : sizeof(piece) - 1;
        std::memcpy(piece, start, length);
        piece[length] = 0;
        fields[count++] = static_cast<float>(std::atof(piece));
    }
    // The key needs all six numbers: a shorter point is rejected.
    if (count < TOOL_POINT_FIELDS)
        return false;
    out._time = fields[0] * scale;
    out._value = fields[1];
    out._inTime = fields[2] * scale;
    out._inValue = fields[3];
    out._outTime = fields[4] * scale;
    out._outValue = fields[5];
    return true;
}

void CURVE::Load(const DATA_NODE& node, float scale)
{
    _name = DATA_NODE::Select(DATA_NODE_REF(&node), "name").GetText(STRING());
    _keys.Clear();
    for (u32 i = 0; i < node.GetChildCount(); ++i)
    {
        const DATA_NODE* child = node.GetChildAt(i);
        if (child == nullptr || !NameIs(*child, "PT"))
            continue;
        CURVE_KEY key{};
        if (ReadToolDataPoint(key, *child, scale))
            _keys.PushBack(key);
    }
    SortKeysByTime();
    UpdateTimeRange();
}

void CURVE_SET::LoadToolData(const DATA_NODE* node)
{
    if (node == nullptr)
        return;
    if (const DATA_NODE* parent = node->GetParent())
    {
        const DATA_NODE_REF start(parent);
        _uuid = DATA_NODE::Select(start, "QUuid/value").GetText(_uuid);
        const DATA_NODE_REF runtimeId = DATA_NODE::Select(start, "runtimeId");
        _runtimeId = runtimeId ? static_cast<u64>(runtimeId.GetInt64()) : 0;
        _name = DATA_NODE::Select(start, "name").GetText(STRING());
    }
    LoadCurves(*node);
}

void CURVE_SET::LoadCurves(const DATA_NODE& node)
{
    for (u32 i = 0; i < node.GetChildCount(); ++i)
    {
        const DATA_NODE* child = node.GetChildAt(i);
        if (child == nullptr)
            continue;
        const STRING& childName = child->GetName();
        if (childName.GetLength() < 5 || std::strncmp(childName.GetData(), "CURVE", 5) != 0)
            continue;
        const STRING name = DATA_NODE::Select(DATA_NODE_REF(child), "name").GetText(STRING());
        CURVE* curve = FindCurve(name.GetData());
        if (curve == nullptr)
        {
            curve = new CURVE();
            curve->_name = name;
            _curves.PushBack(curve);
        }
        curve->Load(*child, TOOL_DATA_TIME_SCALE);
    }
    UpdateTimeRange();
}
} // namespace KMT
