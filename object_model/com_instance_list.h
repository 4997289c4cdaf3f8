// COM_INSTANCE_LIST (class 35): an ordered list of handles of one class, stored in object data and
// in saves; the declarations of it and of its iterator class (58), whose objects the script VM
// builds; and COM_INSTANCE_ITERATOR, the cursor over the live instances of one class.
#pragma once

#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/types.h"

namespace KMT
{
class MODULE_ABC;

class COM_INSTANCE_LIST : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COM_INSTANCE_LIST;
    static constexpr i32 INSTANCE_SIZE = 88;
    static constexpr u32 INSTANCE_BUCKETS = 512;

    struct NODE
    {
        NODE* _previous = nullptr;
        NODE* _next = nullptr;
        COM_HANDLE _handle;
    };

    COM_INSTANCE_LIST(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COM_INSTANCE_LIST() override;

    // Appends when the handle's class is the element class or derives from it; the first handle
    // fixes the element class. A null handle adds nothing.
    void Add(const COM_HANDLE& handle);
    // Unlinks the first node holding the same instance.
    void Remove(const COM_HANDLE& handle);
    void Clear();
    u32 GetCount() const { return _count; }
    u32 GetElementClass() const { return _elementClass; }
    NODE* GetHead() const { return _head; }
    NODE* GetCursor() const { return _cursor; }
    // Walks from the head to the index, leaving the cursor there; null past the end.
    NODE* MoveCursorTo(u32 index);
    // The script method Print: walks the whole list and leaves the cursor null.
    void Walk();
    // Moves the cursor one node on (from the head when null) and answers it.
    NODE* StepCursor();

    // Chunk functions.
    static bool ReadContent(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteContent(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadSave0(STREAM& stream, COMMUNICATOR* object);
    static bool ReadSave1(STREAM& stream, COMMUNICATOR* object);
    static void WriteSave1(BYTE_BUFFER& buffer, COMMUNICATOR* object);

private:
    bool Accepts(const COM_HANDLE& handle) const;
    void Unlink(NODE* node);
    // Element class, count, then the saved handles; added only when keep is set.
    bool ReadSavedHandles(STREAM& stream, bool keep);

    u32 _elementClass = 0;
    NODE* _head = nullptr;
    NODE* _tail = nullptr;
    u32 _count = 0;
    u8 _storageFlag = 0;
    NODE* _cursor = nullptr;
};

// Bytes of the iterator object (a controller and its list handle) and where its handle lies.
constexpr i32 COM_INSTANCE_LIST_ITERATOR_SIZE = 232;
constexpr i32 COM_INSTANCE_LIST_ITERATOR_LIST_OFFSET = SCRIPT_EVENT_CONTROLLER_SIZE;

// The declaration callbacks of the two classes (bank 0 rows).
void DeclareComInstanceList(COM_CLASS_DESCRIPTOR* descriptor);
void DeclareComInstanceListIterator(COM_CLASS_DESCRIPTOR* descriptor);

// A walk over the live instances of one class, in bucket order. Holds the class's (recursive)
// instance-table lock from construction to destruction, so records cannot leave the chains the
// walk follows ("ComDestroyer" removes them under the same lock).
class COM_INSTANCE_ITERATOR : public COM_INDEX_CURSOR
{
public:
    explicit COM_INSTANCE_ITERATOR(COM_CLASS_DESCRIPTOR* descriptor);
    ~COM_INSTANCE_ITERATOR() override;
    COM_INSTANCE_ITERATOR(const COM_INSTANCE_ITERATOR&) = delete;
    COM_INSTANCE_ITERATOR& operator=(const COM_INSTANCE_ITERATOR&) = delete;

    i32 Count() const override;
    bool First() override;
    bool Next() override;
    bool Previous() override;
    bool Last() override;
    bool IsPastEnd() const { return _index >= Count(); }
    COM_INSTANCE* Current() const { return _current; }

private:
    // The head of the first non-empty bucket from that one on; null when none.
    COM_INSTANCE* HeadFrom(i32 bucket);

    COM_CLASS_DESCRIPTOR* _descriptor;
    COM_INSTANCE* _current = nullptr;
    i32 _bucket = -1;
};
} // namespace KMT
