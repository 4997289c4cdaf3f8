// One frame of a graph instance (pause, evaluation with validity propagation) and the
// instance's run-time state in save data.
#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/vce_element.h"
#include "GameEngine/Sources/Variables/vce_graph.h"

#include "kernel/engine_time.h"

#include "core/byte_buffer.h"
#include "core/stream.h"
#include "core/string.h"

#include <cstring>

namespace KMT
{
namespace
{
// Graph variable names and string values are bounded so that a corrupt record cannot ask for
// an absurd allocation.
constexpr u32 MAX_STORED_TEXT = 0x10000;

bool GameTimeFrozen()
{
    const TIME* time = TIME::Get();
    return time != nullptr && time->GetTargetStep() == 0.0f;
}

void AppendInstanceText(BYTE_BUFFER& buffer, const STRING& text)
{
    buffer.AppendU32(static_cast<u32>(text.GetLength()));
    buffer.Append(text.GetData(), static_cast<u32>(text.GetLength()));
}

bool ReadInstanceText(STREAM& stream, STRING& out)
{
    u32 length = 0xFFFFFFFFu;
    stream.ReadU32(length);
    if (length > MAX_STORED_TEXT || length > stream.GetSize() - stream.GetPosition())
        return false;
    if (length == 0)
    {
        out = STRING();
        return true;
    }
    out.SetLength(static_cast<i32>(length));
    if (out.GetLength() != static_cast<i32>(length))
        return false;
    stream.ReadRaw(out.RawData(), length);
    return true;
}

// The byte form of a graph variable's value: u32 type, then the value; types that this form
// cannot carry are written as their type alone.
void AppendValueBytes(BYTE_BUFFER& buffer, const VARIABLE_ENTRY& entry)
{
    const u8 type = entry.GetType();
    buffer.AppendU32(type);
    const void* value = entry.GetValue();
    if (value == nullptr)
        return;
    switch (type)
    {
    case VT_BOOL:
        buffer.AppendByte(*static_cast<const u8*>(value) == 1 ? 1 : 0);
        break;
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        buffer.Append(value, 4);
        break;
    case VT_VECTOR_2:
        buffer.Append(value, 8);
        break;
    case VT_VECTOR_4:
        buffer.Append(value, 16);
        break;
    case VT_STRING:
        AppendInstanceText(buffer, *static_cast<const STRING*>(value));
        break;
    default:
        break;
    }
}

// Reads a value in the byte form; stores it only into an entry of the same type. False when
// the record is cut short.
bool ReadValueBytes(STREAM& stream, VARIABLE_ENTRY* entry)
{
    const u32 left = stream.GetSize() - stream.GetPosition();
    if (left < 4)
        return false;
    u32 type = VT_NONE;
    stream.ReadU32(type);
    const bool wanted = entry != nullptr && entry->GetType() == type && entry->GetValue() != nullptr;
    u32 words = 0;
    switch (type)
    {
    case VT_BOOL:
    {
        u8 byte = 0;
        if (left < 5)
            return false;
        stream.ReadU8(byte);
        if (wanted)
            *static_cast<u8*>(entry->GetValue()) = byte == 1 ? 1 : 0;
        return true;
    }
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        words = 1;
        break;
    case VT_VECTOR_2:
        words = 2;
        break;
    case VT_VECTOR_4:
        words = 4;
        break;
    case VT_STRING:
    {
        STRING text;
        if (!ReadInstanceText(stream, text))
            return false;
        if (wanted)
            *static_cast<STRING*>(entry->GetValue()) = text;
        return true;
    }
    default:
        return true;
    }
    if (left < 4 + 4 * words)
        return false;
    u32 bits[4] = {};
    for (u32 i = 0; i < words; ++i)
        stream.ReadU32(bits[i]);
    if (wanted)
        std::memcpy(entry->GetValue(), bits, 4 * words);
    return true;
}
} // namespace

void VCE_GRAPH_INSTANCE::Update()
{
    if (_graph == nullptr)
        return;
    if ((_graph->GetFlags() & VCE_GRAPH::FLAG_NO_UPDATE_DURING_PAUSE) != 0)
    {
        const bool frozen = GameTimeFrozen();
        SetPaused(frozen);
        if (frozen)
            return;
    }
    if (_suspended != 0)
        return;
    VCE_ELEMENT* const* elements = _active.GetData();
    const u32 count = _active.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        VCE_ELEMENT* element = elements[i];
        __builtin_prefetch(element->GetInputs());
        __builtin_prefetch(element->GetOutputs());
        EvaluateStep(*element);
    }
    if (_activationPending)
    {
        const u8 off = 0;
        _onActivated->SetValue(&off);
        _activationPending = false;
    }
}

void VCE_GRAPH_INSTANCE::SetPaused(bool paused)
{
    if ((_paused != 0) == paused)
        return;
    for (VCE_ELEMENT* element : _active)
    {
        const bool elementPaused = (element->GetFlags() & VCE_ELEMENT::FLAG_PAUSED) != 0;
        if (elementPaused == paused)
            continue;
        if (paused)
        {
            element->SetFlags(element->GetFlags() | VCE_ELEMENT::FLAG_PAUSED);
            element->Pause();
        }
        else
        {
            element->SetFlags(element->GetFlags() & ~VCE_ELEMENT::FLAG_PAUSED);
            element->Resume();
        }
    }
    _paused = paused ? 1 : 0;
}

void VCE_GRAPH_INSTANCE::EvaluateElement(VCE_ELEMENT& element)
{
    EvaluateStep(element);
}

inline void VCE_GRAPH_INSTANCE::EvaluateStep(VCE_ELEMENT& element)
{
    const VCE_DESCRIPTOR* descriptor = element.GetBoundDescriptor();
    const u32 inputCount = descriptor->GetInputCount();
    const u32 outputCount = descriptor->GetOutputCount();
    VCE_INPUT_PIN* inputs = element.GetInputs();
    VCE_OUTPUT_PIN* outputs = element.GetOutputs();
    bool blocked = false;
    for (u32 i = 0; i < inputCount && !blocked; ++i)
        blocked = inputs[i]._source != nullptr && inputs[i]._source->_invalid != 0;
    const bool wasBlocked = (element.GetFlags() & VCE_ELEMENT::FLAG_INPUTS_INVALID) != 0;
    if (blocked != wasBlocked)
    {
        element.SetFlags(blocked ? element.GetFlags() | VCE_ELEMENT::FLAG_INPUTS_INVALID
                                 : element.GetFlags() & ~VCE_ELEMENT::FLAG_INPUTS_INVALID);
        for (u32 j = 0; j < outputCount; ++j)
            outputs[j]._invalid = blocked ? 1 : 0;
        if (blocked)
            element.OnInputsInvalid();
        else
            element.OnInputsValid();
    }
    if (blocked)
        return;
    for (u32 j = 0; j < outputCount; ++j)
        outputs[j]._invalid = 0;
    if (VCE_EVALUATE evaluate = descriptor->GetEvaluate())
        evaluate(element);
}

void VCE_GRAPH_INSTANCE::SaveState(BYTE_BUFFER& buffer) const
{
    const u16 version = 0;
    buffer.Append(&version, sizeof(version));
    buffer.AppendByte(_suspended);
    buffer.AppendU32(_variables.GetCount());
    for (const VCE_GRAPH_VARIABLE* variable : _variables)
    {
        AppendInstanceText(buffer, variable->GetName());
        buffer.AppendU32(variable->GetEntry()->GetType());
        AppendValueBytes(buffer, *variable->GetEntry());
    }
    buffer.AppendU32(_key._syncPhase);
    buffer.AppendU32(_key._updatePhase);
    buffer.AppendU32(_key._jobCount);
    buffer.AppendU32(_active.GetCount());
    for (VCE_ELEMENT* element : _active)
        element->SaveState(buffer);
}

bool VCE_GRAPH_INSTANCE::LoadState(STREAM& stream)
{
    // u16, suspended byte, variable count.
    if (stream.GetSize() - stream.GetPosition() < 7)
        return false;
    u16 ignored = 0;
    u8 suspended = 0;
    u32 variableCount = 0;
    stream.ReadU16(ignored);
    stream.ReadU8(suspended);
    if (suspended == 1)
        _suspended = 1;
    stream.ReadU32(variableCount);
    // Each saved variable takes at least its name length, its type and its value's type.
    if (static_cast<u64>(variableCount) * 12 > stream.GetSize() - stream.GetPosition())
        return false;
    _variables.Reserve(_variables.GetCount() + variableCount);
    for (u32 i = 0; i < variableCount; ++i)
    {
        STRING name;
        u32 type = VT_NONE;
        if (!ReadInstanceText(stream, name) || stream.GetSize() - stream.GetPosition() < 4)
            return false;
        stream.ReadU32(type);
        VARIABLE_ENTRY* entry = nullptr;
        if (type <= VT_NONE)
            GetOrCreateGraphVariable(name.GetData(), static_cast<VARIABLE_TYPE>(type), entry);
        if (!ReadValueBytes(stream, entry))
            return false;
    }
    _activationPending = IsActivated();
    if (stream.GetSize() - stream.GetPosition() < 16)
        return false;
    u32 elementCount = 0;
    stream.ReadU32(_key._syncPhase);
    stream.ReadU32(_key._updatePhase);
    stream.ReadU32(_key._jobCount);
    stream.ReadU32(elementCount);
    // Element states carry no length: another element list would misread them all.
    if (elementCount != _active.GetCount())
        return false;
    for (VCE_ELEMENT* element : _active)
        if (!element->LoadState(stream))
            return false;
    return true;
}
} // namespace KMT
