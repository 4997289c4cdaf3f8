// Tool-data import: parameter elements to property values, and stored object references.
#include "object_model/tool_data_import.h"

#include "object_model/class_ids.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"

#include "kernel/io/data_node.h"
#include "core/string.h"

#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
COM_TOOL_DATA_HOOKS s_hooks;

bool IsClass(const COM_PROPERTY& property, i32 classId)
{
    return property._type != nullptr && property._type->GetClassId() == classId;
}

bool IsFourFloatClass(const COM_PROPERTY& property)
{
    return IsClass(property, CLASS_VECTOR) || IsClass(property, CLASS_QUATERNION) ||
           IsClass(property, CLASS_COLOR_FLOAT);
}

bool HasInstances(const COM_PROPERTY& property)
{
    return property._type != nullptr && property._type->HasInstances();
}

// A value the element's tag builds only reaches a property of the class it is made for: a text
// given to a number's setter, or a number to a string's, would write past the value.
bool ApplyTextValue(COMMUNICATOR* object, const COM_PROPERTY& property, const STRING& tag, const STRING& text)
{
    if (tag == STRING("float") && IsClass(property, CLASS_FLOAT))
    {
        const float value = static_cast<float>(std::atof(text.GetData()));
        return property.SetNative(object, &value);
    }
    if (tag == STRING("bool") && IsClass(property, CLASS_BOOL))
    {
        const u8 value = text.ToBool() ? 1 : 0;
        return property.SetNative(object, &value);
    }
    if ((tag == STRING("int") || (tag == STRING("ENUM") && !text.IsEmpty())) && IsClass(property, CLASS_INT))
    {
        const i32 value = std::atoi(text.GetData());
        return property.SetNative(object, &value);
    }
    if (tag == STRING("QString") && IsClass(property, CLASS_STRING))
        return property.SetNative(object, &text);
    if (tag == STRING("QVector3D") && IsFourFloatClass(property))
    {
        // Components without a piece keep the property's value.
        float value[4] = {};
        property.GetNative(static_cast<const void*>(object), value);
        ReadToolDataFloats(text.GetData(), value, 4);
        return property.SetNative(object, value);
    }
    if (tag == STRING("COM_ID") && !text.IsEmpty() && HasInstances(property))
    {
        const i32 classId = property._type->GetClassId();
        COM_HANDLE handle;
        if (!FindComInstanceByName(handle, classId, text) && COM_SERVICE::Get() != nullptr)
            handle.Assign(COM_SERVICE::Get()->FindInstanceByName(classId, text));
        return property.SetNative(object, &handle); // the handle is released after the copy
    }
    return false;
}

// The forms without "value": a graph variable, a reference, or a 3D target.
bool ApplyElementValue(COMMUNICATOR* object, const COM_PROPERTY& property, const STRING& tag,
                       const DATA_NODE* element)
{
    u8* field = property._offset >= 0 ? reinterpret_cast<u8*>(object) + property._offset : nullptr;
    if (tag == STRING("PARAMETER"))
    {
        if (!DATA_NODE_REF(element).GetChild("VARIABLE").IsNull())
        {
            return IsClass(property, CLASS_GAME_OBJECT_VARIABLE) && field != nullptr &&
                   s_hooks._importValue != nullptr &&
                   s_hooks._importValue(CLASS_GAME_OBJECT_VARIABLE, field, element);
        }
        COM_ID id;
        if (!HasInstances(property) || !ReadToolDataComId(element, id))
            return false;
        COM_HANDLE handle;
        handle.SetFromIds(id);
        return property.SetNative(object, &handle);
    }
    if (tag == STRING("GAME_OBJECT_3D_TARGET"))
    {
        return IsClass(property, CLASS_GAME_OBJECT_3D_TARGET) && field != nullptr &&
               s_hooks._importValue != nullptr &&
               s_hooks._importValue(CLASS_GAME_OBJECT_3D_TARGET, field, element);
    }
    return false;
}

// The node at a path of one or two names, when it is an expanded node that can be written.
DATA_NODE* FindWritable(DATA_NODE* element, const char* first, const char* second)
{
    DATA_NODE* node = element->FindChild(first);
    if (node != nullptr && second != nullptr)
        node = node->FindChild(second);
    return node;
}

void WriteIdNode(DATA_NODE* element, const char* name, i64 value)
{
    if (DATA_NODE* node = FindWritable(element, "COM_ID", name))
    {
        node->SetInt64(value);
        return;
    }
    DATA_NODE* group = element->FindChild("COM_ID");
    if (group == nullptr)
        group = element->AddChild("COM_ID");
    group->AddInt(name, value);
}
} // namespace

void SetComToolDataHooks(const COM_TOOL_DATA_HOOKS& hooks)
{
    s_hooks = hooks;
}

u32 ReadToolDataFloats(const char* text, float* out, u32 count)
{
    const char* piece = text != nullptr ? text : "";
    for (u32 i = 0; i < count; ++i)
    {
        out[i] = static_cast<float>(std::atof(piece));
        const char* comma = std::strchr(piece, ',');
        if (comma == nullptr)
            return i + 1;
        piece = comma + 1;
    }
    return count;
}

const COM_TOOL_DATA_HOOKS& GetComToolDataHooks()
{
    return s_hooks;
}

bool ImportToolDataParameter(COM_HANDLE& instance, DATA_NODE* parameters)
{
    if (instance.IsEmpty() || parameters == nullptr)
        return true;
    COMMUNICATOR* object = instance.GetObject();
    const COM_CLASS_DESCRIPTOR* cls = object != nullptr ? object->GetClass() : nullptr;
    if (cls == nullptr)
        return true;
    for (u32 i = 0; i < parameters->GetChildCount(); ++i)
    {
        const DATA_NODE* element = parameters->GetChildAt(i);
        if (element == nullptr || element->GetKind() != DNK_ELEMENT || element->GetName().IsEmpty())
            continue;
        const DATA_NODE_REF nameNode = DATA_NODE_REF(element).GetChild("name");
        if (nameNode.IsNull())
            continue;
        const STRING name = nameNode.GetString();
        const COM_PROPERTY* property = cls->FindProperty(name.GetData());
        if (property == nullptr)
            continue;
        const STRING& tag = element->GetName();
        const DATA_NODE_REF value = DATA_NODE_REF(element).GetChild("value");
        if (!value.IsNull())
            ApplyTextValue(object, *property, tag, value.GetString());
        else
            ApplyElementValue(object, *property, tag, element);
    }
    return true;
}

bool ReadToolDataComId(const DATA_NODE* element, COM_ID& out)
{
    const DATA_NODE_REF node(element);
    const DATA_NODE_REF version = node.GetChild("version");
    const char* classPath = "comType";
    const char* instancePath = "comId";
    if (!version.IsNull())
    {
        const i64 number = version.GetInt64();
        if (number != 0 && number != 1)
            return false;
        classPath = "COM_ID/type";
        instancePath = "COM_ID/id";
    }
    const i64 instanceId = DATA_NODE::Select(node, instancePath).GetInt64();
    const DATA_NODE_REF classNode = DATA_NODE::Select(node, classPath);
    if (classNode.IsNull())
        return false;
    const i64 classId = classNode.GetInt64();
    if (classId == 0 || instanceId == 0)
        return false;
    out._classId = static_cast<u32>(classId);
    out._instanceId = static_cast<u32>(instanceId);
    return classId != -1;
}

bool WriteToolDataComId(DATA_NODE* element, const COM_ID& id)
{
    if (element == nullptr)
        return true;
    if (DATA_NODE* version = element->FindChild("version"))
        version->SetInt64(1);
    WriteIdNode(element, "id", static_cast<i32>(id._instanceId));
    WriteIdNode(element, "type", static_cast<i32>(id._classId));
    return true;
}
} // namespace KMT
