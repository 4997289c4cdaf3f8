// The element base: creation by type, pin binding and release, links with their checks,
// pin lookup, parameter views and the alias communicator.
#include "GameEngine/Sources/Variables/vce_element.h"

#include "GameEngine/Sources/Variables/vce_graph_instance.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/chunk_stream.h"
#include "core/hash.h"

#include <cstring>

namespace KMT
{
VCE_PARAMETER_VIEW::VCE_PARAMETER_VIEW(const VCE_PARAMETER& parameter, VCE_ELEMENT& element)
    : _entry(parameter._name.GetData(), STRING(), parameter._nameCrc, static_cast<u8>(parameter._type),
             reinterpret_cast<u8*>(&element) + parameter._offset)
{
}

bool VCE_PARAMETER_VIEW::Write(const void* source)
{
    if (IsEmpty() || source == nullptr)
        return false;
    CopyVariableValue(_entry.GetType(), _entry.GetValue(), source);
    return true;
}

bool VCE_PARAMETER_VIEW::WriteAs(VARIABLE_TYPE type, const void* source)
{
    if (IsEmpty() || _entry.GetType() != type)
        return false;
    CopyVariableValue(type, _entry.GetValue(), source);
    return true;
}

bool VCE_PARAMETER_VIEW::SetBool(bool value)
{
    const u8 byte = value ? 1 : 0;
    return WriteAs(VT_BOOL, &byte);
}

bool VCE_PARAMETER_VIEW::SetInt(i32 value)
{
    return WriteAs(VT_INT, &value);
}

bool VCE_PARAMETER_VIEW::SetCrc(u32 value)
{
    return WriteAs(VT_CRC, &value);
}

bool VCE_PARAMETER_VIEW::SetFloat(float value)
{
    return WriteAs(VT_FLOAT, &value);
}

bool VCE_PARAMETER_VIEW::SetString(const STRING& value)
{
    return WriteAs(VT_STRING, &value);
}

bool VCE_PARAMETER_VIEW::SetVector2(float x, float y)
{
    const float value[2] = {x, y};
    return WriteAs(VT_VECTOR_2, value);
}

bool VCE_PARAMETER_VIEW::SetVector4(float x, float y, float z, float w)
{
    alignas(16) const float value[4] = {x, y, z, w};
    return WriteAs(VT_VECTOR_4, value);
}

// ---------------------------------------------------------------------------------------------

void VCE_ELEMENT::Create(u32 typeCrc, VCE_ELEMENT*& out, VCE_GRAPH_INSTANCE* owner)
{
    VCE_DESCRIPTOR* descriptor = VCE_REGISTRY::FindType(typeCrc);
    if (descriptor == nullptr || descriptor->GetFactory() == nullptr)
        return;
    descriptor->GetFactory()(out);
    if (out == nullptr)
        return;
    out->_owner = owner;
    out->BindPins();
}

void VCE_ELEMENT::BindPins()
{
    if (_inputs != nullptr || _outputs != nullptr)
        return;
    const VCE_DESCRIPTOR* descriptor = GetDescriptor();
    _boundDescriptor = descriptor;
    const u32 inputCount = descriptor->GetInputCount();
    if (inputCount != 0)
    {
        _inputs = _owner ? _owner->TakeInputSlots(inputCount) : new VCE_INPUT_PIN[inputCount];
        for (u32 i = 0; i < inputCount && _inputs; ++i)
        {
            _inputs[i].SetDeclaration(descriptor->GetInputs()[i]);
            _inputs[i]._owner = this;
        }
    }
    const u32 outputCount = descriptor->GetOutputCount();
    if (outputCount != 0)
    {
        _outputs =
            _owner ? _owner->TakeOutputSlots(outputCount) : VCE_DESCRIPTOR::CreateOutputPins(outputCount);
        for (u32 i = 0; i < outputCount && _outputs; ++i)
        {
            _outputs[i].SetDeclaration(descriptor->GetOutputs()[i]);
            _outputs[i]._owner = this;
        }
    }
    OnPinsBound();
}

void VCE_ELEMENT::ReleasePins()
{
    OnPinsReleased();
    if (_owner == nullptr)
    {
        delete[] _inputs;
        VCE_DESCRIPTOR::DestroyOutputPins(_outputs);
    }
    _inputs = nullptr;
    _outputs = nullptr;
}

bool VCE_ELEMENT::DependsOn(const VCE_ELEMENT* source, const VCE_ELEMENT* element)
{
    // Iterative, each upstream element walked once: shared sources (diamonds) would make the
    // plain recursion exponential.
    ARRAY<const VCE_ELEMENT*> pending;
    ARRAY<const VCE_ELEMENT*> seen;
    if (source)
        pending.PushBack(source);
    while (!pending.IsEmpty())
    {
        const VCE_ELEMENT* current = pending.GetLastElement();
        pending.PopBack();
        if (current->_inputs == nullptr)
            continue;
        const u32 count = current->GetInputCount();
        for (u32 i = 0; i < count; ++i)
        {
            const VCE_OUTPUT_PIN* linked = current->_inputs[i]._source;
            if (linked == nullptr)
                continue;
            const VCE_ELEMENT* upstream = linked->_owner;
            if (upstream == element)
                return true;
            if (upstream == nullptr || seen.IndexOf(0, upstream) != seen.GetCount())
                continue;
            seen.PushBack(upstream);
            pending.PushBack(upstream);
        }
    }
    return false;
}

bool VCE_ELEMENT::ConnectInput(u32 inputIndex, VCE_ELEMENT* source, u32 outputIndex)
{
    if (source == nullptr || source == this || DependsOn(source, this))
        return false;
    if (inputIndex >= GetInputCount() || outputIndex >= source->GetOutputCount())
        return false;
    if (_inputs == nullptr || source->_outputs == nullptr)
        return false;
    const u32 inputType = static_cast<u32>(GetDescriptor()->GetInputs()[inputIndex]->_type);
    const u32 outputType = source->GetDescriptor()->GetOutputs()[outputIndex]->_type;
    if (inputType != PT_ANY && outputType != PT_ANY && inputType != outputType)
        return false;
    _inputs[inputIndex]._source = &source->_outputs[outputIndex];
    return true;
}

namespace
{
bool PinNameEquals(const char* pinName, const STRING& name)
{
    const size_t length = pinName ? std::strlen(pinName) : 0;
    return length == static_cast<size_t>(name.GetLength()) &&
           std::memcmp(pinName, name.GetData(), length) == 0;
}
} // namespace

VCE_INPUT_PIN* VCE_ELEMENT::FindInputPin(const STRING& name) const
{
    const u32 count = GetInputCount();
    for (u32 i = 0; i < count && _inputs; ++i)
        if (PinNameEquals(GetDescriptor()->GetInputs()[i]->_name, name))
            return &_inputs[i];
    return nullptr;
}

i32 VCE_ELEMENT::FindOutputIndex(const STRING& name) const
{
    const u32 count = GetOutputCount();
    for (u32 i = 0; i < count && _outputs; ++i)
        if (PinNameEquals(GetDescriptor()->GetOutputs()[i]->_name, name))
            return static_cast<i32>(i);
    return -1;
}

VCE_OUTPUT_PIN* VCE_ELEMENT::FindOutputPin(const STRING& name) const
{
    const i32 index = FindOutputIndex(name);
    return index < 0 ? nullptr : &_outputs[index];
}

VCE_PARAMETER_VIEW VCE_ELEMENT::GetParameter(u32 nameCrc)
{
    const VCE_PARAMETER* parameter = GetDescriptor()->FindParameter(nameCrc);
    if (parameter == nullptr)
        return VCE_PARAMETER_VIEW();
    return VCE_PARAMETER_VIEW(*parameter, *this);
}

VCE_PARAMETER_VIEW VCE_ELEMENT::GetParameterAt(u32 index)
{
    const ARRAY<VCE_PARAMETER>& parameters = GetDescriptor()->GetParameters();
    if (index >= parameters.GetCount())
        return VCE_PARAMETER_VIEW();
    return VCE_PARAMETER_VIEW(parameters[index], *this);
}

bool VCE_ELEMENT::ReadExtraData(CHUNK_STREAM& stream)
{
    if (!stream.Fits(4))
        return false;
    u32 ignored = 0;
    stream.ReadU32(ignored);
    return true;
}

bool VCE_ELEMENT::GetAliasCommunicator(u32 aliasCrc, COM_HANDLE& out, u32 classId) const
{
    out.Release();
    if (_owner == nullptr)
        return false;
    const VCE_ALIAS* alias = _owner->FindAlias(aliasCrc);
    if (alias == nullptr || alias->_store == nullptr)
        return false;
    static const u32 thisCommunicatorCrc = Crc32("ThisCommunicator", 16);
    VARIABLE_ENTRY* entry = alias->_store->FindVariableByCrc(thisCommunicatorCrc);
    if (entry == nullptr || entry->GetType() != VT_COMMUNICATOR || entry->GetValue() == nullptr)
        return false;
    out.Assign(static_cast<COMMUNICATOR*>(entry->GetValue())->GetInstance());
    return out.IsOfClass(static_cast<i32>(classId));
}
} // namespace KMT
