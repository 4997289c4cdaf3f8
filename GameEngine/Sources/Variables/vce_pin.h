// Pins of connector elements: the declarations a type makes once, and the pin instances each
// element gets (inputs point at the output they read; outputs hold their value in place).
#pragma once

#include "core/types.h"

namespace KMT
{
class VCE_ELEMENT;

// The value type of a pin; not a VARIABLE_TYPE (an int pin is 2, an int parameter 1).
enum VCE_PIN_TYPE : u32
{
    // Carries no value: activation inputs; links to an output of any type.
    PT_ANY = 0,
    PT_BOOL = 1,
    PT_INT = 2,
    PT_FLOAT = 3,
    // Two floats in storage the pin owns.
    PT_VECTOR_2 = 4,
    // Four floats, 16-byte aligned, in storage the pin owns.
    PT_VECTOR_3 = 5,
};

struct VCE_INPUT_DECLARATION
{
    i32 _type;
    const char* _name;
    // May stay unlinked, and an inactive source does not make the element inactive.
    u8 _optional;
};

struct VCE_OUTPUT_DECLARATION
{
    u32 _type;
    const char* _name;
};

class VCE_OUTPUT_PIN;

struct VCE_INPUT_PIN
{
    void SetDeclaration(const VCE_INPUT_DECLARATION* declaration) { _declaration = declaration; }

    const VCE_INPUT_DECLARATION* _declaration = nullptr;
    VCE_ELEMENT* _owner = nullptr;
    // The linked output, null while unlinked.
    VCE_OUTPUT_PIN* _source = nullptr;
};

class VCE_OUTPUT_PIN
{
public:
    VCE_OUTPUT_PIN() = default;
    VCE_OUTPUT_PIN(const VCE_OUTPUT_PIN&) = delete;
    VCE_OUTPUT_PIN& operator=(const VCE_OUTPUT_PIN&) = delete;
    // Frees the vector storage the declaration called for.
    ~VCE_OUTPUT_PIN();

    // Frees the old declaration's storage, then allocates the new one's (vectors only, zeroed).
    void SetDeclaration(const VCE_OUTPUT_DECLARATION* declaration);

    bool GetBool() const { return _value._bool; }
    i32 GetInt() const { return _value._int; }
    float GetFloat() const { return _value._float; }
    float* GetVector() const { return static_cast<float*>(_value._pointer); }
    void SetBool(bool value) { _value._bool = value; }
    void SetInt(i32 value) { _value._int = value; }
    void SetFloat(float value) { _value._float = value; }

    const VCE_OUTPUT_DECLARATION* _declaration = nullptr;
    VCE_ELEMENT* _owner = nullptr;
    // 1 while the output holds no valid value.
    u8 _invalid = 0;
    union
    {
        bool _bool;
        i32 _int;
        float _float;
        void* _pointer;
        u64 _bits = 0;
    } _value;

private:
    void FreeStorage();
};
} // namespace KMT
