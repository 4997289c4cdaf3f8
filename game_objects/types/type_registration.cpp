// The type slots' clearing, the attribute types' metadata steps, the event type's registration and
// the stand-in types of subsystems that are not built yet.
#include "game_objects/types/type_registration.h"

#include "core/array.h"
#include "core/spin_lock.h"

#include <cfloat>
#include <cstring>

namespace KMT
{
namespace
{
SPIN_LOCK g_typeSlotLock;
ARRAY<void (*)()>& TypeSlotClearers()
{
    static ARRAY<void (*)()> s_clearers;
    return s_clearers;
}
} // namespace

bool ListTypeSlot(void (*clear)())
{
    SPIN_LOCK_SCOPE scope(g_typeSlotLock);
    TypeSlotClearers().PushBack(clear);
    return true;
}

void ClearTypeSlots()
{
    {
        SPIN_LOCK_SCOPE scope(g_typeSlotLock);
        for (void (*clear)() : TypeSlotClearers())
            clear();
    }
    for (u32 id = 0; id < GCA_TYPE_COUNT; ++id)
        WriteTypeSlot(GetAttributeTypeSlot(static_cast<GCA_TYPE_ID>(id)),
                      static_cast<GCA_DESCRIPTOR*>(nullptr));
    WriteTypeSlot(GCP_SCRIPT_EVENT::GetTypeSlot(), static_cast<GCP_DESCRIPTOR*>(nullptr));
}

GCA_DESCRIPTOR* GetAttributeType(GCA_TYPE_ID typeId)
{
    const char* name = GetAttributeTypeName(typeId);
    return name != nullptr ? ReadTypeSlot(GetAttributeTypeSlot(typeId), name) : nullptr;
}

void DeclareAttributeTypeMetadata(GCA_DESCRIPTOR& type, GCA_TYPE_ID typeId)
{
    switch (typeId)
    {
    case GCA_TYPE_COM_INSTANCE:
        DeclareMetadata(type, "Base type", "0", false);
        break;
    case GCA_TYPE_GAME_OBJECT:
        DeclareMetadata(type, "Component capabilities", "[]", false);
        break;
    case GCA_TYPE_PROPERTY:
        DeclareMetadata(type, "Property type", "0", false);
        break;
    case GCA_TYPE_PROPERTY_ARRAY:
        type.SetArray(true);
        DeclareMetadata(type, "Property type", "0", false);
        break;
    case GCA_TYPE_ANGLE:
    {
        char bound[32];
        std::snprintf(bound, sizeof(bound), "%g", static_cast<double>(-FLT_MAX));
        DeclareMetadata(type, "Min", bound, false);
        std::snprintf(bound, sizeof(bound), "%g", static_cast<double>(FLT_MAX));
        DeclareMetadata(type, "Max", bound, false);
        break;
    }
    case GCA_TYPE_COLOR:
        DeclareMetadata(type, "UseAlphaChannel", "true", false);
        break;
    case GCA_TYPE_VECTOR4:
        DeclareMetadata(type, "UseW", "false", false);
        break;
    case GCA_TYPE_RESOURCE:
        DeclareMetadata(type, "Resource type", "", false);
        break;
    default:
        break;
    }
}

// --- The event slot's type ------------------------------------------------------------------------

GCP_DESCRIPTOR* GCP_SCRIPT_EVENT::GetType()
{
    return ReadTypeSlot(GetTypeSlot(), TYPE_NAME);
}

GCP_VALUE* GCP_SCRIPT_EVENT::Create()
{
    return new (std::nothrow) GCP_SCRIPT_EVENT();
}

void GCP_SCRIPT_EVENT::RegisterType()
{
    EnterPropertyType<GCP_SCRIPT_EVENT>();
}

void GCP_SCRIPT_EVENT::DeclareMembers()
{
    MEMBER_DECLARATION<GCP_SCRIPT_EVENT> members(GetType());
    members.Attribute("ScriptFunction", &GCP_SCRIPT_EVENT::_scriptFunction,
                      "Script function to execute when event is raised");
}

// --- Stand-ins ------------------------------------------------------------------------------------

void RegisterStandInType(const char* name)
{
    if (name == nullptr || GAME_ENGINE::Get() == nullptr)
        return;
    const bool property = std::strncmp(name, "GCP_", 4) == 0;
    const GAME_TYPE_KIND kind = property ? GAME_TYPE_GCP : GAME_TYPE_GC;
    if (FindGameType(kind, GAME_ENGINE::HashTypeName(name)) != nullptr)
        return;
    if (property)
        (new GCP_DESCRIPTOR(name, "", nullptr))->Finalize();
    else
        (new GC_DESCRIPTOR(name, "", nullptr))->Finalize();
}
} // namespace KMT
