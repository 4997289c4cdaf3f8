// Elements that read, write, test and blend a variable of an outside store reached through one
// of the graph instance's aliases. An element uses a variable only of its own type: a variable of
// another type counts as missing.
#pragma once

#include "GameEngine/Sources/Variables/ConnectorElements/vce_element_values.h"
#include "GameEngine/Sources/Variables/variable_binding.h"
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/vce_element.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class VARIABLE_ENTRY;

// Parses the name, or names the variable by CRC alone when the name is empty.
void VcePrepareVariablePath(VARIABLE_PATH& path, const STRING& name, u32 variableCrc);
// Binds the path in the store of the element owner's alias; the variable found, or null.
VARIABLE_ENTRY* VceBindAliasVariable(const VCE_ELEMENT& element, VARIABLE_BINDING& binding, u32 aliasCrc,
                                     const VARIABLE_PATH& path);

class VCE_VARIABLE_ABC : public VCE_ELEMENT
{
public:
    static constexpr u32 NO_CRC = 0xFFFFFFFFu;

    enum ACCESS_MODE : i32
    {
        ACCESS_SET = 0,
        ACCESS_GET = 1,
    };

    bool Start() override;
    void OnInstantiated() override { PreparePath(); }
    // Ignored word, AliasCRC, VariableCRC, DynamicVar.
    bool ReadExtraData(CHUNK_STREAM& stream) override;

    void PreparePath() { VcePrepareVariablePath(_path, _variableName, _variableCrc); }
    // Binds through the alias; success only for a variable of the expected type (another type
    // releases the binding). A getter's "Value" is valid exactly while bound.
    bool Bind();
    // The variable for this evaluation, or null: found again after a store change, bound again
    // while dynamic and unbound; a variable of another type is not used.
    VARIABLE_ENTRY* ResolveVariable();

    const VARIABLE_BINDING& GetBinding() const { return _binding; }
    VARIABLE_TYPE GetExpectedType() const { return _expectedType; }

protected:
    VCE_VARIABLE_ABC(VARIABLE_TYPE expectedType, ACCESS_MODE accessMode)
        : _accessMode(accessMode), _expectedType(expectedType)
    {
    }

    // AliasCRC, VariableCRC, VariableName, DynamicVar, for the concrete type T.
    template <typename T> static void DeclareParameters(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.AddParameter("AliasCRC", VT_CRC, VceFieldOffset<T, u32>(&VCE_VARIABLE_ABC::_aliasCrc));
        descriptor.AddParameter("VariableCRC", VT_CRC,
                                VceFieldOffset<T, u32>(&VCE_VARIABLE_ABC::_variableCrc));
        descriptor.AddParameter("VariableName", VT_STRING,
                                VceFieldOffset<T, STRING>(&VCE_VARIABLE_ABC::_variableName));
        descriptor.AddParameter("DynamicVar", VT_BOOL,
                                VceFieldOffset<T, bool>(&VCE_VARIABLE_ABC::_dynamicVar));
    }

    VARIABLE_BINDING _binding;
    ACCESS_MODE _accessMode;
    VARIABLE_TYPE _expectedType;
    u32 _aliasCrc = NO_CRC;
    u32 _variableCrc = NO_CRC;
    bool _dynamicVar = true;
    STRING _variableName;
    VARIABLE_PATH _path;
};

// The registration and descriptor of one concrete type; T gives TYPE_NAME, DISPLAY_NAME,
// SOURCE_PATH, Declare and Evaluate.
template <typename T> struct VCE_TYPE_REGISTRATION
{
    static inline VCE_DESCRIPTOR* s_descriptor = nullptr;
    static void Register()
    {
        VCE_DESCRIPTOR::RegisterType(s_descriptor, T::TYPE_NAME, &CreateElementOfType<T>, T::DISPLAY_NAME,
                                     T::CATEGORY, T::SOURCE_PATH, &T::DeclarePins);
    }
};

// Getters: "Value" takes the variable's value, or a valid zero while it is missing.
template <typename SELF, typename KIND> class VCE_GET_VARIABLE_OF : public VCE_VARIABLE_ABC
{
public:
    static constexpr const char* DISPLAY_NAME = "Get variable";
    static constexpr const char* CATEGORY = "Variable";

    VCE_GET_VARIABLE_OF() : VCE_VARIABLE_ABC(KIND::VALUE_TYPE, ACCESS_GET) {}

    static void Register() { VCE_TYPE_REGISTRATION<SELF>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor)
    {
        DeclareParameters<SELF>(descriptor);
        descriptor.SetEvaluate(&Evaluate);
        descriptor.AddInputPin(PT_ANY, "Input", true);
        descriptor.AddOutputPin(KIND::PIN_TYPE, "Value");
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        auto& self = static_cast<SELF&>(element);
        const VARIABLE_ENTRY* variable = self.ResolveVariable();
        VceWriteOutput(self.Output(0), KIND::VALUE_TYPE, VceEntryValue(variable));
        self.Output(0)._invalid = 0;
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }
    static VCE_DESCRIPTOR* GetTypeDescriptor() { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }
};

// Setters: the variable (when found) takes "Value", which always passes on to "Output".
template <typename SELF, typename KIND> class VCE_SET_VARIABLE_OF : public VCE_VARIABLE_ABC
{
public:
    static constexpr const char* DISPLAY_NAME = "Set variable";
    static constexpr const char* CATEGORY = "Variable";

    VCE_SET_VARIABLE_OF() : VCE_VARIABLE_ABC(KIND::VALUE_TYPE, ACCESS_SET) {}

    static void Register() { VCE_TYPE_REGISTRATION<SELF>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor)
    {
        DeclareParameters<SELF>(descriptor);
        descriptor.SetEvaluate(&Evaluate);
        descriptor.AddInputPin(KIND::PIN_TYPE, "Value", false);
        descriptor.AddOutputPin(KIND::PIN_TYPE, "Output");
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        auto& self = static_cast<SELF&>(element);
        VARIABLE_ENTRY* variable = self.ResolveVariable();
        alignas(16) u8 value[16] = {};
        VceReadOutput(self.Source(0), KIND::VALUE_TYPE, value);
        VceStoreEntryValue(variable, KIND::VALUE_TYPE, value);
        VceWriteOutput(self.Output(0), KIND::VALUE_TYPE, value);
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }
    static VCE_DESCRIPTOR* GetTypeDescriptor() { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }
};

class VCE_GET_VARIABLE_BOOL final : public VCE_GET_VARIABLE_OF<VCE_GET_VARIABLE_BOOL, VCE_BOOL_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_VARIABLE_BOOL";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetVariableBool";
};

class VCE_GET_VARIABLE_INT final : public VCE_GET_VARIABLE_OF<VCE_GET_VARIABLE_INT, VCE_INT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_VARIABLE_INT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetVariableInt";
};

class VCE_GET_VARIABLE_FLOAT final : public VCE_GET_VARIABLE_OF<VCE_GET_VARIABLE_FLOAT, VCE_FLOAT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_VARIABLE_FLOAT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetVariableFloat";
};

class VCE_GET_VARIABLE_VECTOR_2 final
    : public VCE_GET_VARIABLE_OF<VCE_GET_VARIABLE_VECTOR_2, VCE_VECTOR_2_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_VARIABLE_VECTOR_2";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetVariableVector2";
};

// Reads a four-lane variable; its stored type block is the bare ignored word.
class VCE_GET_VARIABLE_VECTOR_3 final
    : public VCE_GET_VARIABLE_OF<VCE_GET_VARIABLE_VECTOR_3, VCE_VECTOR_3_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_VARIABLE_VECTOR_3";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetVariableVector3";
    bool ReadExtraData(CHUNK_STREAM& stream) override { return VCE_ELEMENT::ReadExtraData(stream); }
};

class VCE_SET_VARIABLE_BOOL final : public VCE_SET_VARIABLE_OF<VCE_SET_VARIABLE_BOOL, VCE_BOOL_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_VARIABLE_BOOL";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetVariableBool";
};

class VCE_SET_VARIABLE_INT final : public VCE_SET_VARIABLE_OF<VCE_SET_VARIABLE_INT, VCE_INT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_VARIABLE_INT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetVariableInt";
};

class VCE_SET_VARIABLE_FLOAT final : public VCE_SET_VARIABLE_OF<VCE_SET_VARIABLE_FLOAT, VCE_FLOAT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_VARIABLE_FLOAT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetVariableFloat";
};

class VCE_SET_VARIABLE_VECTOR_2 final
    : public VCE_SET_VARIABLE_OF<VCE_SET_VARIABLE_VECTOR_2, VCE_VECTOR_2_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_VARIABLE_VECTOR_2";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetVariableVector2";
};

// "VariableExist": whether the path names a variable, of any type.
class VCE_HAS_VARIABLE final : public VCE_ELEMENT
{
public:
    static constexpr const char* TYPE_NAME = "VCE_HAS_VARIABLE";
    static constexpr const char* DISPLAY_NAME = "Has variable";
    static constexpr const char* CATEGORY = "Variable";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceHasVariable";

    static void Register() { VCE_TYPE_REGISTRATION<VCE_HAS_VARIABLE>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor);
    static void Evaluate(VCE_ELEMENT& element);
    VCE_DESCRIPTOR* GetDescriptor() const override
    {
        return VCE_TYPE_REGISTRATION<VCE_HAS_VARIABLE>::s_descriptor;
    }

    void OnInstantiated() override { VcePrepareVariablePath(_path, _variableName, _variableCrc); }
    // Ignored word, AliasCRC, VariableCRC.
    bool ReadExtraData(CHUNK_STREAM& stream) override;
    const VARIABLE_BINDING& GetBinding() const { return _binding; }

private:
    u32 _aliasCrc = VCE_VARIABLE_ABC::NO_CRC;
    u32 _variableCrc = VCE_VARIABLE_ABC::NO_CRC;
    STRING _variableName;
    VARIABLE_PATH _path;
    VARIABLE_BINDING _binding;
};

// Moves a float variable's value towards "Destination": "CurrentValue" carries the next value,
// "OnBlendFinished" is valid only when it arrived. The graph writes the value back itself.
class VCE_BLEND_VARIABLE_FLOAT final : public VCE_ELEMENT
{
public:
    static constexpr const char* TYPE_NAME = "VCE_BLEND_VARIABLE_FLOAT";
    static constexpr const char* DISPLAY_NAME = "Blend variable";
    static constexpr const char* CATEGORY = "Variable";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceBlendVariableFloat";

    static void Register() { VCE_TYPE_REGISTRATION<VCE_BLEND_VARIABLE_FLOAT>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor);
    static void Evaluate(VCE_ELEMENT& element);
    VCE_DESCRIPTOR* GetDescriptor() const override
    {
        return VCE_TYPE_REGISTRATION<VCE_BLEND_VARIABLE_FLOAT>::s_descriptor;
    }

    bool Start() override;
    void OnInstantiated() override { VcePrepareVariablePath(_path, _variableName, _variableCrc); }
    // A version word; version 0 carries AliasCRC, VariableCRC, DynamicVar, BlendDuration.
    bool ReadExtraData(CHUNK_STREAM& stream) override;
    // As the family's, except that a variable of another type stays bound.
    bool Bind();
    // One step from value towards destination over dt seconds; finished when it arrived.
    static float Step(float value, float source, float destination, float blendDuration, float dt,
                      bool& finished);
    // The frame's duration in seconds, scaled unless realTime; 0 without a clock.
    static float FrameSeconds(bool realTime);

    const VARIABLE_BINDING& GetBinding() const { return _binding; }

private:
    u32 _aliasCrc = VCE_VARIABLE_ABC::NO_CRC;
    u32 _variableCrc = VCE_VARIABLE_ABC::NO_CRC;
    bool _dynamicVar = true;
    float _blendDuration = 1.0f;
    STRING _variableName;
    bool _excludeTimeScale = false;
    VARIABLE_PATH _path;
    VARIABLE_BINDING _binding;
};

} // namespace KMT
