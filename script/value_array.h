// VALUE_ARRAY: the short list of typed value boxes that carries arguments and results between the
// engine and scripts, with the per-kind pools its boxes come from.
#pragma once

#include "object_model/com_handle.h"

#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class SCRIPT_INTERFACE;

enum VALUE_BOX_KIND : u32
{
    BOX_NIL = 0,
    BOX_BOOL = 1,
    BOX_FLOAT = 2,
    BOX_STRING = 3,
    BOX_ANGLE_3D = 4,
    BOX_POINT_2D = 5,
    BOX_VECTOR = 6,
    BOX_QUATERNION = 7,
    BOX_COLOR = 8,
    BOX_COLOR_FLOAT = 9,
    BOX_HANDLE = 10,
    BOX_INTERFACE = 11,
    BOX_GLOBAL_PATH = 12,
    BOX_KIND_COUNT = 13,
};

// One typed value; which fields count depends on the kind.
struct VALUE_BOX
{
    u32 _kind = BOX_NIL;
    bool _bool = false;
    u32 _color = 0;
    float _values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    STRING _text;
    COM_HANDLE _handle;
    SCRIPT_INTERFACE* _interface = nullptr;
};

// Free boxes of one kind (tests look at the pools).
u32 GetValueBoxPoolCount(u32 kind);
// Frees every pooled box (the program's exit and tests).
void ReleaseValueBoxPools();

class VALUE_ARRAY : public LISTENER
{
public:
    static constexpr u32 CAPACITY = 32;

    VALUE_ARRAY() = default;
    ~VALUE_ARRAY() override;
    VALUE_ARRAY(const VALUE_ARRAY&) = delete;
    VALUE_ARRAY& operator=(const VALUE_ARRAY&) = delete;

    // Appends refuse (false) a value past the 32nd.
    bool PushNil();
    bool PushBool(bool value);
    bool PushFloat(float value);
    bool PushString(const char* text);
    bool PushString(const STRING& text);
    bool PushAngle3d(const float value[3]);
    bool PushPoint2d(const float value[2]);
    bool PushVector(const float value[4]);
    bool PushQuaternion(const float value[4]);
    bool PushColor(u32 color);
    bool PushColorFloat(const float value[4]);
    bool PushHandle(const COM_HANDLE& handle);
    bool PushInterface(SCRIPT_INTERFACE* scriptInterface);
    bool PushGlobalPath(const char* path);
    // Raw values without a box kind of their own: two 32-bit words as a 2D point box, 16 bytes
    // (a VECTOR4 or another 16-byte value) as a vector box; the bits are copied unchanged.
    bool Push8Bytes(const void* bytes);
    bool Push16Bytes(const void* bytes);
    // A copy of another box, kind by kind.
    bool PushCopy(const VALUE_BOX& box);

    void Clear();
    void Assign(const VALUE_ARRAY& other);
    void ToText(STRING& out) const;
    // Removes the first n boxes, the others moving down.
    void RemoveFront(u32 n);

    u32 GetCount() const { return _count; }
    const VALUE_BOX& operator[](u32 index) const { return *_boxes[index]; }
    VALUE_BOX& operator[](u32 index) { return *_boxes[index]; }

    // Watched interfaces: code 0 (destroyed) and 2 (unbinding) null the boxes holding the sender.
    void Notify1(LISTENER_ARG sender, LISTENER_ARG code, LISTENER_ARG) override;
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

private:
    VALUE_BOX* Append(u32 kind);
    void ReleaseBox(u32 index);
    void StopWatching(SCRIPT_INTERFACE* scriptInterface, u32 ignoredIndex);

    VALUE_BOX* _boxes[CAPACITY] = {};
    u32 _count = 0;
};

// The text of one box as ToText writes it.
void AppendBoxText(const VALUE_BOX& box, STRING& out);
} // namespace KMT
