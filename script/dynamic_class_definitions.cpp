// The definitions stream of the run-time classes: little-endian 32-bit words and texts counted by
// a word, one record per class in the registry's order. Stored bytes are checked as they are read.
#include "script/dynamic_class_module.h"

#include "script/lua_class_wrappers.h"
#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"

#include "core/byte_buffer.h"
#include "core/stream.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 DEFINITION_RECORD_INLINE = 512;
constexpr u32 DEFINITION_RECORD_GROWTH = 65536;
constexpr u32 DEFINITION_TEXT_PIECE = 256;
constexpr i32 DEFINITION_ACCESSOR_THRESHOLD = 2;

void PutWord(BYTE_BUFFER& buffer, u32 value)
{
    const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                         static_cast<u8>(value >> 24)};
    buffer.Append(bytes, 4);
}

void PutText(BYTE_BUFFER& buffer, const char* text)
{
    const char* chars = text != nullptr ? text : "";
    const u32 length = static_cast<u32>(std::strlen(chars));
    PutWord(buffer, length);
    if (length != 0)
        buffer.Append(chars, length);
}

u32 ClassIdOf(const COM_CLASS_DESCRIPTOR* cls)
{
    return cls != nullptr ? static_cast<u32>(cls->GetClassId()) : 0;
}

// The attributes and run-time methods a class adds to its parent.
bool IsOwnAttribute(const COM_CLASS_DESCRIPTOR* parent, const COM_PROPERTY* property)
{
    return (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0 &&
           (parent == nullptr || parent->FindProperty(property->GetName()) == nullptr);
}

bool IsOwnMethod(const COM_CLASS_DESCRIPTOR* parent, const COM_METHOD_DESCRIPTOR* method)
{
    return method != nullptr && (method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_DYNAMIC) != 0 &&
           (parent == nullptr || parent->FindMethod(method->GetName()) < 0);
}

void BuildClassRecord(BYTE_BUFFER& buffer, const COM_CLASS_DESCRIPTOR* cls)
{
    const COM_CLASS_DESCRIPTOR* parent = cls->GetParent();
    PutWord(buffer, static_cast<u32>(cls->GetClassId()));
    PutText(buffer, cls->GetName());
    PutWord(buffer, parent != nullptr ? ClassIdOf(parent) : DYNAMIC_CLASS_MODULE::NO_PARENT_ID);

    u32 attributes = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
        attributes += IsOwnAttribute(parent, property) ? 1 : 0;
    PutWord(buffer, attributes);
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (!IsOwnAttribute(parent, property))
            continue;
        PutWord(buffer, ClassIdOf(property->_type));
        PutText(buffer, property->GetName());
        buffer.AppendByte(static_cast<u8>(property->_storageKind));
    }

    u32 methods = 0;
    for (const COM_METHOD_ENTRY& entry : cls->GetMethods())
        methods += IsOwnMethod(parent, entry._descriptor) ? 1 : 0;
    PutWord(buffer, methods);
    for (const COM_METHOD_ENTRY& entry : cls->GetMethods())
    {
        const COM_METHOD_DESCRIPTOR* method = entry._descriptor;
        if (!IsOwnMethod(parent, method))
            continue;
        PutText(buffer, method->GetName());
        buffer.AppendByte((method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT) != 0 ? 1 : 0);
        const u32 result = method->_result != nullptr ? ClassIdOf(method->_result->_type) : 0;
        PutWord(buffer, result);
        if (result != 0)
            PutText(buffer, method->_result->_name);
        PutWord(buffer, method->GetParameterCount());
        for (const COM_METHOD_DESCRIPTOR::PARAMETER_ENTRY& parameter : method->_parameters)
        {
            PutWord(buffer, ClassIdOf(parameter._parameter->_type));
            PutText(buffer, parameter._parameter->_name);
        }
    }
}

// Reads what the stream holds and remembers the first failure; every read after it fails too.
class DEFINITION_READER
{
public:
    DEFINITION_READER(STREAM& stream, STRING* error) : _stream(stream), _error(error) {}

    bool Failed() const { return _failed; }
    bool Fail(const char* what)
    {
        if (!_failed && _error != nullptr)
            _error->Format("Run-time class definitions: %s", what);
        _failed = true;
        return false;
    }

    bool Word(u32& out)
    {
        u8 bytes[4] = {};
        if (_failed || _stream.ReadAvailable(bytes, 4) != 4)
            return Fail("truncated");
        out = static_cast<u32>(bytes[0]) | (static_cast<u32>(bytes[1]) << 8) |
              (static_cast<u32>(bytes[2]) << 16) | (static_cast<u32>(bytes[3]) << 24);
        return true;
    }

    bool Byte(u8& out)
    {
        if (_failed || _stream.ReadAvailable(&out, 1) != 1)
            return Fail("truncated");
        return true;
    }

    // Grown piece by piece as bytes arrive: a stored length alone allocates nothing.
    bool Text(STRING& out)
    {
        u32 length = 0;
        if (!Word(length))
            return false;
        if (length > DYNAMIC_CLASS_MODULE::MAX_STORED_TEXT)
            return Fail("text longer than any name");
        out = "";
        char piece[DEFINITION_TEXT_PIECE + 1];
        while (length != 0)
        {
            const u32 n = length < DEFINITION_TEXT_PIECE ? length : DEFINITION_TEXT_PIECE;
            if (_stream.ReadAvailable(piece, n) != n)
                return Fail("truncated");
            if (std::memchr(piece, 0, n) != nullptr)
                return Fail("text holds a zero byte");
            piece[n] = 0;
            out.AppendCString(piece);
            length -= n;
        }
        return true;
    }

private:
    STREAM& _stream;
    STRING* _error;
    bool _failed = false;
};

struct STORED_PARAMETER
{
    u32 _typeId = 0;
    STRING _name;
};

int GenerateDefinedClassBody(lua_State* state, void* context)
{
    GenerateAttributeAccessorScript(state, static_cast<COM_CLASS_DESCRIPTOR*>(context),
                                    DEFINITION_ACCESSOR_THRESHOLD, true);
    return 0;
}

COM_CLASS_DESCRIPTOR* StoredType(const MODULE_ABC* registry, u32 id)
{
    return id != 0 ? registry->GetClassDescriptor(static_cast<i32>(id)) : nullptr;
}
} // namespace

bool DYNAMIC_CLASS_MODULE::WriteDefinitions(STREAM& stream)
{
    // The classes this module made, in the registry's order.
    ARRAY<COM_CLASS_DESCRIPTOR*> classes;
    _registry->CopyDynamicClasses(classes);
    for (u32 i = classes.GetCount(); i-- > 0;)
    {
        if (!OwnsClass(classes[i]))
            classes.Erase(ARRAY<COM_CLASS_DESCRIPTOR*>::ITERATOR{&classes, i});
    }
    INLINE_BYTE_BUFFER<8> header(8);
    PutWord(header, DEFINITIONS_VERSION);
    PutWord(header, classes.GetCount());
    stream.Write(header.GetData(), header.GetLength());
    for (const COM_CLASS_DESCRIPTOR* cls : classes)
    {
        // One write per class, from a buffer on the stack that grows only for large classes.
        INLINE_BYTE_BUFFER<DEFINITION_RECORD_INLINE> record(DEFINITION_RECORD_GROWTH);
        BuildClassRecord(record, cls);
        stream.Write(record.GetData(), record.GetLength());
    }
    return true;
}

bool DYNAMIC_CLASS_MODULE::ReadDefinitions(STREAM& stream, i32 stateIndex, STRING* error)
{
    DEFINITION_READER reader(stream, error);
    u32 version = 0;
    if (!reader.Word(version))
        return false;
    // Another format is not ours to read.
    if (version != DEFINITIONS_VERSION)
        return true;
    u32 classCount = 0;
    reader.Word(classCount);
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_State* state = service != nullptr ? service->GetState(stateIndex) : nullptr;
    for (u32 c = 0; c < classCount && !reader.Failed(); ++c)
    {
        u32 storedId = 0;
        u32 parentId = 0;
        STRING name;
        if (!reader.Word(storedId) || !reader.Text(name) || !reader.Word(parentId))
            break;
        COM_CLASS_DESCRIPTOR* parent =
            parentId != NO_PARENT_ID ? _registry->GetClassDescriptor(static_cast<i32>(parentId)) : nullptr;
        const i32 id = RegisterClass(name.GetData(), nullptr, parent, static_cast<i32>(storedId));
        // Only a class this read made (or made before under that id and name) takes the members:
        // another class that has the id or the name is left alone.
        COM_CLASS_DESCRIPTOR* cls =
            id == static_cast<i32>(storedId) ? _registry->GetClassDescriptor(id) : nullptr;
        if (cls != nullptr && !OwnsClass(cls))
            cls = nullptr;

        u32 attributeCount = 0;
        reader.Word(attributeCount);
        for (u32 a = 0; a < attributeCount && !reader.Failed(); ++a)
        {
            u32 typeId = 0;
            STRING attributeName;
            u8 kind = 0;
            if (!reader.Word(typeId) || !reader.Text(attributeName) || !reader.Byte(kind))
                break;
            COM_CLASS_DESCRIPTOR* type = StoredType(_registry, typeId);
            if (type == nullptr)
                reader.Fail("attribute of an unknown class");
            else if (cls != nullptr)
                AddAttribute(cls, type, attributeName.GetData(), kind);
        }

        u32 methodCount = 0;
        reader.Word(methodCount);
        for (u32 m = 0; m < methodCount && !reader.Failed(); ++m)
        {
            STRING methodName;
            u8 event = 0;
            u32 resultId = 0;
            STRING resultName;
            u32 parameterCount = 0;
            if (!reader.Text(methodName) || !reader.Byte(event) || !reader.Word(resultId))
                break;
            if (resultId != 0 && !reader.Text(resultName))
                break;
            if (!reader.Word(parameterCount))
                break;
            ARRAY<STORED_PARAMETER> parameters;
            for (u32 p = 0; p < parameterCount && !reader.Failed(); ++p)
            {
                STORED_PARAMETER parameter;
                if (reader.Word(parameter._typeId) && reader.Text(parameter._name))
                    parameters.PushBack(static_cast<STORED_PARAMETER&&>(parameter));
            }
            if (reader.Failed())
                break;
            COM_CLASS_DESCRIPTOR* result = StoredType(_registry, resultId);
            if (resultId != 0 && result == nullptr)
                return reader.Fail("method result of an unknown class");
            for (const STORED_PARAMETER& parameter : parameters)
            {
                if (StoredType(_registry, parameter._typeId) == nullptr)
                    return reader.Fail("method parameter of an unknown class");
            }
            // An existing method keeps what it has: the stored result and parameters are read only.
            if (cls == nullptr || cls->FindMethod(methodName.GetData()) >= 0)
                continue;
            const i32 index =
                event != 0 ? AddEvent(cls, methodName.GetData()) : AddAction(cls, methodName.GetData());
            if (index < 0)
                continue;
            COM_METHOD_DESCRIPTOR* method = cls->GetMethods()[static_cast<u32>(index)]._descriptor;
            if (result != nullptr)
            {
                method->SetResult(result);
                method->_result->_name = InternName(resultName.GetData());
            }
            for (const STORED_PARAMETER& parameter : parameters)
                AddEventParameter(id, index, StoredType(_registry, parameter._typeId),
                                  parameter._name.GetData());
        }
        if (!reader.Failed() && cls != nullptr && state != nullptr)
            RunProtected(state, GenerateDefinedClassBody, cls, 0, 0);
    }
    SetNextIdPastClasses();
    return !reader.Failed();
}

void DYNAMIC_CLASS_MODULE::SetNextIdPastClasses()
{
    ARRAY<COM_CLASS_DESCRIPTOR*> classes;
    _registry->CopyDynamicClasses(classes);
    i32 next = DYNAMIC_BASE_ID;
    for (const COM_CLASS_DESCRIPTOR* cls : classes)
    {
        if (cls->GetClassId() >= next)
            next = cls->GetClassId() + 1;
    }
    _nextClassId = next;
}
} // namespace KMT
