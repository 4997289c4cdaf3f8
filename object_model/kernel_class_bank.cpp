// Bank 0: the rows of the kernel classes in registration order (placeholders, simple value
// classes, SCRIPT_EVENT_CONTROLLER, stand-ins for classes whose objects are built elsewhere).
#include "object_model/kernel_class_bank.h"

#include "object_model/catalog.h"
#include "object_model/class_declaration.h"
#include "object_model/com_attribute_container.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance_list.h"
#include "object_model/com_resource.h"
#include "object_model/communicator.h"
#include "object_model/communicator_container.h"
#include "object_model/communicator_partition.h"
#include "object_model/streamable.h"
#include "object_model/communicator_proxy.h"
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
KERNEL_CLASS_FACTORY g_kernelClassFactory = nullptr;

constexpr i32 PLACEHOLDER_SIZE = 48;
constexpr i32 GAME_OBJECT_3D_TARGET_SIZE = 256;
constexpr i32 GAME_OBJECT_VARIABLE_SIZE = 160;
constexpr u32 SCRIPT_COLLECTION_BUCKETS = 64;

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
    d->SetMethodNative(METHOD_CONSTRUCTOR, construct);
    d->SetMethodNative(METHOD_DESTRUCTOR, destroy);
    d->SetMethodNative(METHOD_GET_STRING_VALUE, text);
    d->SetMethodNative(METHOD_SET_STRING_VALUE, parse);
    d->SetMethodNative(METHOD_COPY, copy);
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

// KPF_COM_CLASS: {reserved word; object pointer}. A pointer means nothing as text or once
// copied by the engine: its text is a fixed word, parsing changes nothing, the engine's copy does
// nothing (scripts copy the pointer between values of the class).
constexpr i32 KPF_VALUE_SIZE = 16;

i64 KpfConstruct(void* memory, void*, void*)
{
    if (memory != nullptr)
        std::memset(memory, 0, KPF_VALUE_SIZE);
    return 0;
}

i64 KpfText(void*, void* out, void*)
{
    if (out != nullptr)
        *static_cast<STRING*>(out) = "KPFOBJECT";
    return 0;
}

// As the value types' parse: (value, done flag, characters); any text is taken.
i64 KpfParse(void*, void* done, void*)
{
    if (done != nullptr)
        *static_cast<bool*>(done) = true;
    return 1;
}

i64 KpfCopy(void*, void*, void*)
{
    return 0;
}

void DeclareKpfComClass(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, KpfConstruct, DestroyNothing, KpfText, KpfParse, KpfCopy);
}

void DeclareBool(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<u8>, DestroyNothing, BoolText, BoolParse, CopyValue<u8>);
    AddRelated(d, {CLASS_CATALOG, CLASS_COMMUNICATOR_PARTITION, CLASS_OFFSET_PARTITION, CLASS_FLOAT,
                   CLASS_OLD_COM, CLASS_ANGLE_3D, CLASS_COLOR, CLASS_COLOR_FLOAT, CLASS_POINT_2D,
                   CLASS_COM_ATTRIBUTE_CONTAINER_ABC, CLASS_COM_RESOURCE});
}

void DeclareChar(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<char>, DestroyNothing, CharText, CharParse, CopyValue<char>);
}

void DeclareFloat(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, ConstructZero<float>, DestroyNothing, FloatText, FloatParse, CopyValue<float>);
    AddRelated(d, {CLASS_DATA_BANK_IDX, CLASS_TEST_1, CLASS_BOOL, CLASS_CHAR, CLASS_FLOAT, CLASS_COLOR_FLOAT,
                   CLASS_POINT_2D, CLASS_TYPE_POINT_3D, CLASS_QUATERNION, CLASS_TYPE_SCALE_3D, CLASS_VECTOR,
                   CLASS_COMMUNICATOR_PROXY, CLASS_DATA_CONTAINER, CLASS_OBJECT_CATALOG,
                   CLASS_CHARACTER_CATALOG, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, CLASS_VARIABLE_CONTROLLER});
}

void AddIntegerRelated(COM_CLASS_DESCRIPTOR* d)
{
    AddRelatedRange(d, CLASS_CATALOG, CLASS_FLOAT);
    AddRelatedRange(d, CLASS_OLD_COM, CLASS_DATA_CONTAINER);
    AddRelated(d, {CLASS_AREA_CATALOG, CLASS_OBJECT_CATALOG, CLASS_CHARACTER_CATALOG,
                   CLASS_DATA_CONTAINER_HELPER, CLASS_COM_ATTRIBUTE_CONTAINER_ABC});
    AddRelatedRange(d, CLASS_VARIABLE_CONTROLLER, CLASS_VARIABLE_CONNECTOR_INSTANCE);
    AddRelated(d, {CLASS_VARIABLE_CONNECTOR_BANK_CONTROLLER, CLASS_LOD_GLOBALS});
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
    // Native only: scripts never reach them by name.
    const COM_METHOD_ROW methods[] = {
        {"Abs", 2, nullptr, ShortAbs, {}, CLASS_INT},
        {"Add2Int", 2, nullptr, ShortAdd2Int, {CLASS_INT, CLASS_INT}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
}

void DeclareString(COM_CLASS_DESCRIPTOR* d)
{
    SetValueNatives(d, StringConstruct, StringDestroy, StringText, StringParse, StringCopy);
    AddRelated(d, {CLASS_TEST_1, CLASS_FLOAT, CLASS_COLOR_FLOAT, CLASS_POINT_2D, CLASS_TYPE_POINT_3D,
                   CLASS_QUATERNION, CLASS_TYPE_SCALE_3D, CLASS_VECTOR, CLASS_SCRIPT_EVENT_CONTROLLER,
                   CLASS_DATA_CONTAINER_HELPER, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, CLASS_SCRIPTABLE_OBJECT});
}

// ---------------------------------------------------------------------------------------------
// SCRIPT_EVENT_CONTROLLER: abstract, its constructor and destructor left empty. Its script
// methods are declared here, with the class, so that every controller class inherits them at
// the same indexes and finds them by name; their Lua functions are the script VM's.

void DeclareScriptEventControllerClass(COM_CLASS_DESCRIPTOR* d)
{
    // Events are posted by index: the inherited part is padded to its full width so that the
    // class's own methods keep their numbers while the parents declare fewer.
    while (d->GetMethodCount() < static_cast<u32>(METHOD_CONTROLLER_FIRST))
        d->AddMethod(COM_METHOD_DESCRIPTOR::Create("ReservedMethod", 3, COM_METHOD_DESCRIPTOR::FLAG_DECLARED),
                     nullptr, nullptr, 0);
    const u32 killEvent = COM_METHOD_DESCRIPTOR::FLAG_EVENT | COM_METHOD_DESCRIPTOR::FLAG_KILL_EVENT |
                          COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT;
    const COM_METHOD_ROW methods[] = {
        {"SetRootController", 3, nullptr, nullptr, {CLASS_SCRIPT_EVENT_CONTROLLER}, CLASS_RESERVED},
        {"OnKill", 3, nullptr, nullptr, {}, CLASS_RESERVED, killEvent},
        {"SetInstanceContext", 3, nullptr, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"Kill", 4, nullptr, nullptr, {}, CLASS_RESERVED},
        {"KillChildren", 2, nullptr, nullptr, {}, CLASS_RESERVED},
        {"KillChildByContext", 3, nullptr, nullptr, {CLASS_STRING}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
    // Attribute chunks of the controllers' stored data (read only).
    d->AddChunkReader("CP_ATTR", 1, COMMUNICATOR::ReadAttributeChunk1);
    d->AddChunkReader("SINT_SEC", 0, COMMUNICATOR::ReadAttributeChunk1);
    d->AddChunkReader("SINT_SEC", 1, COMMUNICATOR::ReadAttributeChunk2);
    d->AddChunkReader("SINT_SEC", 2, COMMUNICATOR::ReadAttributeChunk3);
    // The instance context's save chunk: its functions are the script VM's, which owns the
    // controller objects (BindScriptEventController fills them in on this class and below).
    d->AddSaveChunkReader("SECSAV", 0, nullptr);
    d->AddSaveChunkWriter(new COM_CHUNK_HANDLER("SECSAV", 0));
}

// ---------------------------------------------------------------------------------------------
// Stand-ins: kernel classes whose own objects are built by other components. Each gets its
// descriptor in the right form under the right parent, and objects of the kind T that names
// the stand-in's class.

template <typename T, i32 ID>
constexpr COM_CLASS_ROW StandIn(const char* name, COM_CLASS_FORM form, i32 parent, u32 classFlags = 0)
{
    return COM_CLASS_ROW{ID, name, form, parent, SIZE_OF_PARENT, DeclareObjectNatives<T, ID>, classFlags};
}

// Controller stand-ins get their natives from the script VM, which owns the controller object;
// until then no object is made for them.
constexpr COM_CLASS_ROW ControllerStandIn(i32 id, const char* name)
{
    return COM_CLASS_ROW{id, name, FORM_CONTROLLER, CLASS_SCRIPT_EVENT_CONTROLLER, SIZE_OF_PARENT, nullptr};
}

constexpr u32 SCALAR = COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE;
constexpr u32 VALUE_OBJECT = COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT;
constexpr u32 ABSTRACT = COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT;
constexpr u32 PLACEHOLDER = COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER;
using CONTAINER = COMMUNICATOR_CONTAINER;

// The data-container family: plain communicators of the family's size until the loading layer
// binds its own objects and chunk handlers (their save data are gathered from their objects).
template <i32 ID> constexpr COM_CLASS_ROW DataContainerRow(const char* name, i32 parent)
{
    return COM_CLASS_ROW{ID,
                         name,
                         FORM_DATA_CONTAINER,
                         parent,
                         DATA_CONTAINER_SIZE,
                         DeclareObjectNatives<COMMUNICATOR, ID>,
                         0,
                         COM_CLASS_DESCRIPTOR::STATE_SAVE_DATA |
                             COM_CLASS_DESCRIPTOR::STATE_SECONDARY_SAVE_DATA};
}

constexpr COM_CLASS_ROW Placeholder(i32 id, const char* name)
{
    return COM_CLASS_ROW{id, name, FORM_INSTANTIABLE, NO_PARENT, PLACEHOLDER_SIZE, nullptr, PLACEHOLDER};
}

constexpr COM_CLASS_ROW Value(i32 id, const char* name, i32 size, COM_DECLARATION_CALLBACK declare, u32 state)
{
    return COM_CLASS_ROW{id, name, FORM_PLAIN, NO_PARENT, size, declare, 0, state};
}

// Created before COMMUNICATOR is registered, so they have no parent.
const COM_CLASS_ROW PLACEHOLDERS[] = {
    Placeholder(CLASS_OLD_COM, "OLD_COM"),
    Placeholder(CLASS_TYPE_POINT_3D, "TYPE_POINT_3D"),
    Placeholder(CLASS_TYPE_SCALE_3D, "TYPE_SCALE_3D"),
    Placeholder(CLASS_RESERVED, "RESERVED"),
    Placeholder(CLASS_DATA_BANK, "DATA_BANK"),
    Placeholder(CLASS_DATA_BANK_IDX, "DATA_BANK_IDX"),
    Placeholder(CLASS_TEST_1, "TEST_1"),
    Placeholder(CLASS_DATA_BANK_RAW, "DATA_BANK_RAW"),
    Placeholder(CLASS_SCRIPT_CONTROLLER, "SCRIPT_CONTROLLER"),
    Placeholder(CLASS_KERNEL_COM_MANAGER, "KERNEL_COM_MANAGER"),
    Placeholder(CLASS_VARIABLE_CONNECTOR_BANK_CONTROLLER, "VARIABLE_CONNECTOR_BANK_CONTROLLER"),
    Placeholder(CLASS_TOTALY_TOTALY_OBSOLETE, "TOTALY_TOTALY_OBSOLETE"),
    Placeholder(CLASS_UNUSED_00, "UNUSED_00"),
    Placeholder(CLASS_PLAY_GO_MANAGER, "PLAY_GO_MANAGER"),
};

// Value types: their methods are declared by the script value types.
const COM_CLASS_ROW VALUE_CLASSES[] = {
    Value(CLASS_STRING, "string", 80, DeclareString, SCALAR),
    Value(CLASS_BOOL, "bool", 1, DeclareBool, SCALAR),
    Value(CLASS_CHAR, "char", 1, DeclareChar, SCALAR),
    Value(CLASS_FLOAT, "float", 4, DeclareFloat, SCALAR),
    Value(CLASS_INT, "int", 4, DeclareInt, SCALAR),
    Value(CLASS_SHORT, "short", 2, DeclareShort, SCALAR),
    Value(CLASS_ANGLE_3D, "ANGLE_3D", 12, nullptr, VALUE_OBJECT),
    Value(CLASS_COLOR, "COLOR", 4, nullptr, VALUE_OBJECT),
    Value(CLASS_COLOR_FLOAT, "COLOR_FLOAT", 16, nullptr, VALUE_OBJECT),
    Value(CLASS_POINT_2D, "POINT_2D", 8, nullptr, VALUE_OBJECT),
    Value(CLASS_QUATERNION, "QUATERNION", 16, nullptr, VALUE_OBJECT),
    Value(CLASS_VECTOR, "VECTOR", 16, nullptr, VALUE_OBJECT),
};

// In registration order: parents before children.
const COM_CLASS_ROW CLASSES_BEFORE_RESOURCE[] = {
    {CLASS_SCRIPT_EVENT_CONTROLLER, "SCRIPT_EVENT_CONTROLLER", FORM_CONTROLLER, CLASS_COMMUNICATOR_CONTAINER,
     SCRIPT_EVENT_CONTROLLER_SIZE, DeclareScriptEventControllerClass, ABSTRACT},
    {CLASS_COMMUNICATOR_PROXY, "COMMUNICATOR_PROXY", FORM_PROXY, CLASS_COMMUNICATOR,
     COMMUNICATOR_PROXY::INSTANCE_SIZE, DeclareCommunicatorProxyClass, ABSTRACT},
    DataContainerRow<CLASS_DATA_CONTAINER>("DATA_CONTAINER", CLASS_COMMUNICATOR),
    {CLASS_DATA_CONTAINER_CONTENT, "DATA_CONTAINER_CONTENT", FORM_CONTAINER, CLASS_COMMUNICATOR_CONTAINER,
     DATA_CONTAINER_CONTENT_SIZE, DeclareObjectNatives<CONTAINER, CLASS_DATA_CONTAINER_CONTENT>},
    {CLASS_COM_INSTANCE_LIST, "COM_INSTANCE_LIST", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
     COM_INSTANCE_LIST::INSTANCE_SIZE, DeclareComInstanceList, 0, 0, COM_INSTANCE_LIST::INSTANCE_BUCKETS},
    StandIn<COMMUNICATOR, CLASS_RAW_DATA_INFO>("RAW_DATA_INFO", FORM_INSTANTIABLE, CLASS_COMMUNICATOR),
    {CLASS_DATA_CONTAINER_HELPER, "DATA_CONTAINER_HELPER", FORM_CONTAINER, CLASS_COMMUNICATOR_CONTAINER,
     DATA_CONTAINER_HELPER_SIZE, DeclareObjectNatives<CONTAINER, CLASS_DATA_CONTAINER_HELPER>},
    {CLASS_COM_ATTRIBUTE_CONTAINER_ABC, "COM_ATTRIBUTE_CONTAINER_ABC", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
     sizeof(COM_ATTRIBUTE_VECTOR), DeclareAttributeContainerClass, ABSTRACT},
    {CLASS_COM_ATTRIBUTE_VECTOR, "COM_ATTRIBUTE_VECTOR", FORM_INSTANTIABLE, CLASS_COM_ATTRIBUTE_CONTAINER_ABC,
     sizeof(COM_ATTRIBUTE_VECTOR), DeclareAttributeVectorClass, 0, 0, 16},
    {CLASS_COM_ATTRIBUTE_DLIST, "COM_ATTRIBUTE_DLIST", FORM_INSTANTIABLE, CLASS_COM_ATTRIBUTE_CONTAINER_ABC,
     sizeof(COM_ATTRIBUTE_DLIST), DeclareAttributeListClass},
    // Values only: no instance is ever made.
    {CLASS_KPF_COM_CLASS, "KPF_COM_CLASS", FORM_PLAIN, NO_PARENT, KPF_VALUE_SIZE, DeclareKpfComClass,
     ABSTRACT, VALUE_OBJECT},
    Value(CLASS_SCRIPTABLE_OBJECT, "SCRIPTABLE_OBJECT", 8, nullptr, VALUE_OBJECT),
};
const COM_CLASS_ROW CLASSES_AFTER_RESOURCE[] = {
    DataContainerRow<CLASS_DATA_CONTAINER_PATCH>("DATA_CONTAINER_PATCH", CLASS_DATA_CONTAINER),
    {CLASS_LOD_GLOBALS, "LOD_GLOBALS", FORM_INSTANTIABLE, CLASS_COMMUNICATOR, LOD_GLOBALS_SIZE,
     DeclareObjectNatives<COMMUNICATOR, CLASS_LOD_GLOBALS>},
    DataContainerRow<CLASS_DATA_CONTAINER_BUILD>("DATA_CONTAINER_BUILD", CLASS_DATA_CONTAINER),
    DataContainerRow<CLASS_DATA_CONTAINER_BUILD_PATCH>("DATA_CONTAINER_BUILD_PATCH",
                                                       CLASS_DATA_CONTAINER_PATCH),
    {CLASS_COM_INSTANCE_LIST_ITERATOR, "COM_INSTANCE_LIST_ITERATOR", FORM_CONTROLLER,
     CLASS_SCRIPT_EVENT_CONTROLLER, COM_INSTANCE_LIST_ITERATOR_SIZE, DeclareComInstanceListIterator},
    DataContainerRow<CLASS_DATA_CONTAINER_LOADING_GROUP>("DATA_CONTAINER_LOADING_GROUP",
                                                         CLASS_DATA_CONTAINER),
    DataContainerRow<CLASS_DATA_CONTAINER_LOADING_GROUP_PATCH>("DATA_CONTAINER_LOADING_GROUP_PATCH",
                                                               CLASS_DATA_CONTAINER_PATCH),
    // Their natives are the game-object world's, installed at start-up.
    Value(CLASS_GAME_OBJECT_3D_TARGET, "GAME_OBJECT_3D_TARGET", GAME_OBJECT_3D_TARGET_SIZE, nullptr,
          VALUE_OBJECT),
    Value(CLASS_GAME_OBJECT_VARIABLE, "GAME_OBJECT_VARIABLE", GAME_OBJECT_VARIABLE_SIZE, nullptr,
          VALUE_OBJECT),
    StandIn<COMMUNICATOR, CLASS_VARIABLE_CONNECTOR>("VARIABLE_CONNECTOR", FORM_INSTANTIABLE,
                                                    CLASS_COMMUNICATOR),
    StandIn<CONTAINER, CLASS_VARIABLE_CONNECTOR_BANK>("VARIABLE_CONNECTOR_BANK", FORM_CONTAINER,
                                                      CLASS_COMMUNICATOR_CONTAINER),
    ControllerStandIn(CLASS_VARIABLE_CONTROLLER, "VARIABLE_CONTROLLER"),
    StandIn<COMMUNICATOR, CLASS_VARIABLE_HARDCODED_CONNECTOR>("VARIABLE_HARDCODED_CONNECTOR",
                                                              FORM_INSTANTIABLE, CLASS_VARIABLE_CONNECTOR),
    StandIn<COMMUNICATOR, CLASS_VARIABLE_CONNECTOR_INSTANCE>("VARIABLE_CONNECTOR_INSTANCE", FORM_INSTANTIABLE,
                                                             CLASS_COMMUNICATOR),
    ControllerStandIn(CLASS_VARIABLE_CONNECTOR_CONTROLLER, "VARIABLE_CONNECTOR_CONTROLLER"),
    StandIn<COMMUNICATOR, CLASS_VARIABLE_CONTAINER>("VARIABLE_CONTAINER", FORM_INSTANTIABLE,
                                                    CLASS_COMMUNICATOR),
    StandIn<CONTAINER, CLASS_VARIABLE_CONNECTOR_BANK_INSTANCE>("VARIABLE_CONNECTOR_BANK_INSTANCE",
                                                               FORM_CONTAINER, CLASS_COMMUNICATOR_CONTAINER),
    // Its objects, natives and chunk readers are the script VM's.
    {CLASS_SCRIPT_COLLECTION, "SCRIPT_COLLECTION", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
     SCRIPT_COLLECTION_SIZE, nullptr, 0, 0, SCRIPT_COLLECTION_BUCKETS},
};
} // namespace

// ---------------------------------------------------------------------------------------------

void SetKernelClassFactory(KERNEL_CLASS_FACTORY factory)
{
    g_kernelClassFactory = factory;
}

KERNEL_CLASS_FACTORY GetKernelClassFactory()
{
    return g_kernelClassFactory;
}

COM_CLASS_DESCRIPTOR* CreatePlaceholderClass(i32 id, const char* name)
{
    return CreateClass(MODULE_ABC::Get(), Placeholder(id, name));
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
    RegisterClassRows(registry, PLACEHOLDERS);
    RegisterClassRows(registry, VALUE_CLASSES);
    RegisterCommunicatorClass(registry);
    RegisterCommunicatorContainerClass(registry);
    RegisterCatalogClasses(registry);
    RegisterPartitionClasses(registry);
    RegisterStreamableClass(registry);
    RegisterClassRows(registry, CLASSES_BEFORE_RESOURCE);
    RegisterComResourceClass(registry);
    for (const COM_CLASS_ROW& row : CLASSES_AFTER_RESOURCE)
    {
        COM_CLASS_DESCRIPTOR* descriptor =
            g_kernelClassFactory ? g_kernelClassFactory(registry, row._id) : nullptr;
        registry->RegisterClass(descriptor != nullptr ? descriptor : CreateClass(registry, row));
    }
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
