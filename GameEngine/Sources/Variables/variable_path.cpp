// Variable paths: parsing into components and resolving through sub-stores.
#include "GameEngine/Sources/Variables/variable_path.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/hash.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr i32 DEFAULT_TEXT_CAPACITY = 64;

// The first '.' at or after from; -1 when none.
i32 FindDot(const STRING& text, i32 from)
{
    for (i32 i = from; i < text.GetLength(); ++i)
    {
        if (text[i] == '.')
            return i;
    }
    return -1;
}

bool SameText(const STRING& a, const char* b, i32 bLength)
{
    return a.GetLength() == bLength && std::memcmp(a.GetData(), b, static_cast<size_t>(bLength)) == 0;
}
} // namespace

VARIABLE_PATH::VARIABLE_PATH()
{
    _text.Reserve(DEFAULT_TEXT_CAPACITY);
}

VARIABLE_PATH::~VARIABLE_PATH()
{
    Clear();
}

void VARIABLE_PATH::Clear()
{
    _storeCrc = 0;
    _nameCrc = 0;
    delete _next;
    _next = nullptr;
    _flags &= ~(FLAG_SET | FLAG_FROM_CRC);
}

void VARIABLE_PATH::Parse(const STRING& text)
{
    Clear();
    if (text.IsEmpty())
        return;
    STRING remaining = text;
    VARIABLE_PATH* current = this;
    i32 searchFrom = 0;
    for (;;)
    {
        const i32 dot = FindDot(remaining, searchFrom);
        if (dot < 0)
            break;
        current->_storeCrc = Crc32(remaining.GetData(), static_cast<u32>(dot));
        current->_text = remaining;
        current->_nameCrc = StringCrc32(remaining);
        remaining = remaining.From(dot + 1);
        current->_next = new VARIABLE_PATH();
        current = current->_next;
        // The first character after a dot is never a separator, so ".." splits once.
        searchFrom = 1;
    }
    current->_text = remaining;
    current->_nameCrc = StringCrc32(remaining);
    _flags |= FLAG_SET;
}

void VARIABLE_PATH::Assign(const VARIABLE_PATH& other)
{
    if (&other == this)
        return;
    Clear();
    _flags |= other._flags & (FLAG_SET | FLAG_FROM_CRC);
    VARIABLE_PATH* to = this;
    for (const VARIABLE_PATH* from = &other; from != nullptr; from = from->_next)
    {
        to->_storeCrc = from->_storeCrc;
        to->_nameCrc = from->_nameCrc;
        to->_text = from->_text;
        if (from->_next != nullptr)
        {
            to->_next = new VARIABLE_PATH();
            to = to->_next;
        }
    }
}

void VARIABLE_PATH::SetFromCrc(u32 nameCrc)
{
    Clear();
    _flags |= FLAG_SET | FLAG_FROM_CRC;
    _nameCrc = nameCrc;
}

VARIABLE_ENTRY* VARIABLE_PATH::Resolve(VARIABLE_STORE& store) const
{
    // The whole walk under the store's lock, so that a store changed on another thread cannot
    // move the list under the text comparison.
    SPIN_LOCK_SCOPE scope(store.GetDataLock());
    if (_storeCrc != 0)
    {
        VARIABLE_STORE* sub = store.FindSubStoreByCrc(_storeCrc);
        if (sub == nullptr || _next == nullptr)
            return nullptr;
        return _next->Resolve(*sub);
    }
    if (VARIABLE_ENTRY* found = store.FindVariableByCrc(_nameCrc))
        return found;
    for (VARIABLE_ENTRY* entry = store.GetFirst(); entry != nullptr; entry = entry->_next)
    {
        const STRING& label = entry->GetLabel();
        if (!label.IsEmpty())
        {
            if (SameText(_text, label.GetData(), label.GetLength()))
                return entry;
        }
        else
        {
            const char* name = entry->GetName();
            if (SameText(_text, name, static_cast<i32>(std::strlen(name))))
                return entry;
        }
    }
    return nullptr;
}
} // namespace KMT
