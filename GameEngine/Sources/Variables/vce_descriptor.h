// VCE_DESCRIPTOR, one per element type (its pins, parameters, factory and evaluate function),
// and VCE_REGISTRY, which finds a type by the CRC-32 of its name.
#pragma once

#include "GameEngine/Sources/Variables/variable_type.h"
#include "GameEngine/Sources/Variables/vce_pin.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class VCE_ELEMENT;

// Allocates a new element of the type (null when allocation failed) and stores it at out.
using VCE_FACTORY = void (*)(VCE_ELEMENT*& out);
// Computes the element's outputs from its inputs; called only while no linked source is invalid.
using VCE_EVALUATE = void (*)(VCE_ELEMENT& element);

struct VCE_PARAMETER_CHOICE
{
    u32 _value = 0;
    STRING _text;
};

struct VCE_PARAMETER
{
    STRING _name;
    u32 _nameCrc = 0;
    i32 _type = VT_NONE;
    // Byte offset of the value's field inside the element object.
    u32 _offset = 0;
    // Copied and never interpreted here.
    u32 _flags = 0;
    ARRAY<VCE_PARAMETER_CHOICE> _choices;
};

class VCE_DESCRIPTOR
{
public:
    // Keeps the texts (literals) and the factory, computes the type CRC (0 for an empty name) and
    // enters the descriptor at the head of its registry bucket.
    VCE_DESCRIPTOR(const char* typeName, VCE_FACTORY factory, const char* displayName, const char* category,
                   const char* sourcePath);
    VCE_DESCRIPTOR(const VCE_DESCRIPTOR&) = delete;
    VCE_DESCRIPTOR& operator=(const VCE_DESCRIPTOR&) = delete;
    // Frees the declarations; descriptors of registered types live for the whole run.
    virtual ~VCE_DESCRIPTOR();

    // The registration step of every type: nothing when slot is set; else a new descriptor in
    // slot, then declare(descriptor).
    static void RegisterType(VCE_DESCRIPTOR*& slot, const char* typeName, VCE_FACTORY factory,
                             const char* displayName, const char* category, const char* sourcePath,
                             void (*declare)(VCE_DESCRIPTOR&));

    void SetEvaluate(VCE_EVALUATE evaluate) { _evaluate = evaluate; }
    VCE_INPUT_DECLARATION* AddInputPin(VCE_PIN_TYPE type, const char* name, bool optional);
    VCE_OUTPUT_DECLARATION* AddOutputPin(VCE_PIN_TYPE type, const char* name);
    // Nothing when a parameter with the name's CRC is declared already; flags cleared.
    void AddParameter(const char* name, VARIABLE_TYPE type, u32 offset);

    // count constructed output pins bound to no declaration yet (null for 0).
    static VCE_OUTPUT_PIN* CreateOutputPins(u32 count);
    static void DestroyOutputPins(VCE_OUTPUT_PIN* pins);

    const char* GetTypeName() const { return _typeName; }
    const char* GetDisplayName() const { return _displayName; }
    const char* GetCategory() const { return _category; }
    const char* GetSourcePath() const { return _sourcePath; }
    u32 GetTypeCrc() const { return _typeCrc; }
    VCE_FACTORY GetFactory() const { return _factory; }
    VCE_EVALUATE GetEvaluate() const { return _evaluate; }
    const ARRAY<VCE_PARAMETER>& GetParameters() const { return _parameters; }
    const ARRAY<VCE_INPUT_DECLARATION*>& GetInputs() const { return _inputs; }
    const ARRAY<VCE_OUTPUT_DECLARATION*>& GetOutputs() const { return _outputs; }
    u32 GetInputCount() const { return _inputs.GetCount(); }
    u32 GetOutputCount() const { return _outputs.GetCount(); }
    // The parameter with that name CRC, or null.
    const VCE_PARAMETER* FindParameter(u32 nameCrc) const;
    VCE_DESCRIPTOR* GetNext() const { return _next; }

private:
    const char* _sourcePath;
    const char* _displayName;
    const char* _category;
    const char* _typeName;
    u32 _typeCrc;
    VCE_FACTORY _factory;
    VCE_EVALUATE _evaluate = nullptr;
    ARRAY<VCE_PARAMETER> _parameters;
    ARRAY<VCE_INPUT_DECLARATION*> _inputs;
    ARRAY<VCE_OUTPUT_DECLARATION*> _outputs;
    VCE_DESCRIPTOR* _next = nullptr;
};

namespace VCE_REGISTRY
{
constexpr u32 BUCKET_COUNT = 256;
// The first descriptor of bucket (crc & 0xFF) whose whole CRC matches: the last registered of
// equal CRCs. Null when no type carries it.
VCE_DESCRIPTOR* FindType(u32 typeCrc);
// By the CRC-32 of the name.
VCE_DESCRIPTOR* FindTypeByName(const char* typeName);
VCE_DESCRIPTOR* GetBucket(u32 bucket);
// Links a descriptor at the head of its bucket (the descriptor's constructor does it).
void Link(VCE_DESCRIPTOR* descriptor, VCE_DESCRIPTOR*& next);
} // namespace VCE_REGISTRY
} // namespace KMT
