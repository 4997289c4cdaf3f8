// VARIANT: a value of a few kinds (bool, int, unsigned, float, STRING, WSTRING), and
// VARIANT_DICTIONARY, a linked map from unique case-sensitive names to VARIANTs in first-set order.
#pragma once

#include "core/linked_map.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
enum VARIANT_KIND : i32
{
    VK_NONE = 0,
    VK_BOOL = 1,
    VK_INT = 2,
    VK_UINT = 3,
    VK_FLOAT = 4,
    VK_STRING = 6,
    VK_WSTRING = 7,
};

class VARIANT
{
public:
    VARIANT() = default;
    VARIANT(const VARIANT& other) { Assign(other); }
    VARIANT& operator=(const VARIANT& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    // Releases the wide text, then the text.
    ~VARIANT();

    static VARIANT FromBool(bool value);
    static VARIANT FromInt(i32 value);
    static VARIANT FromUInt(u32 value);
    static VARIANT FromFloat(float value);
    static VARIANT FromString(const STRING& value);
    static VARIANT FromWString(const WSTRING& value);

    // Copies kind, scalar, text and wide text.
    void Assign(const VARIANT& other);

    VARIANT_KIND GetKind() const { return _kind; }
    bool GetBool() const { return _scalar._bool != 0; }
    i32 GetInt() const { return _scalar._int; }
    u32 GetUInt() const { return _scalar._uint; }
    float GetFloat() const { return _scalar._float; }
    STRING GetString() const { return _text; }
    WSTRING GetWString() const { return _wideText; }
    const STRING& GetText() const { return _text; }
    const WSTRING& GetWideText() const { return _wideText; }

private:
    union SCALAR
    {
        u8 _bool;
        i32 _int;
        u32 _uint;
        float _float;
        u64 _raw;
    };

    VARIANT_KIND _kind = VK_NONE;
    SCALAR _scalar = {._raw = 0};
    STRING _text;
    WSTRING _wideText;
};

class VARIANT_DICTIONARY
{
public:
    using MAP = LINKED_MAP<STRING, VARIANT>;
    using ITERATOR = MAP::ITERATOR;
    using INSERT_RESULT = MAP::INSERT_RESULT;

    VARIANT_DICTIONARY() = default;
    virtual ~VARIANT_DICTIONARY() = default;

    // Each setter stores a VARIANT of its kind: a new entry at the end when the name is absent,
    // else the entry's whole VARIANT (kind included) is overwritten in place.
    void SetBool(const STRING& name, bool value) { Set(name, VARIANT::FromBool(value)); }
    void SetInt(const STRING& name, i32 value) { Set(name, VARIANT::FromInt(value)); }
    void SetUInt(const STRING& name, u32 value) { Set(name, VARIANT::FromUInt(value)); }
    void SetFloat(const STRING& name, float value) { Set(name, VARIANT::FromFloat(value)); }
    void SetString(const STRING& name, const STRING& value) { Set(name, VARIANT::FromString(value)); }
    void SetWString(const STRING& name, const WSTRING& value) { Set(name, VARIANT::FromWString(value)); }
    // The kind is read from the text: digits, signed digits, a decimal, true/false, else text.
    void SetFromText(const STRING& name, const STRING& text);

    // Frees every entry (wide text, text, name); harmless on an empty dictionary.
    void Clear() { _entries.Clear(); }

    ITERATOR Find(const STRING& name) { return _entries.Find(name); }
    // Appends when the name is absent; otherwise changes nothing and answers {End, false}.
    INSERT_RESULT Insert(const STRING& name, const VARIANT& value) { return _entries.Insert(name, value); }

    ITERATOR Begin() { return _entries.Begin(); }
    ITERATOR End() { return _entries.End(); }
    i32 GetCount() const { return _entries.GetCount(); }

    // Clear for callers that hold only a generic pointer to the dictionary.
    static void ClearAt(void* dictionary)
    {
        if (dictionary != nullptr)
            static_cast<VARIANT_DICTIONARY*>(dictionary)->Clear();
    }

    // The VARIANT the text decides (kind 0 for the empty text).
    static VARIANT ParseText(const STRING& text);

private:
    void Set(const STRING& name, const VARIANT& value);

    MAP _entries;
};
} // namespace KMT
