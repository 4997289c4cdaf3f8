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

// Stands in for a type without an evaluate function, so that the frame's walk calls without a test.
void EvaluateNothing(VCE_ELEMENT&) {}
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
    for (const VCE_EVALUATION_STEP& step : _steps)
    {
        EvaluateStep(step);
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
    EvaluateStep(MakeStep(element));
}

VCE_EVALUATION_STEP VCE_GRAPH_INSTANCE::MakeStep(VCE_ELEMENT& element)
{
    const VCE_DESCRIPTOR* descriptor = element.GetBoundDescriptor();
    VCE_EVALUATION_STEP step = {&element, EvaluateNothing, 0, 0};
    if (descriptor != nullptr)
    {
        if (descriptor->GetEvaluate() != nullptr)
            step._evaluate = descriptor->GetEvaluate();
        // An element without pins has no slots to read or clear whatever its type declares.
        step._inputCount = element.GetInputs() ? descriptor->GetInputCount() : 0;
        step._outputCount = element.GetOutputs() ? descriptor->GetOutputCount() : 0;
    }
    return step;
}

void VCE_GRAPH_INSTANCE::RebuildSteps()
{
    _steps.Clear();
    _steps.Reserve(_active.GetCount());
    for (VCE_ELEMENT* element : _active)
        _steps.PushBack(MakeStep(*element));
}

inline void VCE_GRAPH_INSTANCE::EvaluateStep(const VCE_EVALUATION_STEP& step)
{
    VCE_ELEMENT& element = *step._element;
    const VCE_INPUT_PIN* inputs = element.GetInputs();
    VCE_OUTPUT_PIN* outputs = element.GetOutputs();
    // Every input is looked at, without an early exit: one or two inputs are the rule, and a
    // loop without branches on the values costs less than the mispredictions it would save.
    u32 invalid = 0;
    for (u32 i = 0; i < step._inputCount; ++i)
    {
        const VCE_OUTPUT_PIN* source = inputs[i]._source;
        invalid |= source != nullptr ? source->_invalid : 0u;
    }
    const bool blocked = invalid != 0;
    const bool wasBlocked = (element.GetFlags() & VCE_ELEMENT::FLAG_INPUTS_INVALID) != 0;
    if (blocked != wasBlocked) [[unlikely]]
    {
        element.SetFlags(blocked ? element.GetFlags() | VCE_ELEMENT::FLAG_INPUTS_INVALID
                                 : element.GetFlags() & ~VCE_ELEMENT::FLAG_INPUTS_INVALID);
        for (u32 j = 0; j < step._outputCount; ++j)
            outputs[j]._invalid = blocked ? 1 : 0;
        if (blocked)
            element.OnInputsInvalid();
        else
            element.OnInputsValid();
    }
    if (blocked)
        return;
    for (u32 j = 0; j < step._outputCount; ++j)
        outputs[j]._invalid = 0;
    step._evaluate(element);
}

void VCE_GRAPH_INSTANCE::SaveState(BYTE_BUFFER& buffer) const
{
    const u16 version = 0;
    buffer.Append(&version, sizeof(version));
    buffer.AppendByte(_suspended);
    buffer.AppendU32(_variables.GetCount());
    for (const VCE_GRAPH_VARIABLE* variable : _variables)
    {
        variable->GetName().Write(buffer);
        buffer.AppendU32(variable->GetEntry()->GetType());
        variable->GetEntry()->WriteValue(buffer);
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
        bool complete = false;
        VARIABLE_ENTRY::ReadValue(entry, stream, &complete);
        if (!complete)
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
