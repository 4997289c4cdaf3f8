// VCE_ELEMENT, the base of every connector element: its pins, links, parameters and the
// operations a graph drives; VCE_PARAMETER_VIEW shows one parameter as a variable.
#pragma once

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/vce_descriptor.h"
#include "GameEngine/Sources/Variables/vce_pin.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class COM_HANDLE;
class STREAM;
class VCE_ELEMENT;
class VCE_GRAPH_INSTANCE;

// A variable entry designating one parameter field of one element in place. An empty view
// (undeclared parameter) has type VT_NONE and no value: its writes are refused.
class VCE_PARAMETER_VIEW
{
public:
    VCE_PARAMETER_VIEW() = default;
    VCE_PARAMETER_VIEW(const VCE_PARAMETER& parameter, VCE_ELEMENT& element);

    bool IsEmpty() const { return _entry.GetType() == VT_NONE || _entry.GetValue() == nullptr; }
    u8 GetType() const { return _entry.GetType(); }
    u32 GetNameCrc() const { return _entry.GetNameCrc(); }
    const char* GetName() const { return _entry.GetName(); }
    void* GetValue() const { return _entry.GetValue(); }
    VARIABLE_ENTRY& GetEntry() { return _entry; }

    // Copies a value of the parameter's own type; false, nothing written, on an empty view.
    bool Write(const void* source);
    // Each writes only when the parameter has that type (VT_CRC for SetCrc, VT_INT for SetInt).
    bool SetBool(bool value);
    bool SetInt(i32 value);
    bool SetCrc(u32 value);
    bool SetFloat(float value);
    bool SetString(const STRING& value);
    bool SetVector2(float x, float y);
    bool SetVector4(float x, float y, float z, float w);

private:
    bool WriteAs(VARIABLE_TYPE type, const void* source);

    VARIABLE_ENTRY _entry;
};

class VCE_ELEMENT
{
public:
    // Flag bits.
    static constexpr u32 FLAG_INPUTS_INVALID = 1;
    static constexpr u32 FLAG_PAUSED = 2;

    VCE_ELEMENT() = default;
    VCE_ELEMENT(const VCE_ELEMENT&) = delete;
    VCE_ELEMENT& operator=(const VCE_ELEMENT&) = delete;
    virtual ~VCE_ELEMENT() = default;

    // False makes the element inactive for the instance's life.
    virtual bool Start() { return true; }
    virtual void Stop() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void OnInstantiated() {}
    virtual void OnInputsInvalid() {}
    virtual void OnInputsValid() {}
    virtual void OnPinsBound() {}
    virtual void OnPinsReleased() {}
    virtual void SaveState(BYTE_BUFFER& buffer) { (void)buffer; }
    // False when the stored state is cut short.
    virtual bool LoadState(STREAM& stream)
    {
        (void)stream;
        return true;
    }
    // The type's own stored block; the default reads one u32 and ignores it. False when the
    // stream ends inside the block.
    virtual bool ReadExtraData(CHUNK_STREAM& stream);
    // The generic parameter block; false when it is cut short or its counts pass the bytes left.
    virtual bool ReadParameters(CHUNK_STREAM& stream);
    virtual VCE_DESCRIPTOR* GetDescriptor() const = 0;

    // Factory by type CRC, owner set, pins bound; out untouched when no type has the CRC.
    static void Create(u32 typeCrc, VCE_ELEMENT*& out, VCE_GRAPH_INSTANCE* owner);
    // Inputs and outputs from the owner's slot buffers, or allocated; then OnPinsBound. Nothing
    // when the element has pins already.
    void BindPins();
    // OnPinsReleased; frees pins the element allocated itself; clears both pointers.
    void ReleasePins();
    // Refuses (false, nothing changed) a null source, a cycle, indices out of range and two
    // typed pins of different types.
    bool ConnectInput(u32 inputIndex, VCE_ELEMENT* source, u32 outputIndex);
    // Whether element is upstream of source through its linked inputs.
    static bool DependsOn(const VCE_ELEMENT* source, const VCE_ELEMENT* element);
    VCE_INPUT_PIN* FindInputPin(const STRING& name) const;
    VCE_OUTPUT_PIN* FindOutputPin(const STRING& name) const;
    // Index of the output pin of that name, or -1.
    i32 FindOutputIndex(const STRING& name) const;
    VCE_PARAMETER_VIEW GetParameter(u32 nameCrc);
    VCE_PARAMETER_VIEW GetParameterAt(u32 index);
    // The communicator of the alias's "ThisCommunicator" variable when of that class (or derived).
    bool GetAliasCommunicator(u32 aliasCrc, COM_HANDLE& out, u32 classId) const;

    u32 GetInputCount() const { return GetDescriptor()->GetInputCount(); }
    u32 GetOutputCount() const { return GetDescriptor()->GetOutputCount(); }
    VCE_INPUT_PIN* GetInputs() const { return _inputs; }
    VCE_OUTPUT_PIN* GetOutputs() const { return _outputs; }
    VCE_GRAPH_INSTANCE* GetOwner() const { return _owner; }
    void SetOwner(VCE_GRAPH_INSTANCE* owner) { _owner = owner; }
    i32 GetIndex() const { return _index; }
    void SetIndex(i32 index) { _index = index; }
    u32 GetTag() const { return _tag; }
    void SetTag(u32 tag) { _tag = tag; }
    u32 GetFlags() const { return _flags; }
    void SetFlags(u32 flags) { _flags = flags; }

    // The descriptor kept when the pins were bound: the evaluation step's, without a virtual call.
    const VCE_DESCRIPTOR* GetBoundDescriptor() const { return _boundDescriptor; }

    // Input i's source value, for evaluate functions.
    const VCE_OUTPUT_PIN& Source(u32 input) const { return *_inputs[input]._source; }
    VCE_OUTPUT_PIN& Output(u32 output) const { return _outputs[output]; }

private:
    VCE_GRAPH_INSTANCE* _owner = nullptr;
    VCE_INPUT_PIN* _inputs = nullptr;
    VCE_OUTPUT_PIN* _outputs = nullptr;
    i32 _index = -1;
    u32 _tag = 0xFFFFFFFFu;
    u32 _flags = 0;
    const VCE_DESCRIPTOR* _boundDescriptor = nullptr;
};

// Byte offset of a parameter field inside an element of class T, as declarations give it.
template <typename T, typename FIELD> u32 VceFieldOffset(FIELD T::*field)
{
    T probe;
    return static_cast<u32>(reinterpret_cast<const u8*>(&(probe.*field)) -
                            reinterpret_cast<const u8*>(static_cast<const VCE_ELEMENT*>(&probe)));
}

// The common body of the types' factories: a new element of class T, or null.
template <typename T> void CreateElementOfType(VCE_ELEMENT*& out)
{
    out = new T();
}
} // namespace KMT
