// Element-type descriptors, their declarations, and the registry of types by name CRC.
#include "GameEngine/Sources/Variables/vce_descriptor.h"

#include "core/hash.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
// Written only while types register at start-up; read from any thread afterwards.
VCE_DESCRIPTOR* vceRegistryBuckets[VCE_REGISTRY::BUCKET_COUNT] = {};

u32 TextCrc(const char* text)
{
    return text ? Crc32(text, static_cast<u32>(std::strlen(text))) : 0;
}
} // namespace

VCE_DESCRIPTOR::VCE_DESCRIPTOR(const char* typeName, VCE_FACTORY factory, const char* displayName,
                               const char* category, const char* sourcePath)
    : _sourcePath(sourcePath), _displayName(displayName), _category(category), _typeName(typeName),
      _typeCrc(TextCrc(typeName)), _factory(factory)
{
    VCE_REGISTRY::Link(this, _next);
}

VCE_DESCRIPTOR::~VCE_DESCRIPTOR()
{
    for (VCE_INPUT_DECLARATION* input : _inputs)
        delete input;
    for (VCE_OUTPUT_DECLARATION* output : _outputs)
        delete output;
}

void VCE_DESCRIPTOR::RegisterType(VCE_DESCRIPTOR*& slot, const char* typeName, VCE_FACTORY factory,
                                  const char* displayName, const char* category, const char* sourcePath,
                                  void (*declare)(VCE_DESCRIPTOR&))
{
    if (slot != nullptr)
        return;
    slot = new VCE_DESCRIPTOR(typeName, factory, displayName, category, sourcePath);
    if (declare)
        declare(*slot);
}

VCE_INPUT_DECLARATION* VCE_DESCRIPTOR::AddInputPin(VCE_PIN_TYPE type, const char* name, bool optional)
{
    auto* declaration =
        new VCE_INPUT_DECLARATION{static_cast<i32>(type), name, static_cast<u8>(optional ? 1 : 0)};
    _inputs.PushBack(declaration);
    return declaration;
}

VCE_OUTPUT_DECLARATION* VCE_DESCRIPTOR::AddOutputPin(VCE_PIN_TYPE type, const char* name)
{
    auto* declaration = new VCE_OUTPUT_DECLARATION{type, name};
    _outputs.PushBack(declaration);
    return declaration;
}

void VCE_DESCRIPTOR::AddParameter(const char* name, VARIABLE_TYPE type, u32 offset)
{
    const u32 crc = TextCrc(name);
    if (FindParameter(crc) != nullptr)
        return;
    VCE_PARAMETER parameter;
    parameter._name = name;
    parameter._nameCrc = crc;
    parameter._type = static_cast<i32>(type);
    parameter._offset = offset;
    parameter._flags = 0;
    _parameters.PushBack(static_cast<VCE_PARAMETER&&>(parameter));
}

const VCE_PARAMETER* VCE_DESCRIPTOR::FindParameter(u32 nameCrc) const
{
    for (const VCE_PARAMETER& parameter : _parameters)
        if (parameter._nameCrc == nameCrc)
            return &parameter;
    return nullptr;
}

VCE_OUTPUT_PIN* VCE_DESCRIPTOR::CreateOutputPins(u32 count)
{
    return count ? new VCE_OUTPUT_PIN[count] : nullptr;
}

void VCE_DESCRIPTOR::DestroyOutputPins(VCE_OUTPUT_PIN* pins)
{
    delete[] pins;
}

// ---------------------------------------------------------------------------------------------

VCE_DESCRIPTOR* VCE_REGISTRY::FindType(u32 typeCrc)
{
    for (VCE_DESCRIPTOR* descriptor = vceRegistryBuckets[typeCrc & 0xFF]; descriptor;
         descriptor = descriptor->GetNext())
        if (descriptor->GetTypeCrc() == typeCrc)
            return descriptor;
    return nullptr;
}

VCE_DESCRIPTOR* VCE_REGISTRY::FindTypeByName(const char* typeName)
{
    return FindType(TextCrc(typeName));
}

VCE_DESCRIPTOR* VCE_REGISTRY::GetBucket(u32 bucket)
{
    return bucket < BUCKET_COUNT ? vceRegistryBuckets[bucket] : nullptr;
}

void VCE_REGISTRY::Link(VCE_DESCRIPTOR* descriptor, VCE_DESCRIPTOR*& next)
{
    VCE_DESCRIPTOR*& head = vceRegistryBuckets[descriptor->GetTypeCrc() & 0xFF];
    next = head;
    head = descriptor;
}
} // namespace KMT
