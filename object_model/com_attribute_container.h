// Attribute containers: communicators holding an ordered list of attribute data records of one
// managed class; the abstract class (38) with its script-facing operations and stored forms, the
// array form COM_ATTRIBUTE_VECTOR (39) and the linked form COM_ATTRIBUTE_DLIST (40).
#pragma once

#include "object_model/class_ids.h"
#include "object_model/communicator.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class COM_ATTRIBUTE_DATA;
class COM_CHUNK_HANDLER;
class COM_CLASS_DESCRIPTOR;
class COM_HANDLE;
class KEYED_VALUE_STORE;
class MODULE_ABC;
class STREAM;
struct COM_CLASS_ROW;

class COM_ATTRIBUTE_CONTAINER_ABC : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COM_ATTRIBUTE_CONTAINER_ABC;
    // Managed class ids from here on are classes made at run time: stored forms and
    // SetManagedType leave the managed type alone for them.
    static constexpr i32 FIRST_RUN_TIME_CLASS_ID = 66000;
    static constexpr u32 SERIAL_EMBEDDED = 1;
    static constexpr u32 NO_ELEMENT_REFERENCE = 0xFFFFFFFFu;

    COM_ATTRIBUTE_CONTAINER_ABC(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
        : COMMUNICATOR(instance, cls)
    {
    }

    // Storage operations; the element accessors expect 0 <= index < count.
    virtual bool IsList() const = 0;
    virtual u32 GetCount() const = 0;
    virtual void Clear() = 0;
    virtual void RemoveAt(u32 index) = 0;
    // Stops at the tail when the range reaches past it.
    virtual void RemoveRange(u32 start, u32 count) = 0;
    virtual bool ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix);
    virtual COM_ATTRIBUTE_DATA* GetElementAt(u32 index) const = 0;
    virtual COM_ATTRIBUTE_DATA* GetMutableElementAt(u32 index) = 0;
    // The container takes ownership.
    virtual void Append(COM_ATTRIBUTE_DATA* element) = 0;
    // An index past the count (or negative) appends.
    virtual void InsertAt(i32 index, COM_ATTRIBUTE_DATA* element) = 0;

    bool WriteKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path) override;
    bool WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix);

    // A new empty element of the managed type: embedded (serial bit 0) or handle records for
    // communicator classes, value records otherwise; the caller fills it.
    COM_ATTRIBUTE_DATA* CreateElementWriter() const;
    // The first element whose EqualsValue is true; -1 when none.
    i32 Find(const void* value) const;

    COM_CLASS_DESCRIPTOR* GetManagedType() const { return _managedType; }
    void SetManagedType(COM_CLASS_DESCRIPTOR* type) { _managedType = type; }
    u32 GetSerialFlags() const { return _serialFlags; }
    void SetSerialFlags(u32 flags) { _serialFlags = flags; }
    bool IsUnique() const { return _unique; }
    void SetUnique(bool unique) { _unique = unique; }
    u32 GetStringMode() const { return _stringMode; }
    void SetStringMode(u32 mode) { _stringMode = mode; }

    // What the script methods do, by the value class of the method's row (float 13, int 14,
    // bool 11, string 16, QUATERNION 23, VECTOR 25, POINT_2D 21, ANGLE_3D 18, COLOR 19,
    // COLOR_FLOAT 20). Values are given as the class holds them (STRING for strings). Mismatches
    // change nothing.
    void PushValue(i32 typeId, const void* value);
    void InsertValue(i32 typeId, i32 index, const void* value);
    void SetValueAt(i32 typeId, i32 index, const void* value);
    // False (out untouched) on a mismatch or an index out of range.
    bool GetValueAt(i32 typeId, i32 index, void* out) const;
    void RemoveEntries(i32 typeId, const void* value);
    // Compares only an argument of the managed type's size and kind: -1 otherwise.
    i32 FindValue(i32 typeId, const void* value) const;
    void PushCI(const COM_HANDLE& handle);
    void InsertCI(i32 index, const COM_HANDLE& handle);
    void SetCI(i32 index, const COM_HANDLE& handle);
    bool GetCI(i32 index, COM_HANDLE& out) const;
    void RemoveEntriesCI(const COM_HANDLE& handle);
    i32 FindCI(const COM_HANDLE& handle) const;
    void ClearIfAny();
    void RemoveChecked(i32 index);
    void SetManagedTypeId(i32 classId);
    i32 GetManagedTypeId() const;

    // Chunk "CAC": readers of versions 0 to 2, writer of version 2.
    static bool ReadChunk0(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadChunk1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadChunk2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteChunk2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    // The container's text: "(L)[%d]:%s" with the count and the first element's text.
    static void GetText(const COM_HANDLE& handle, STRING& out);

protected:
    // Destroys every element; the concrete destructors call it.
    void DestroyElements();

private:
    bool ReadChunk(CHUNK_STREAM& stream, u32 version);
    bool TypeMatches(i32 typeId) const;
    bool ManagesInstances() const;
    // The class rule of the CI methods: an empty handle, or an instance of the managed class.
    bool AcceptsInstance(const COM_HANDLE& handle) const;
    bool Refused(const void* value) const { return _unique && Find(value) != -1; }
    COM_ATTRIBUTE_DATA* NewElement(const void* value) const;
    // A record of the kind of element j, typed and assigned from it (a back-reference).
    COM_ATTRIBUTE_DATA* CopyOfElement(u32 j) const;
    void ApplyManagedId(i32 classId);

    COM_CLASS_DESCRIPTOR* _managedType = nullptr;
    u32 _serialFlags = 0;
    bool _unique = false;
    u32 _stringMode = 0;
};

class COM_ATTRIBUTE_VECTOR : public COM_ATTRIBUTE_CONTAINER_ABC
{
public:
    static constexpr i32 CLASS_ID = CLASS_COM_ATTRIBUTE_VECTOR;

    COM_ATTRIBUTE_VECTOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
        : COM_ATTRIBUTE_CONTAINER_ABC(instance, cls)
    {
    }
    ~COM_ATTRIBUTE_VECTOR() override;

    bool IsList() const override { return false; }
    u32 GetCount() const override { return _elements.GetCount(); }
    void Clear() override;
    void RemoveAt(u32 index) override;
    void RemoveRange(u32 start, u32 count) override;
    COM_ATTRIBUTE_DATA* GetElementAt(u32 index) const override { return _elements[index]; }
    COM_ATTRIBUTE_DATA* GetMutableElementAt(u32 index) override { return _elements[index]; }
    void Append(COM_ATTRIBUTE_DATA* element) override { _elements.PushBack(element); }
    void InsertAt(i32 index, COM_ATTRIBUTE_DATA* element) override;

    // The registered class 39 when it keeps instances; null otherwise (named apart from the
    // object's own GetClass).
    static COM_CLASS_DESCRIPTOR* GetVectorClass();

private:
    ARRAY<COM_ATTRIBUTE_DATA*> _elements;
};

class COM_ATTRIBUTE_DLIST : public COM_ATTRIBUTE_CONTAINER_ABC
{
public:
    static constexpr i32 CLASS_ID = CLASS_COM_ATTRIBUTE_DLIST;

    struct NODE
    {
        COM_ATTRIBUTE_DATA* _element;
        NODE* _previous;
        NODE* _next;
    };

    COM_ATTRIBUTE_DLIST(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
        : COM_ATTRIBUTE_CONTAINER_ABC(instance, cls)
    {
    }
    ~COM_ATTRIBUTE_DLIST() override;

    bool IsList() const override { return true; }
    u32 GetCount() const override { return _count; }
    void Clear() override;
    void RemoveAt(u32 index) override;
    void RemoveRange(u32 start, u32 count) override;
    COM_ATTRIBUTE_DATA* GetElementAt(u32 index) const override { return NodeAt(index)->_element; }
    COM_ATTRIBUTE_DATA* GetMutableElementAt(u32 index) override { return NodeAt(index)->_element; }
    void Append(COM_ATTRIBUTE_DATA* element) override;
    void InsertAt(i32 index, COM_ATTRIBUTE_DATA* element) override;

    const NODE* GetHead() const { return _head; }
    const NODE* GetTail() const { return _tail; }

private:
    // The node reached from the head by index steps (the head for index 0).
    NODE* NodeAt(u32 index) const;
    void Unlink(NODE* node);
    void LinkBefore(NODE* next, NODE* node);

    NODE* _head = nullptr;
    NODE* _tail = nullptr;
    u32 _count = 0;
};

// Declaration steps of classes 38, 39 and 40 (their rows are the kernel bank's).
void DeclareAttributeContainerClass(COM_CLASS_DESCRIPTOR* descriptor);
void DeclareAttributeVectorClass(COM_CLASS_DESCRIPTOR* descriptor);
void DeclareAttributeListClass(COM_CLASS_DESCRIPTOR* descriptor);
// The method index of the first container script method ("GetNbrElements") on a class; -1 when
// the class has none.
i32 FirstAttributeContainerMethod(const COM_CLASS_DESCRIPTOR* descriptor);
} // namespace KMT
