// Element types that exist only in the tests: constants, an adder, a recorder of every hook with
// state to save, pins of each kind and every parameter kind.
#pragma once

#include "GameEngine/Sources/Variables/vce_element.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/hash.h"
#include "core/stream.h"

#include <cstring>
#include <string>
#include <vector>

namespace KMT::vce_test
{
inline u32 NameCrc(const char* text)
{
    return Crc32(text, static_cast<u32>(std::strlen(text)));
}

// The registration boilerplate of a test type: TYPE_NAME and Declare come from the type.
template <typename T> class TEST_TYPE : public VCE_ELEMENT
{
public:
    static inline VCE_DESCRIPTOR* s_descriptor = nullptr;
    static void Register()
    {
        VCE_DESCRIPTOR::RegisterType(s_descriptor, T::TYPE_NAME, &CreateElementOfType<T>, T::TYPE_NAME,
                                     "Test", "GameEngine/Sources/Variables/tests", &T::Declare);
    }
    static u32 TypeCrc() { return NameCrc(T::TYPE_NAME); }
    VCE_DESCRIPTOR* GetDescriptor() const override { return s_descriptor; }
};

// A float from its parameter; "Valid" false marks the output invalid.
class TEST_CONSTANT : public TEST_TYPE<TEST_CONSTANT>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_CONSTANT";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(Evaluate);
        descriptor.AddInputPin(PT_ANY, "Input", true);
        descriptor.AddOutputPin(PT_FLOAT, "Output");
        descriptor.AddParameter("Value", VT_FLOAT, VceFieldOffset(&TEST_CONSTANT::_value));
        descriptor.AddParameter("Valid", VT_BOOL, VceFieldOffset(&TEST_CONSTANT::_valid));
        // Declared twice: the second is ignored.
        descriptor.AddParameter("Value", VT_INT, VceFieldOffset(&TEST_CONSTANT::_valid));
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        auto& self = static_cast<TEST_CONSTANT&>(element);
        self.Output(0).SetFloat(self._value);
        self.Output(0)._invalid = self._valid ? 0 : 1;
        ++self._evaluations;
    }
    float _value = 0.0f;
    bool _valid = true;
    u32 _evaluations = 0;
};

class TEST_ADD : public TEST_TYPE<TEST_ADD>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_ADD";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(Evaluate);
        descriptor.AddInputPin(PT_FLOAT, "Left", false);
        descriptor.AddInputPin(PT_FLOAT, "Right", false);
        descriptor.AddOutputPin(PT_FLOAT, "Output");
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        element.Output(0).SetFloat(element.Source(0).GetFloat() + element.Source(1).GetFloat());
    }
};

// Copies "Value"; records every hook; "Refuse" makes Start fail; saves its evaluation count.
class TEST_RECORDER : public TEST_TYPE<TEST_RECORDER>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_RECORDER";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.SetEvaluate(Evaluate);
        descriptor.AddInputPin(PT_FLOAT, "Value", false);
        descriptor.AddInputPin(PT_FLOAT, "Opt_Value", true);
        descriptor.AddOutputPin(PT_FLOAT, "Output");
        descriptor.AddParameter("Refuse", VT_BOOL, VceFieldOffset(&TEST_RECORDER::_refuse));
    }
    static void Evaluate(VCE_ELEMENT& element)
    {
        auto& self = static_cast<TEST_RECORDER&>(element);
        self.Output(0).SetFloat(self.Source(0).GetFloat());
        ++self._evaluations;
    }
    bool Start() override
    {
        _events.push_back("Start");
        if (!_refuse)
            return true;
        Output(0)._invalid = 1;
        return false;
    }
    void Stop() override { _events.push_back("Stop"); }
    void Pause() override { _events.push_back("Pause"); }
    void Resume() override { _events.push_back("Resume"); }
    void OnInstantiated() override { _events.push_back("OnInstantiated"); }
    void OnInputsInvalid() override { _events.push_back("OnInputsInvalid"); }
    void OnInputsValid() override { _events.push_back("OnInputsValid"); }
    void OnPinsBound() override { _events.push_back("OnPinsBound"); }
    void OnPinsReleased() override { _events.push_back("OnPinsReleased"); }
    void SaveState(BYTE_BUFFER& buffer) override { buffer.AppendU32(_evaluations); }
    bool LoadState(STREAM& stream) override
    {
        if (stream.GetSize() - stream.GetPosition() < 4)
            return false;
        stream.ReadU32(_evaluations);
        return true;
    }
    u32 Count(const char* event) const
    {
        u32 n = 0;
        for (const std::string& recorded : _events)
            n += recorded == event ? 1 : 0;
        return n;
    }

    bool _refuse = false;
    u32 _evaluations = 0;
    std::vector<std::string> _events;
};

class TEST_INT_SOURCE : public TEST_TYPE<TEST_INT_SOURCE>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_INT_SOURCE";
    static void Declare(VCE_DESCRIPTOR& descriptor) { descriptor.AddOutputPin(PT_INT, "Output"); }
};

class TEST_ANY_SINK : public TEST_TYPE<TEST_ANY_SINK>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_ANY_SINK";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.AddInputPin(PT_ANY, "Input", false);
        descriptor.AddOutputPin(PT_ANY, "Done");
    }
};

class TEST_VECTORS : public TEST_TYPE<TEST_VECTORS>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_VECTORS";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.AddOutputPin(PT_VECTOR_2, "Flat");
        descriptor.AddOutputPin(PT_VECTOR_3, "Space");
        descriptor.AddOutputPin(PT_BOOL, "Flag");
    }
};

// No pins; one parameter of each kind the general types use.
class TEST_ALL_PARAMETERS : public TEST_TYPE<TEST_ALL_PARAMETERS>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_ALL_PARAMETERS";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.AddParameter("Flag", VT_BOOL, VceFieldOffset(&TEST_ALL_PARAMETERS::_flag));
        descriptor.AddParameter("Count", VT_INT, VceFieldOffset(&TEST_ALL_PARAMETERS::_count));
        descriptor.AddParameter("AliasCRC", VT_CRC, VceFieldOffset(&TEST_ALL_PARAMETERS::_aliasCrc));
        descriptor.AddParameter("Scale", VT_FLOAT, VceFieldOffset(&TEST_ALL_PARAMETERS::_scale));
        descriptor.AddParameter("VariableName", VT_STRING, VceFieldOffset(&TEST_ALL_PARAMETERS::_name));
        descriptor.AddParameter("Offset", VT_VECTOR_2, VceFieldOffset(&TEST_ALL_PARAMETERS::_offset));
        descriptor.AddParameter("Direction", VT_VECTOR_4, VceFieldOffset(&TEST_ALL_PARAMETERS::_direction));
    }
    bool _flag = false;
    i32 _count = 7;
    u32 _aliasCrc = 0;
    float _scale = 1.0f;
    STRING _name;
    float _offset[2] = {0.0f, 0.0f};
    alignas(16) float _direction[4] = {9.0f, 9.0f, 9.0f, 9.0f};
};

// A type block of its own: a version word, and with version 1 the value.
class TEST_TYPE_BLOCK : public TEST_TYPE<TEST_TYPE_BLOCK>
{
public:
    static constexpr const char* TYPE_NAME = "VCE_TEST_TYPE_BLOCK";
    static void Declare(VCE_DESCRIPTOR& descriptor)
    {
        descriptor.AddOutputPin(PT_FLOAT, "Output");
        descriptor.AddParameter("Value", VT_FLOAT, VceFieldOffset(&TEST_TYPE_BLOCK::_value));
    }
    bool ReadExtraData(CHUNK_STREAM& stream) override
    {
        u32 version = 0;
        if (!stream.Fits(4))
            return false;
        stream.ReadU32(version);
        if (version != 1)
            return true;
        if (!stream.Fits(4))
            return false;
        stream.ReadF32(_value);
        return true;
    }
    float _value = 0.0f;
};

inline void RegisterTestElementTypes()
{
    TEST_CONSTANT::Register();
    TEST_ADD::Register();
    TEST_RECORDER::Register();
    TEST_INT_SOURCE::Register();
    TEST_ANY_SINK::Register();
    TEST_VECTORS::Register();
    TEST_ALL_PARAMETERS::Register();
    TEST_TYPE_BLOCK::Register();
}

// A new element of a test type, without owner, pins bound.
template <typename T> T* MakeElement()
{
    RegisterTestElementTypes();
    VCE_ELEMENT* element = nullptr;
    VCE_ELEMENT::Create(T::TypeCrc(), element, nullptr);
    return static_cast<T*>(element);
}

// Frees an element made without owner.
inline void DestroyElement(VCE_ELEMENT* element)
{
    element->ReleasePins();
    delete element;
}
} // namespace KMT::vce_test
