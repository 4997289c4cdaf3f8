// Bank 0: registration order, placeholders, the simple value classes and stand-in descriptors
// for kernel classes whose objects are built elsewhere.
#include "object_model/kernel_class_bank.h"

#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_resource.h"
#include "object_model/communicator.h"
#include "object_model/communicator_container.h"
#include "object_model/raw_file.h"

#include "platform/guid/guid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace KMT
{
namespace
{
KERNEL_CLASS_MODULE* g_kernelModule = nullptr;

MODULE_ABC* Registry()
{
    return MODULE_ABC::Get();
}

// ---------------------------------------------------------------------------------------------
// Simple value classes. Natives: 0 construct (memory), 1 destroy (object), 2 text (object,
// STRING* out), 3 parse (object, const STRING* text) -> 1 when accepted, 5 copy (to, from).

template <typename T> i64 ConstructZero(void* memory, void*, void*)
{
    new (memory) T(0);
    return 0;
}

i64 DestroyNothing(void*, void*, void*)
{
    return 0;
}

template <typename T> i64 CopyValue(void* to, void* from, void*)
{
    if (to && from)
        std::memcpy(to, from, sizeof(T));
    return 0;
}

bool EqualsNoCase(const STRING& text, const char* word)
{
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(text.GetLength()) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        char c = text.GetData()[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

i64 BoolText(void* object, void* out, void*)
{
    *static_cast<STRING*>(out) = *static_cast<const u8*>(object) ? "true" : "false";
    return 0;
}

i64 BoolParse(void* object, void* in, void*)
{
    const STRING& text = *static_cast<const STRING*>(in);
    u8 value;
    if (EqualsNoCase(text, "true") || EqualsNoCase(text, "on") || text == STRING("1"))
        value = 1;
    else if (EqualsNoCase(text, "false") || EqualsNoCase(text, "off") || text == STRING("0"))
        value = 0;
    else
        return 0;
    *static_cast<u8*>(object) = value;
    return 1;
}

i64 CharText(void* object, void* out, void*)
{
    static_cast<STRING*>(out)->Format("'%c'", *static_cast<const char*>(object));
    return 0;
}

i64 CharParse(void* object, void* in, void*)
{
    const STRING& text = *static_cast<const STRING*>(in);
    if (text.GetLength() != 3 || text[0] != '\'' || text[2] != '\'')
        return 0;
    *static_cast<char*>(object) = text[1];
    return 1;
}

i64 FloatText(void* object, void* out, void*)
{
    float value;
    std::memcpy(&value, object, sizeof(value));
    static_cast<STRING*>(out)->Format("%g", static_cast<double>(value));
    return 0;
}

i64 FloatParse(void* object, void* in, void*)
{
    const float value = static_cast<float>(std::atof(static_cast<const STRING*>(in)->GetData()));
    std::memcpy(object, &value, sizeof(value));
    return 1;
}

i64 IntText(void* object, void* out, void*)
{
    i32 value;
    std::memcpy(&value, object, sizeof(value));
    static_cast<STRING*>(out)->Format("%d", value);
    return 0;
}

i64 IntParse(void* object, void* in, void*)
{
    const i32 value = std::atoi(static_cast<const STRING*>(in)->GetData());
    std::memcpy(object, &value, sizeof(value));
    return 1;
}

i64 ShortText(void* object, void* out, void*)
{
    i16 value;
    std::memcpy(&value, object, sizeof(value));
    static_cast<STRING*>(out)->Format("%d", value);
    return 0;
}

i64 ShortParse(void* object, void* in, void*)
{
    const i16 value = static_cast<i16>(std::atoi(static_cast<const STRING*>(in)->GetData()));
    std::memcpy(object, &value, sizeof(value));
    return 1;
}

i64 ShortAbs(void* object, void*, void*)
{
    i16 value;
    std::memcpy(&value, object, sizeof(value));
    return value < 0 ? -static_cast<i64>(value) : value;
}

// (object, const i32[2]): the short becomes the low 16 bits of the sum.
i64 ShortAdd2Int(void* object, void* arguments, void*)
{
    const i32* values = static_cast<const i32*>(arguments);
    const u32 sum = static_cast<u32>(values[0]) + static_cast<u32>(values[1]);
    const i16 value = static_cast<i16>(static_cast<u16>(sum & 0xFFFFu));
    std::memcpy(object, &value, sizeof(value));
    return 0;
}

static_assert(sizeof(STRING) <= 80);

i64 StringConstruct(void* memory, void*, void*)
{
    new (memory) STRING();
    return 0;
}

i64 StringDestroy(void* object, void*, void*)
{
    static_cast<STRING*>(object)->~STRING();
    return 0;
}

i64 StringText(void* object, void* out, void*)
{
    STRING& text = *static_cast<STRING*>(out);
    text = "\"";
    text.Append(*static_cast<const STRING*>(object));
    text.AppendCString("\"");
    return 0;
}

i64 StringParse(void* object, void* in, void*)
{
    const STRING& text = *static_cast<const STRING*>(in);
    const i32 n = text.GetLength();
    if (n < 3 || text[0] != '"' || text[n - 1] != '"')
        return 0;
    *static_cast<STRING*>(object) = text.Mid(1, n - 2);
    return 1;
}

i64 StringCopy(void* to, void* from, void*)
{
    if (to && from)
        *static_cast<STRING*>(to) = *static_cast<const STRING*>(from);
    return 0;
}

void SetValueNatives(COM_CLASS_DESCRIPTOR* d, COM_NATIVE_FUNCTION construct, COM_NATIVE_FUNCTION destroy,
                     COM_NATIVE_FUNCTION text, COM_NATIVE_FUNCTION parse, COM_NATIVE_FUNCTION copy)
{
    d->SetMethodNative(0, construct);
    d->SetMethodNative(1, destroy);
    d->SetMethodNative(2, text);
    d->SetMethodNative(3, parse);
    d->SetMethodNative(5, copy);
}

void AddRelated(COM_CLASS_DESCRIPTOR* d, std::initializer_list<u32> ids)
{
    for (u32 id : ids)
        d->AddRelatedClassId(id);
}

void AddRelatedRange(COM_CLASS_DESCRIPTOR* d, u32 first, u32 last)
{
    for (u32 id = first; id <= last; ++id)
        d->AddRelatedClassId(id);
}

void DeclareBool(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<u8>, DestroyNothing, BoolText, BoolParse, CopyValue<u8>);
    AddRelated(d, {3, 4, 5, 13, 17, 18, 19, 20, 21, 38, 45});
}

void DeclareChar(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<char>, DestroyNothing, CharText, CharParse, CopyValue<char>);
}

void DeclareFloat(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<float>, DestroyNothing, FloatText, FloatParse, CopyValue<float>);
    AddRelated(d, {8, 9, 11, 12, 13, 20, 21, 22, 23, 24, 25, 28, 29, 32, 33, 38, 43});
}

void AddIntegerRelated(COM_CLASS_DESCRIPTOR* d)
{
    AddRelatedRange(d, 3, 13);
    AddRelatedRange(d, 17, 29);
    AddRelated(d, {31, 32, 33, 37, 38});
    AddRelatedRange(d, 43, 47);
    AddRelated(d, {52, 53});
}

void DeclareInt(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<i32>, DestroyNothing, IntText, IntParse, CopyValue<i32>);
    AddIntegerRelated(d);
}

void DeclareShort(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<i16>, DestroyNothing, ShortText, ShortParse, CopyValue<i16>);
    AddIntegerRelated(d);
    COM_CLASS_DESCRIPTOR* intClass = Registry()->GetClassDescriptor(14);
    const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    COM_METHOD_DESCRIPTOR* abs = COM_METHOD_DESCRIPTOR::Create("Abs", 2, flags);
    abs->SetResult(intClass);
    d->AddNativeMethod(abs, ShortAbs, 0);
    COM_METHOD_DESCRIPTOR* add = COM_METHOD_DESCRIPTOR::Create("Add2Int", 2, flags);
    add->AddParameter(intClass);
    add->AddParameter(intClass);
    d->AddNativeMethod(add, ShortAdd2Int, 0);
}

void DeclareString(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, StringConstruct, StringDestroy, StringText, StringParse, StringCopy);
    AddRelated(d, {9, 13, 20, 21, 22, 23, 24, 25, 30, 37, 38, 59});
}

COM_CLASS_DESCRIPTOR* RegisterValueClass(const char* name, i32 id, i32 size, COM_DECLARATION_CALLBACK declare,
                                         u32 stateFlag)
{
    COM_CLASS_DESCRIPTOR* d = new COM_CLASS_DESCRIPTOR(name, id, nullptr, size, declare, nullptr, nullptr, 2);
    d->SetStateFlags(d->GetStateFlags() | stateFlag);
    Registry()->RegisterClass(d);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Stand-ins: kernel classes whose own objects are built by other components. Each gets its
// descriptor in the right form under the right parent, and objects of its parent's kind.

enum FORM : char
{
    FORM_INSTANTIABLE = 'I',
    FORM_CONTAINER = 'C',
    FORM_CONTROLLER = 'R',
    FORM_DATA_CONTAINER = 'D',
    FORM_PARTITION = 'T',
    FORM_PROXY = 'X',
};

struct STAND_IN
{
    i32 _id;
    const char* _name;
    FORM _form;
    i32 _parentId;
    bool _abstract;
    COM_NATIVE_FUNCTION _construct;
};

template <i32 ID> i64 ConstructStandIn(void* memory, void* b, void* record)
{
    COM_CLASS_DESCRIPTOR* self = Registry()->GetClassDescriptor(ID);
    COM_CLASS_DESCRIPTOR* parent = self ? self->GetParent() : nullptr;
    if (!parent)
        return 0;
    parent->CallMethod(0, memory, b, record);
    static_cast<COMMUNICATOR*>(memory)->SetClass(self);
    return 0;
}

#define KMT_STAND_IN(id, name, form, parent, abstract)                                                       \
    {                                                                                                        \
        id, name, form, parent, abstract, ConstructStandIn<id>                                               \
    }
// In registration order: parents before children.
const STAND_IN STAND_INS_BEFORE_RESOURCE[] = {
    KMT_STAND_IN(3, "CATALOG", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(31, "AREA_CATALOG", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(32, "OBJECT_CATALOG", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(33, "CHARACTER_CATALOG", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(4, "COMMUNICATOR_PARTITION", FORM_PARTITION, 1, false),
    KMT_STAND_IN(5, "OFFSET_PARTITION", FORM_INSTANTIABLE, 4, false),
    KMT_STAND_IN(6, "STREAMABLE", FORM_PARTITION, 4, false),
    KMT_STAND_IN(30, "SCRIPT_EVENT_CONTROLLER", FORM_CONTROLLER, 2, true),
    KMT_STAND_IN(28, "COMMUNICATOR_PROXY", FORM_PROXY, 1, true),
    KMT_STAND_IN(29, "DATA_CONTAINER", FORM_DATA_CONTAINER, 2, false),
    KMT_STAND_IN(34, "DATA_CONTAINER_CONTENT", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(35, "COM_INSTANCE_LIST", FORM_INSTANTIABLE, 1, false),
    KMT_STAND_IN(36, "RAW_DATA_INFO", FORM_INSTANTIABLE, 1, false),
    KMT_STAND_IN(37, "DATA_CONTAINER_HELPER", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(38, "COM_ATTRIBUTE_CONTAINER_ABC", FORM_INSTANTIABLE, 1, true),
    KMT_STAND_IN(39, "COM_ATTRIBUTE_VECTOR", FORM_INSTANTIABLE, 38, false),
    KMT_STAND_IN(40, "COM_ATTRIBUTE_DLIST", FORM_INSTANTIABLE, 38, false),
};
const STAND_IN STAND_INS_AFTER_RESOURCE[] = {
    KMT_STAND_IN(49, "DATA_CONTAINER_PATCH", FORM_DATA_CONTAINER, 29, false),
    KMT_STAND_IN(53, "LOD_GLOBALS", FORM_INSTANTIABLE, 1, false),
    KMT_STAND_IN(55, "DATA_CONTAINER_BUILD", FORM_DATA_CONTAINER, 29, false),
    KMT_STAND_IN(56, "DATA_CONTAINER_BUILD_PATCH", FORM_DATA_CONTAINER, 55, false),
    KMT_STAND_IN(58, "COM_INSTANCE_LIST_ITERATOR", FORM_CONTROLLER, 30, false),
    KMT_STAND_IN(60, "DATA_CONTAINER_LOADING_GROUP", FORM_DATA_CONTAINER, 29, false),
    KMT_STAND_IN(61, "DATA_CONTAINER_LOADING_GROUP_PATCH", FORM_DATA_CONTAINER, 60, false),
};
const STAND_IN STAND_INS_VARIABLES[] = {
    KMT_STAND_IN(42, "VARIABLE_CONNECTOR", FORM_INSTANTIABLE, 1, false),
    KMT_STAND_IN(46, "VARIABLE_CONNECTOR_BANK", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(43, "VARIABLE_CONTROLLER", FORM_CONTROLLER, 30, false),
    KMT_STAND_IN(44, "VARIABLE_HARDCODED_CONNECTOR", FORM_INSTANTIABLE, 42, false),
    KMT_STAND_IN(47, "VARIABLE_CONNECTOR_INSTANCE", FORM_INSTANTIABLE, 1, false),
    KMT_STAND_IN(48, "VARIABLE_CONNECTOR_CONTROLLER", FORM_CONTROLLER, 30, false),
    KMT_STAND_IN(50, "VARIABLE_CONTAINER", FORM_INSTANTIABLE, 1, false),
    KMT_STAND_IN(51, "VARIABLE_CONNECTOR_BANK_INSTANCE", FORM_CONTAINER, 2, false),
    KMT_STAND_IN(63, "SCRIPT_COLLECTION", FORM_INSTANTIABLE, 1, false),
};
#undef KMT_STAND_IN

const STAND_IN* FindStandIn(i32 id)
{
    for (const STAND_IN& s : STAND_INS_BEFORE_RESOURCE)
        if (s._id == id)
            return &s;
    for (const STAND_IN& s : STAND_INS_AFTER_RESOURCE)
        if (s._id == id)
            return &s;
    for (const STAND_IN& s : STAND_INS_VARIABLES)
        if (s._id == id)
            return &s;
    return nullptr;
}

void DeclareStandIn(COM_CLASS_DESCRIPTOR* d)
{
    const STAND_IN* s = FindStandIn(d->GetClassId());
    if (!s)
        return;
    if (s->_abstract)
        d->SetClassFlags(d->GetClassFlags() | COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT);
    d->SetMethodNative(0, s->_construct);
    d->SetMethodNative(1, DestroyCommunicator);
    d->SetMethodNative(4, s->_construct);
}

void RegisterStandIns(const STAND_IN* list, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        const STAND_IN& s = list[i];
        COM_CLASS_DESCRIPTOR* parent = Registry()->GetClassDescriptor(s._parentId);
        const i32 size = parent ? parent->GetInstanceSize() : COMMUNICATOR::INSTANCE_SIZE;
        COM_CLASS_DESCRIPTOR* d = nullptr;
        switch (s._form)
        {
        case FORM_CONTAINER:
            d = COM_CONTAINER_CLASS_DESCRIPTOR::Construct(s._name, s._id, size, DeclareStandIn, parent, 2, 0);
            break;
        case FORM_CONTROLLER:
            d = COM_CONTROLLER_CLASS_DESCRIPTOR::Construct(s._name, s._id, size, DeclareStandIn, parent, 2,
                                                           0);
            break;
        case FORM_DATA_CONTAINER:
            d = COM_DATA_CONTAINER_CLASS_DESCRIPTOR::Construct(s._name, s._id, size, DeclareStandIn, parent,
                                                               2, 0);
            break;
        case FORM_PARTITION:
            d = COM_PARTITION_CLASS_DESCRIPTOR::Construct(s._name, s._id, size, DeclareStandIn, parent, 2, 0);
            break;
        case FORM_PROXY:
            d = COM_PROXY_CLASS_DESCRIPTOR::Construct(s._name, s._id, size, DeclareStandIn, parent, 2, 0);
            break;
        default:
            d = COM_CLASS_DESCRIPTOR::ConstructDerived(s._name, s._id, nullptr, size, DeclareStandIn, nullptr,
                                                       parent, 2, 0);
            break;
        }
        Registry()->RegisterClass(d);
    }
}

template <u32 N> void RegisterStandIns(const STAND_IN (&list)[N])
{
    RegisterStandIns(list, N);
}
} // namespace

// ---------------------------------------------------------------------------------------------

COM_CLASS_DESCRIPTOR* CreatePlaceholderClass(i32 id, const char* name)
{
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructAbstract(name, id, 48, nullptr, 2, 0);
    d->SetClassFlags(d->GetClassFlags() | COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER);
    return d;
}

KERNEL_CLASS_MODULE* KERNEL_CLASS_MODULE::Create()
{
    if (!g_kernelModule)
    {
        MODULE_ABC::Create();
        g_kernelModule = new KERNEL_CLASS_MODULE();
    }
    return g_kernelModule;
}

KERNEL_CLASS_MODULE* KERNEL_CLASS_MODULE::Get()
{
    return g_kernelModule;
}

KERNEL_CLASS_MODULE::KERNEL_CLASS_MODULE(MODULE_ABC* registry) : COM_CLASS_MODULE(0, registry)
{
    RegisterKernelClasses();
}

void KERNEL_CLASS_MODULE::RegisterKernelClasses()
{
    AttachBank(_slots, SLOT_COUNT);
    MODULE_ABC* registry = _registry;

    static const struct
    {
        i32 _id;
        const char* _name;
    } placeholders[] = {{17, "OLD_COM"},
                        {22, "TYPE_POINT_3D"},
                        {24, "TYPE_SCALE_3D"},
                        {0, "RESERVED"},
                        {7, "DATA_BANK"},
                        {8, "DATA_BANK_IDX"},
                        {9, "TEST_1"},
                        {10, "DATA_BANK_RAW"},
                        {26, "SCRIPT_CONTROLLER"},
                        {27, "KERNEL_COM_MANAGER"},
                        {52, "VARIABLE_CONNECTOR_BANK_CONTROLLER"},
                        {57, "TOTALY_TOTALY_OBSOLETE"},
                        {62, "UNUSED_00"},
                        {54, "PLAY_GO_MANAGER"}};
    for (const auto& placeholder : placeholders)
        registry->RegisterClass(CreatePlaceholderClass(placeholder._id, placeholder._name));

    RegisterValueClass("string", 16, 80, DeclareString, COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    RegisterValueClass("bool", 11, 1, DeclareBool, COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    RegisterValueClass("char", 12, 1, DeclareChar, COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    RegisterValueClass("float", 13, 4, DeclareFloat, COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    RegisterValueClass("int", 14, 4, DeclareInt, COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    RegisterValueClass("short", 15, 2, DeclareShort, COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    // Value types: their methods are declared by the script value types.
    RegisterValueClass("ANGLE_3D", 18, 12, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("COLOR", 19, 4, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("COLOR_FLOAT", 20, 16, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("POINT_2D", 21, 8, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("QUATERNION", 23, 16, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("VECTOR", 25, 16, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);

    RegisterCommunicatorClass(registry);
    RegisterCommunicatorContainerClass(registry);
    RegisterStandIns(STAND_INS_BEFORE_RESOURCE);
    RegisterValueClass("KPF_COM_CLASS", 41, 16, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("SCRIPTABLE_OBJECT", 59, 8, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterComResourceClass(registry);
    RegisterStandIns(STAND_INS_AFTER_RESOURCE);
    RegisterValueClass("GAME_OBJECT_3D_TARGET", 64, 16, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterValueClass("GAME_OBJECT_VARIABLE", 66, 16, nullptr, COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    RegisterStandIns(STAND_INS_VARIABLES);
    RegisterRawFileClass(registry);

    FinaliseClasses();
}

// ---------------------------------------------------------------------------------------------

CLASS_GUID CLASS_GUID::Create()
{
    CLASS_GUID guid;
    u8 bytes[16];
    if (!SystemCreateGuid(bytes))
        return guid;
    std::memcpy(&guid._data1, bytes, 4);
    std::memcpy(&guid._data2, bytes + 4, 2);
    std::memcpy(&guid._data3, bytes + 6, 2);
    std::memcpy(guid._data4, bytes + 8, 8);
    return guid;
}

STRING CLASS_GUID::ToText() const
{
    STRING text;
    text.Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", _data1, _data2, _data3, _data4[0],
                _data4[1], _data4[2], _data4[3], _data4[4], _data4[5], _data4[6], _data4[7]);
    return text;
}

bool Float4Equal(const float a[4], const float b[4])
{
    if (!(a[3] == b[3]))
        return false;
    for (u32 i = 0; i < 3; ++i)
    {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}
} // namespace KMT
