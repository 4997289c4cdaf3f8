// The graph-variable elements: binding through an alias, resolving again after store changes,
// the getters' and setters' shared base, the existence test and the blend.
#include "GameEngine/Sources/Variables/ConnectorElements/vce_variable_elements.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/vce_graph_instance.h"

#include "kernel/engine_time.h"

#include "core/chunk_stream.h"

#include <cmath>

namespace KMT
{
namespace
{
// The type block of the getters, setters and the blend's version 0, after its leading word.
bool ReadVariableCrcs(CHUNK_STREAM& stream, u32& aliasCrc, u32& variableCrc, bool* dynamicVar)
{
    if (!stream.Fits(dynamicVar != nullptr ? 9 : 8))
        return false;
    stream.ReadU32(aliasCrc);
    stream.ReadU32(variableCrc);
    if (dynamicVar != nullptr)
    {
        u8 byte = 0;
        stream.ReadByte(byte);
        *dynamicVar = byte == 1;
    }
    return true;
}

bool SkipLeadingWord(CHUNK_STREAM& stream)
{
    if (!stream.Fits(4))
        return false;
    u32 ignored = 0;
    stream.ReadU32(ignored);
    return true;
}

void MarkOutput(VCE_ELEMENT& element, u32 output, bool valid)
{
    if (element.GetOutputs() != nullptr && output < element.GetOutputCount())
        element.Output(output)._invalid = valid ? 0 : 1;
}
} // namespace

void VcePrepareVariablePath(VARIABLE_PATH& path, const STRING& name, u32 variableCrc)
{
    if (!name.IsEmpty())
    {
        path.Parse(name);
        return;
    }
    path.Clear();
    path.SetFromCrc(variableCrc);
}

VARIABLE_ENTRY* VceBindAliasVariable(const VCE_ELEMENT& element, VARIABLE_BINDING& binding, u32 aliasCrc,
                                     const VARIABLE_PATH& path)
{
    const VCE_GRAPH_INSTANCE* owner = element.GetOwner();
    if (owner == nullptr)
        return nullptr;
    const VCE_ALIAS* alias = owner->FindAlias(aliasCrc);
    if (alias == nullptr || alias->_store == nullptr)
        return nullptr;
    return binding.BindByPath(alias->_store, &path);
}

// ---------------------------------------------------------------------------------------------
// Getters and setters.

bool VCE_VARIABLE_ABC::Start()
{
    if (!_dynamicVar)
        return Bind();
    _binding.Unbind();
    return true;
}

bool VCE_VARIABLE_ABC::ReadExtraData(CHUNK_STREAM& stream)
{
    return SkipLeadingWord(stream) && ReadVariableCrcs(stream, _aliasCrc, _variableCrc, &_dynamicVar);
}

bool VCE_VARIABLE_ABC::Bind()
{
    const bool getter = _accessMode == ACCESS_GET;
    if (getter)
        MarkOutput(*this, 0, false);
    const VARIABLE_ENTRY* variable = VceBindAliasVariable(*this, _binding, _aliasCrc, _path);
    bool bound = variable != nullptr;
    if (bound && variable->GetType() != _expectedType)
    {
        _binding.Unbind();
        bound = false;
    }
    if (getter)
        MarkOutput(*this, 0, bound);
    return bound;
}

VARIABLE_ENTRY* VCE_VARIABLE_ABC::ResolveVariable()
{
    VARIABLE_ENTRY* variable = _binding.GetVariable();
    if (variable == nullptr && _dynamicVar)
    {
        Bind();
        variable = _binding.GetVariable();
    }
    // What a store change brought under the path may be of another type: missing for this element.
    if (variable != nullptr && variable->GetType() != _expectedType)
        return nullptr;
    return variable;
}

// ---------------------------------------------------------------------------------------------
// Existence test.

void VCE_HAS_VARIABLE::DeclarePins(VCE_DESCRIPTOR& descriptor)
{
    descriptor.AddParameter("AliasCRC", VT_CRC, VceFieldOffset(&VCE_HAS_VARIABLE::_aliasCrc));
    descriptor.AddParameter("VariableCRC", VT_CRC, VceFieldOffset(&VCE_HAS_VARIABLE::_variableCrc));
    descriptor.AddParameter("VariableName", VT_STRING, VceFieldOffset(&VCE_HAS_VARIABLE::_variableName));
    descriptor.SetEvaluate(&Evaluate);
    descriptor.AddInputPin(PT_BOOL, "Input", true);
    descriptor.AddOutputPin(PT_BOOL, "VariableExist");
}

void VCE_HAS_VARIABLE::Evaluate(VCE_ELEMENT& element)
{
    auto& self = static_cast<VCE_HAS_VARIABLE&>(element);
    const VARIABLE_ENTRY* variable = self._binding.GetVariable();
    if (variable == nullptr)
    {
        VceBindAliasVariable(self, self._binding, self._aliasCrc, self._path);
        variable = self._binding.GetVariable();
    }
    self.Output(0).SetBool(variable != nullptr);
}

bool VCE_HAS_VARIABLE::ReadExtraData(CHUNK_STREAM& stream)
{
    return SkipLeadingWord(stream) && ReadVariableCrcs(stream, _aliasCrc, _variableCrc, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Blend.

void VCE_BLEND_VARIABLE_FLOAT::DeclarePins(VCE_DESCRIPTOR& descriptor)
{
    descriptor.AddParameter("AliasCRC", VT_CRC, VceFieldOffset(&VCE_BLEND_VARIABLE_FLOAT::_aliasCrc));
    descriptor.AddParameter("VariableCRC", VT_CRC, VceFieldOffset(&VCE_BLEND_VARIABLE_FLOAT::_variableCrc));
    descriptor.AddParameter("VariableName", VT_STRING,
                            VceFieldOffset(&VCE_BLEND_VARIABLE_FLOAT::_variableName));
    descriptor.AddParameter("DynamicVar", VT_BOOL, VceFieldOffset(&VCE_BLEND_VARIABLE_FLOAT::_dynamicVar));
    descriptor.AddParameter("BlendDuration", VT_FLOAT,
                            VceFieldOffset(&VCE_BLEND_VARIABLE_FLOAT::_blendDuration));
    descriptor.AddParameter("ExcludeTimeScale", VT_BOOL,
                            VceFieldOffset(&VCE_BLEND_VARIABLE_FLOAT::_excludeTimeScale));
    descriptor.SetEvaluate(&Evaluate);
    descriptor.AddInputPin(PT_FLOAT, "Source", false);
    descriptor.AddInputPin(PT_FLOAT, "Destination", false);
    descriptor.AddOutputPin(PT_FLOAT, "CurrentValue");
    descriptor.AddOutputPin(PT_FLOAT, "OnBlendFinished");
}

bool VCE_BLEND_VARIABLE_FLOAT::Start()
{
    return _dynamicVar ? true : Bind();
}

bool VCE_BLEND_VARIABLE_FLOAT::ReadExtraData(CHUNK_STREAM& stream)
{
    if (!stream.Fits(4))
        return false;
    u32 version = 0;
    stream.ReadU32(version);
    if (version != 0)
        return true;
    if (!ReadVariableCrcs(stream, _aliasCrc, _variableCrc, &_dynamicVar) || !stream.Fits(4))
        return false;
    stream.ReadF32(_blendDuration);
    return true;
}

bool VCE_BLEND_VARIABLE_FLOAT::Bind()
{
    const VARIABLE_ENTRY* variable = VceBindAliasVariable(*this, _binding, _aliasCrc, _path);
    const bool bound = variable != nullptr && variable->GetType() == VT_FLOAT;
    MarkOutput(*this, 0, bound);
    return bound;
}

float VCE_BLEND_VARIABLE_FLOAT::Step(float value, float source, float destination, float blendDuration,
                                     float dt, bool& finished)
{
    finished = false;
    if (dt <= 0.0f)
        return value;
    const float step = (destination - source) * blendDuration / dt;
    if (std::fabs(step) >= std::fabs(destination - value))
    {
        finished = true;
        return destination;
    }
    return value + step;
}

float VCE_BLEND_VARIABLE_FLOAT::FrameSeconds(bool realTime)
{
    const TIME* time = TIME::Get();
    // A target step of exactly 0 is the stopped game clock.
    if (time == nullptr || time->GetTargetStep() == 0.0f)
        return 0.0f;
    double milliseconds = time->GetStep();
    if (!realTime)
        milliseconds *= static_cast<double>(time->GetTimeScale()) * static_cast<double>(time->GetSpeed());
    return static_cast<float>(milliseconds * 0.001);
}

void VCE_BLEND_VARIABLE_FLOAT::Evaluate(VCE_ELEMENT& element)
{
    auto& self = static_cast<VCE_BLEND_VARIABLE_FLOAT&>(element);
    VCE_OUTPUT_PIN& current = self.Output(0);
    VCE_OUTPUT_PIN& finishedPin = self.Output(1);
    const VARIABLE_ENTRY* variable = nullptr;
    if (!self._dynamicVar || self.Bind())
        variable = self._binding.GetVariable();
    if (variable == nullptr || variable->GetType() != VT_FLOAT)
    {
        current.SetFloat(0.0f);
        current._invalid = 1;
        finishedPin._invalid = 1;
        return;
    }
    const float value = *static_cast<const float*>(variable->GetValue());
    bool finished = false;
    const float next = Step(value, self.Source(0).GetFloat(), self.Source(1).GetFloat(), self._blendDuration,
                            FrameSeconds(self._excludeTimeScale), finished);
    current.SetFloat(next);
    current._invalid = 0;
    finishedPin.SetFloat(next);
    finishedPin._invalid = finished ? 0 : 1;
}
} // namespace KMT
