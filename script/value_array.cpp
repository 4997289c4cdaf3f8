// VALUE_ARRAY and its boxes: the per-kind pools, appends, copies, text forms and the watching of
// the script interfaces held in interface boxes.
#include "script/value_array.h"

#include "script/script_interface.h"

#include "object_model/com_instance.h"

#include "core/array.h"

#include <cstring>

namespace KMT
{
namespace
{
// Pools live for the whole program; their boxes are freed at exit.
struct VALUE_BOX_POOLS
{
    ARRAY<VALUE_BOX*> _free[BOX_KIND_COUNT];
    ~VALUE_BOX_POOLS() { Release(); }
    void Release()
    {
        for (ARRAY<VALUE_BOX*>& pool : _free)
        {
            for (VALUE_BOX* box : pool)
                delete box;
            pool.Clear();
        }
    }
};

VALUE_BOX_POOLS& Pools()
{
    static VALUE_BOX_POOLS pools;
    return pools;
}

void AppendFloats(STRING& out, const char* prefix, const float* values, const u32* order, u32 n)
{
    out.AppendCString(prefix);
    for (u32 i = 0; i < n; ++i)
        out.AppendFormat(i == 0 ? "%g" : ", %g", static_cast<double>(values[order[i]]));
    out.AppendCString("]");
}
} // namespace

u32 GetValueBoxPoolCount(u32 kind)
{
    return kind < BOX_KIND_COUNT ? Pools()._free[kind].GetCount() : 0;
}

void ReleaseValueBoxPools()
{
    Pools().Release();
}

VALUE_ARRAY::~VALUE_ARRAY()
{
    Clear();
}

VALUE_BOX* VALUE_ARRAY::Append(u32 kind)
{
    if (_count >= CAPACITY || kind >= BOX_KIND_COUNT)
        return nullptr;
    ARRAY<VALUE_BOX*>& pool = Pools()._free[kind];
    VALUE_BOX* box;
    if (!pool.IsEmpty())
    {
        box = pool.GetLastElement();
        pool.PopBack();
    }
    else
    {
        box = new VALUE_BOX();
        box->_kind = kind;
    }
    _boxes[_count++] = box;
    return box;
}

bool VALUE_ARRAY::PushNil()
{
    return Append(BOX_NIL) != nullptr;
}

bool VALUE_ARRAY::PushBool(bool value)
{
    VALUE_BOX* box = Append(BOX_BOOL);
    if (box)
        box->_bool = value;
    return box != nullptr;
}

bool VALUE_ARRAY::PushFloat(float value)
{
    VALUE_BOX* box = Append(BOX_FLOAT);
    if (box)
        box->_values[0] = value;
    return box != nullptr;
}

bool VALUE_ARRAY::PushString(const char* text)
{
    VALUE_BOX* box = Append(BOX_STRING);
    if (box)
        box->_text = text ? text : "";
    return box != nullptr;
}

bool VALUE_ARRAY::PushString(const STRING& text)
{
    VALUE_BOX* box = Append(BOX_STRING);
    if (box)
        box->_text = text;
    return box != nullptr;
}

static bool PushFloats(VALUE_BOX* box, const float* values, u32 n)
{
    if (box == nullptr)
        return false;
    std::memset(box->_values, 0, sizeof(box->_values));
    std::memcpy(box->_values, values, n * sizeof(float));
    return true;
}

bool VALUE_ARRAY::PushAngle3d(const float value[3])
{
    return PushFloats(Append(BOX_ANGLE_3D), value, 3);
}

bool VALUE_ARRAY::PushPoint2d(const float value[2])
{
    return PushFloats(Append(BOX_POINT_2D), value, 2);
}

bool VALUE_ARRAY::PushVector(const float value[4])
{
    return PushFloats(Append(BOX_VECTOR), value, 4);
}

bool VALUE_ARRAY::Push8Bytes(const void* bytes)
{
    return PushFloats(Append(BOX_POINT_2D), static_cast<const float*>(bytes), 2);
}

bool VALUE_ARRAY::Push16Bytes(const void* bytes)
{
    return PushFloats(Append(BOX_VECTOR), static_cast<const float*>(bytes), 4);
}

bool VALUE_ARRAY::PushQuaternion(const float value[4])
{
    return PushFloats(Append(BOX_QUATERNION), value, 4);
}

bool VALUE_ARRAY::PushColor(u32 color)
{
    VALUE_BOX* box = Append(BOX_COLOR);
    if (box)
        box->_color = color;
    return box != nullptr;
}

bool VALUE_ARRAY::PushColorFloat(const float value[4])
{
    return PushFloats(Append(BOX_COLOR_FLOAT), value, 4);
}

bool VALUE_ARRAY::PushHandle(const COM_HANDLE& handle)
{
    VALUE_BOX* box = Append(BOX_HANDLE);
    if (box)
        box->_handle.Copy(handle);
    return box != nullptr;
}

bool VALUE_ARRAY::PushInterface(SCRIPT_INTERFACE* scriptInterface)
{
    VALUE_BOX* box = Append(BOX_INTERFACE);
    if (box == nullptr)
        return false;
    box->_interface = scriptInterface;
    if (scriptInterface != nullptr)
        scriptInterface->GetWatchers().AddListener(this);
    return true;
}

bool VALUE_ARRAY::PushGlobalPath(const char* path)
{
    VALUE_BOX* box = Append(BOX_GLOBAL_PATH);
    if (box)
        box->_text = path ? path : "";
    return box != nullptr;
}

bool VALUE_ARRAY::PushCopy(const VALUE_BOX& source)
{
    switch (source._kind)
    {
    case BOX_NIL:
        return PushNil();
    case BOX_BOOL:
        return PushBool(source._bool);
    case BOX_FLOAT:
        return PushFloat(source._values[0]);
    case BOX_STRING:
        return PushString(source._text);
    case BOX_ANGLE_3D:
    case BOX_POINT_2D:
    case BOX_VECTOR:
    case BOX_QUATERNION:
    case BOX_COLOR_FLOAT:
        return PushFloats(Append(source._kind), source._values, 4);
    case BOX_COLOR:
        return PushColor(source._color);
    case BOX_HANDLE:
        return PushHandle(source._handle);
    case BOX_INTERFACE:
        return PushInterface(source._interface);
    case BOX_GLOBAL_PATH:
        return PushGlobalPath(source._text.GetData());
    default:
        return false;
    }
}

void VALUE_ARRAY::StopWatching(SCRIPT_INTERFACE* scriptInterface, u32 ignoredIndex)
{
    // Another box of this array may still hold the same interface: keep watching for it.
    for (u32 i = 0; i < _count; ++i)
        if (i != ignoredIndex && _boxes[i] != nullptr && _boxes[i]->_kind == BOX_INTERFACE &&
            _boxes[i]->_interface == scriptInterface)
            return;
    scriptInterface->GetWatchers().RemoveListener(this);
}

void VALUE_ARRAY::ReleaseBox(u32 index)
{
    VALUE_BOX* box = _boxes[index];
    if (box->_kind == BOX_INTERFACE && box->_interface != nullptr)
    {
        StopWatching(box->_interface, index);
        box->_interface = nullptr;
    }
    if (box->_kind == BOX_HANDLE)
        box->_handle.Release();
    if (box->_kind == BOX_STRING || box->_kind == BOX_GLOBAL_PATH)
        box->_text.SetLength(0);
    _boxes[index] = nullptr;
    if (box->_kind < BOX_KIND_COUNT)
        Pools()._free[box->_kind].PushBack(box);
    else
        delete box;
}

void VALUE_ARRAY::Clear()
{
    for (u32 i = 0; i < _count; ++i)
        ReleaseBox(i);
    _count = 0;
}

void VALUE_ARRAY::RemoveFront(u32 n)
{
    if (n > _count)
        n = _count;
    for (u32 i = 0; i < n; ++i)
        ReleaseBox(i);
    for (u32 i = n; i < _count; ++i)
        _boxes[i - n] = _boxes[i];
    for (u32 i = _count - n; i < _count; ++i)
        _boxes[i] = nullptr;
    _count -= n;
}

void VALUE_ARRAY::Assign(const VALUE_ARRAY& other)
{
    if (&other == this)
        return;
    Clear();
    for (u32 i = 0; i < other._count; ++i)
        PushCopy(*other._boxes[i]);
}

void AppendBoxText(const VALUE_BOX& box, STRING& out)
{
    static const u32 IN_ORDER[4] = {0, 1, 2, 3};
    static const u32 COLOR_FLOAT_ORDER[4] = {3, 0, 1, 2};
    switch (box._kind)
    {
    case BOX_NIL:
        out.AppendCString("[NULL]");
        break;
    case BOX_BOOL:
        out.AppendCString(box._bool ? "true" : "false");
        break;
    case BOX_FLOAT:
        out.AppendFormat("%g", static_cast<double>(box._values[0]));
        break;
    case BOX_STRING:
    case BOX_GLOBAL_PATH:
        out.AppendCString("\"");
        out.Append(box._text);
        out.AppendCString("\"");
        break;
    case BOX_ANGLE_3D:
        AppendFloats(out, "ANGLE[", box._values, IN_ORDER, 3);
        break;
    case BOX_POINT_2D:
        AppendFloats(out, "VECTOR2[", box._values, IN_ORDER, 2);
        break;
    case BOX_VECTOR:
        AppendFloats(out, "VECTOR4[", box._values, IN_ORDER, 4);
        break;
    case BOX_QUATERNION:
        AppendFloats(out, "QUATERNION[", box._values, IN_ORDER, 4);
        break;
    case BOX_COLOR:
        out.AppendFormat("COLOR[%d, %d, %d, %d]", static_cast<int>((box._color >> 24) & 0xFF),
                         static_cast<int>(box._color & 0xFF), static_cast<int>((box._color >> 8) & 0xFF),
                         static_cast<int>((box._color >> 16) & 0xFF));
        break;
    case BOX_COLOR_FLOAT:
        AppendFloats(out, "COLOR_FLOAT[", box._values, COLOR_FLOAT_ORDER, 4);
        break;
    case BOX_HANDLE:
        out.AppendCString("COM_INSTANCE[");
        if (COM_INSTANCE* record = box._handle.Get(); record != nullptr)
        {
            out.Append(record->GetName());
            out.AppendFormat("(%d::%d)", record->GetClassId(), record->GetInstanceId());
        }
        else
            out.AppendCString("INVALID_HANDLE");
        out.AppendCString("]");
        break;
    case BOX_INTERFACE:
        if (box._interface != nullptr)
            out.AppendFormat("%s[%s]", box._interface->GetTableName(), box._interface->GetEntryName());
        else
            out.AppendCString("[NULL]");
        break;
    default:
        out.AppendCString("?");
        break;
    }
}

void VALUE_ARRAY::ToText(STRING& out) const
{
    for (u32 i = 0; i < _count; ++i)
    {
        if (i > 0)
            out.AppendCString(", ");
        AppendBoxText(*_boxes[i], out);
    }
}

void VALUE_ARRAY::Notify1(LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG)
{
    if (code != SCRIPT_INTERFACE::NOTIFY_DESTROYED && code != SCRIPT_INTERFACE::NOTIFY_UNBINDING)
        return;
    auto* scriptInterface = reinterpret_cast<SCRIPT_INTERFACE*>(sender);
    bool held = false;
    for (u32 i = 0; i < _count; ++i)
        if (_boxes[i]->_kind == BOX_INTERFACE && _boxes[i]->_interface == scriptInterface)
        {
            _boxes[i]->_interface = nullptr;
            held = true;
        }
    if (held)
        scriptInterface->GetWatchers().RemoveListener(this);
}
} // namespace KMT
