// Elements over the graph instance's own variables: getters, setters, and registers that
// publish one under another name in an alias's store while the graph runs. An element uses a
// graph variable only of its own type: one of another type counts as missing.
#pragma once

#include "GameEngine/Sources/Variables/ConnectorElements/vce_element_values.h"
#include "GameEngine/Sources/Variables/ConnectorElements/vce_variable_elements.h"
#include "GameEngine/Sources/Variables/vce_element.h"

#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class VARIABLE_ENTRY;
class VARIABLE_STORE;

// The graph variable of that name for the element's owner, created with firstValue when new;
// null without an owner, or when the existing variable has another type.
VARIABLE_ENTRY* VceAcquireGraphVariable(const VCE_ELEMENT& element, const STRING& name, VARIABLE_TYPE type,
                                        const void* firstValue);

// Getters: "Value" copies the graph variable, created with DefaultValue by the first element
// naming it.
template <typename SELF, typename KIND> class VCE_GET_LOCAL_VARIABLE_OF : public VCE_ELEMENT
{
public:
    static constexpr const char* DISPLAY_NAME = "GetLocalVariable";
    static constexpr const char* CATEGORY = "LocalVariable";

    static void Register() { VCE_TYPE_REGISTRATION<SELF>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(&Evaluate);
        descriptor.AddInputPin(PT_ANY, "Input", true);
        descriptor.AddOutputPin(KIND::PIN_TYPE, "Value");
        descriptor.AddParameter("VariableName", VT_STRING,
                                VceFieldOffset<SELF, STRING>(&VCE_GET_LOCAL_VARIABLE_OF::_variableName));
        descriptor.AddParameter(
            "DefaultValue", KIND::VALUE_TYPE,
            VceFieldOffset<SELF, typename KIND::VALUE>(&VCE_GET_LOCAL_VARIABLE_OF::_defaultValue));
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        auto& self = static_cast<SELF&>(element);
        VceWriteOutput(self.Output(0), KIND::VALUE_TYPE, VceEntryValue(self._record));
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }

    void OnInstantiated() override
    {
        _record = VceAcquireGraphVariable(*this, _variableName, KIND::VALUE_TYPE, &_defaultValue);
    }
    bool Start() override
    {
        if (_record != nullptr)
            return true;
        Output(0)._invalid = 1;
        return false;
    }
    // Ignored word, VariableName, DefaultValue.
    bool ReadExtraData(CHUNK_STREAM& stream) override
    {
        return VCE_ELEMENT::ReadExtraData(stream) && _variableName.Read(stream) >= 0 &&
               VceReadStoredValue(stream, KIND::VALUE_TYPE, &_defaultValue);
    }
    const VARIABLE_ENTRY* GetRecord() const { return _record; }

private:
    STRING _variableName;
    typename KIND::VALUE _defaultValue{};
    VARIABLE_ENTRY* _record = nullptr;
};

// Setters: the graph variable (created zero by the first element naming it) takes "Input",
// which passes on to "Output".
template <typename SELF, typename KIND> class VCE_SET_LOCAL_VARIABLE_OF : public VCE_ELEMENT
{
public:
    static constexpr const char* DISPLAY_NAME = "SetLocalVariable";
    static constexpr const char* CATEGORY = "LocalVariable";

    static void Register() { VCE_TYPE_REGISTRATION<SELF>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(&Evaluate);
        descriptor.AddInputPin(KIND::PIN_TYPE, "Input", false);
        descriptor.AddOutputPin(KIND::PIN_TYPE, "Output");
        descriptor.AddParameter("VariableName", VT_STRING,
                                VceFieldOffset<SELF, STRING>(&VCE_SET_LOCAL_VARIABLE_OF::_variableName));
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        auto& self = static_cast<SELF&>(element);
        alignas(16) u8 value[16] = {};
        VceReadOutput(self.Source(0), KIND::VALUE_TYPE, value);
        VceStoreEntryValue(self._record, KIND::VALUE_TYPE, value);
        VceWriteOutput(self.Output(0), KIND::VALUE_TYPE, value);
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }

    void OnInstantiated() override
    {
        _record = VceAcquireGraphVariable(*this, _variableName, KIND::VALUE_TYPE, VceZeroValue());
    }
    bool Start() override
    {
        if (_record != nullptr)
            return true;
        Output(0)._invalid = 1;
        return false;
    }
    // Ignored word, VariableName.
    bool ReadExtraData(CHUNK_STREAM& stream) override
    {
        return VCE_ELEMENT::ReadExtraData(stream) && _variableName.Read(stream) >= 0;
    }
    const VARIABLE_ENTRY* GetRecord() const { return _record; }

private:
    STRING _variableName;
    VARIABLE_ENTRY* _record = nullptr;
};

// What the registers share: publishing at Start, withdrawing at Stop. The entry is withdrawn
// from the store it went into, which may no longer be the alias's.
class VCE_REGISTER_LOCAL_VARIABLE_ABC : public VCE_ELEMENT
{
public:
    ~VCE_REGISTER_LOCAL_VARIABLE_ABC() override;

    // Publishes; a refusal marks "Output" invalid.
    bool Start() override;
    void Stop() override { Withdraw(); }
    const VARIABLE_ENTRY* GetPublished() const { return _published; }

protected:
    VCE_REGISTER_LOCAL_VARIABLE_ABC();

    // Finds or creates the graph variable and publishes it; whether an entry is held.
    bool Publish(VARIABLE_TYPE type, const void* defaultValue);
    void Withdraw();
    virtual VARIABLE_TYPE GetValueType() const = 0;
    virtual const void* GetDefaultValue() const = 0;
    // Ignored word, AliasCRC, VariableName; then the type's default; then RegisteredVariableName.
    bool ReadNames(CHUNK_STREAM& stream);

    u32 _aliasCrc = VCE_VARIABLE_ABC::NO_CRC;
    STRING _variableName;
    STRING _registeredVariableName;

private:
    static void OnStoreEvent(void* owner, LISTENER_ARG store, LISTENER_ARG code, LISTENER_ARG);

    CALLBACK_LISTENER _storeListener;
    VARIABLE_ENTRY* _published = nullptr;
    VARIABLE_STORE* _publishedStore = nullptr;
};

template <typename SELF, typename KIND>
class VCE_REGISTER_LOCAL_VARIABLE_OF : public VCE_REGISTER_LOCAL_VARIABLE_ABC
{
public:
    static constexpr const char* DISPLAY_NAME = "RegisterLocalVariable";
    static constexpr const char* CATEGORY = "LocalVariable";

    static void Register() { VCE_TYPE_REGISTRATION<SELF>::Register(); }
    static void DeclarePins(VCE_DESCRIPTOR& descriptor)
    {
        // No evaluate function: "Output" only signals the publication.
        descriptor.AddInputPin(PT_ANY, "Input", true);
        descriptor.AddOutputPin(PT_ANY, "Output");
        descriptor.AddParameter("VariableName", VT_STRING,
                                VceFieldOffset<SELF, STRING>(&VCE_REGISTER_LOCAL_VARIABLE_OF::_variableName));
        descriptor.AddParameter(
            "DefaultValue", KIND::VALUE_TYPE,
            VceFieldOffset<SELF, typename KIND::VALUE>(&VCE_REGISTER_LOCAL_VARIABLE_OF::_defaultValue));
        descriptor.AddParameter("AliasCRC", VT_CRC,
                                VceFieldOffset<SELF, u32>(&VCE_REGISTER_LOCAL_VARIABLE_OF::_aliasCrc));
        descriptor.AddParameter(
            "RegisteredVariableName", VT_STRING,
            VceFieldOffset<SELF, STRING>(&VCE_REGISTER_LOCAL_VARIABLE_OF::_registeredVariableName));
    }
    VCE_DESCRIPTOR* GetDescriptor() const override { return VCE_TYPE_REGISTRATION<SELF>::s_descriptor; }

    VARIABLE_TYPE GetValueType() const override { return KIND::VALUE_TYPE; }
    const void* GetDefaultValue() const override { return &_defaultValue; }
    bool ReadExtraData(CHUNK_STREAM& stream) override
    {
        return ReadNames(stream) && VceReadStoredValue(stream, KIND::VALUE_TYPE, &_defaultValue) &&
               _registeredVariableName.Read(stream) >= 0;
    }

private:
    typename KIND::VALUE _defaultValue{};
};

class VCE_GET_LOCAL_VARIABLE_BOOL final
    : public VCE_GET_LOCAL_VARIABLE_OF<VCE_GET_LOCAL_VARIABLE_BOOL, VCE_BOOL_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_LOCAL_VARIABLE_BOOL";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetLocalVariableBool";
};

class VCE_GET_LOCAL_VARIABLE_INT final
    : public VCE_GET_LOCAL_VARIABLE_OF<VCE_GET_LOCAL_VARIABLE_INT, VCE_INT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_LOCAL_VARIABLE_INT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetLocalVariableInt";
};

class VCE_GET_LOCAL_VARIABLE_FLOAT final
    : public VCE_GET_LOCAL_VARIABLE_OF<VCE_GET_LOCAL_VARIABLE_FLOAT, VCE_FLOAT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_LOCAL_VARIABLE_FLOAT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetLocalVariableFloat";
};

class VCE_GET_LOCAL_VARIABLE_VECTOR_2 final
    : public VCE_GET_LOCAL_VARIABLE_OF<VCE_GET_LOCAL_VARIABLE_VECTOR_2, VCE_VECTOR_2_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_LOCAL_VARIABLE_VECTOR_2";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetLocalVariableVector2";
};

class VCE_GET_LOCAL_VARIABLE_VECTOR_3 final
    : public VCE_GET_LOCAL_VARIABLE_OF<VCE_GET_LOCAL_VARIABLE_VECTOR_3, VCE_VECTOR_3_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_GET_LOCAL_VARIABLE_VECTOR_3";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceGetLocalVariableVector3";
};

class VCE_SET_LOCAL_VARIABLE_BOOL final
    : public VCE_SET_LOCAL_VARIABLE_OF<VCE_SET_LOCAL_VARIABLE_BOOL, VCE_BOOL_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_LOCAL_VARIABLE_BOOL";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetLocalVariableBool";
};

class VCE_SET_LOCAL_VARIABLE_INT final
    : public VCE_SET_LOCAL_VARIABLE_OF<VCE_SET_LOCAL_VARIABLE_INT, VCE_INT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_LOCAL_VARIABLE_INT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetLocalVariableInt";
};

class VCE_SET_LOCAL_VARIABLE_FLOAT final
    : public VCE_SET_LOCAL_VARIABLE_OF<VCE_SET_LOCAL_VARIABLE_FLOAT, VCE_FLOAT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_LOCAL_VARIABLE_FLOAT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetLocalVariableFloat";
};

class VCE_SET_LOCAL_VARIABLE_VECTOR_3 final
    : public VCE_SET_LOCAL_VARIABLE_OF<VCE_SET_LOCAL_VARIABLE_VECTOR_3, VCE_VECTOR_3_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_SET_LOCAL_VARIABLE_VECTOR_3";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceSetLocalVariableVector3";
};

class VCE_REGISTER_LOCAL_VARIABLE_BOOL final
    : public VCE_REGISTER_LOCAL_VARIABLE_OF<VCE_REGISTER_LOCAL_VARIABLE_BOOL, VCE_BOOL_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_REGISTER_LOCAL_VARIABLE_BOOL";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceRegisterLocalVariableBool";
};

class VCE_REGISTER_LOCAL_VARIABLE_INT final
    : public VCE_REGISTER_LOCAL_VARIABLE_OF<VCE_REGISTER_LOCAL_VARIABLE_INT, VCE_INT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_REGISTER_LOCAL_VARIABLE_INT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceRegisterLocalVariableInt";
};

class VCE_REGISTER_LOCAL_VARIABLE_FLOAT final
    : public VCE_REGISTER_LOCAL_VARIABLE_OF<VCE_REGISTER_LOCAL_VARIABLE_FLOAT, VCE_FLOAT_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_REGISTER_LOCAL_VARIABLE_FLOAT";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceRegisterLocalVariableFloat";
};

class VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2 final
    : public VCE_REGISTER_LOCAL_VARIABLE_OF<VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2, VCE_VECTOR_2_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceRegisterLocalVariableVector2";
};

class VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3 final
    : public VCE_REGISTER_LOCAL_VARIABLE_OF<VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3, VCE_VECTOR_3_KIND>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3";
    static constexpr const char* SOURCE_PATH =
        "GameEngine/Sources/Variables/ConnectorElements/VceRegisterLocalVariableVector3";
};
} // namespace KMT
