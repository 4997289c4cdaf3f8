// The one pattern every registered game type follows: a process-wide slot holding its descriptor,
// a cached GetType, a factory (Create), RegisterType and an optional DeclareMembers, for
// attribute (GCA_TYPE), property (GCP_TYPE), component (GC_TYPE) and service (GS_TYPE) types.
#pragma once

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object_values.h"
#include "game_objects/game_service.h"
#include "game_objects/types/attribute_values.h"
#include "game_objects/types/game_type_descriptors.h"

#include "core/types.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <type_traits>

namespace KMT
{
// A type's slot is cleared when the world that owns its descriptor goes, so that a later world
// never hands out a freed descriptor. Lists the clearing function of one slot (once per slot).
bool ListTypeSlot(void (*clear)());
// Clears every listed slot, the attribute types' slots and the event type's slot.
void ClearTypeSlots();

// The slot's descriptor; when it is empty, the first descriptor entered under the name's hash in
// the world's table of the kind, kept in the slot when one is found.
template <typename DESCRIPTOR> DESCRIPTOR* ReadTypeSlot(DESCRIPTOR*& slot, const char* name)
{
    std::atomic_ref<DESCRIPTOR*> cell(slot);
    if (DESCRIPTOR* descriptor = cell.load(std::memory_order_acquire))
        return descriptor;
    DESCRIPTOR* found =
        static_cast<DESCRIPTOR*>(FindGameType(DESCRIPTOR::KIND, GAME_ENGINE::HashTypeName(name)));
    // Racing searches store the same value; an empty result leaves the slot as it is.
    if (found != nullptr)
        cell.store(found, std::memory_order_release);
    return found;
}

template <typename DESCRIPTOR> void WriteTypeSlot(DESCRIPTOR*& slot, DESCRIPTOR* descriptor)
{
    std::atomic_ref<DESCRIPTOR*>(slot).store(descriptor, std::memory_order_release);
}

// The slot of a type that has none elsewhere.
template <typename T, typename DESCRIPTOR> DESCRIPTOR*& OwnTypeSlot()
{
    static DESCRIPTOR* s_slot = nullptr;
    static const bool s_listed =
        ListTypeSlot([] { std::atomic_ref<DESCRIPTOR*>(s_slot).store(nullptr, std::memory_order_release); });
    (void)s_listed;
    return s_slot;
}

// Declares the members of type T on its descriptor: value holders and embedded properties at
// their place in a T, events (components), script methods (components and services). The place
// is measured on a sample instance, from the base the tables read instances through.
template <typename T> class MEMBER_DECLARATION
{
public:
    explicit MEMBER_DECLARATION(GC_DESCRIPTOR* type)
        : _tables(type ? &type->GetTables() : nullptr), _class(type), _component(type), _type(type)
    {
    }
    explicit MEMBER_DECLARATION(GCP_DESCRIPTOR* type)
        : _tables(type ? &type->GetTables() : nullptr), _type(type)
    {
    }
    explicit MEMBER_DECLARATION(GS_DESCRIPTOR* type)
        : _tables(type ? &type->GetTables() : nullptr), _class(type), _type(type)
    {
    }

    // A GCA_ holder goes to the attributes, a GCP_ property to the properties.
    template <typename M, typename C>
    GAME_ATTRIBUTE* Attribute(const char* name, M C::*member, const char* comment = "")
    {
        if (_tables == nullptr)
            return nullptr;
        GAME_ATTRIBUTE* attribute;
        if constexpr (std::is_base_of_v<GCA_VALUE, M>)
            attribute = new GAME_ATTRIBUTE(GetAttributeType(M::TYPE), name, Offset(member),
                                           &_tables->GetAttributes());
        else
            attribute = new GAME_ATTRIBUTE(M::GetType(), name, Offset(member), &_tables->GetProperties());
        DeclareMetadata(*attribute, "Comment", comment, false);
        return attribute;
    }
    // One element of an inline array of holders.
    template <typename M, typename C, u32 N>
    void ElementAttribute(const char* name, M (C::*array)[N], u32 index, const char* comment = "")
    {
        if (_tables == nullptr || index >= N)
            return;
        auto* attribute = new GAME_ATTRIBUTE(GetAttributeType(M::TYPE), name,
                                             PlaceOf(&(_sample.*array)[index]), &_tables->GetAttributes());
        DeclareMetadata(*attribute, "Comment", comment, false);
    }
    // A property array whose elements are of the given property type.
    template <typename C>
    GAME_ATTRIBUTE* PropertyArray(const char* name, GCA_PROPERTY_ARRAY_VALUE C::*member,
                                  const char* elementType, const char* comment = "")
    {
        if (_tables == nullptr)
            return nullptr;
        auto* attribute = new GAME_ATTRIBUTE(GetAttributeType(GCA_TYPE_PROPERTY_ARRAY), name, Offset(member),
                                             &_tables->GetAttributes());
        DeclareMetadata(*attribute, "Comment", comment, false);
        char hash[16];
        std::snprintf(hash, sizeof(hash), "%d", static_cast<i32>(GAME_ENGINE::HashTypeName(elementType)));
        DeclareMetadata(*attribute, "Property type", hash, false);
        return attribute;
    }
    template <typename C>
    GAME_SCRIPT_METHOD* Event(const char* name, GCP_SCRIPT_EVENT C::*member, const char* comment = "")
    {
        return _component ? _component->AddEvent(name, comment, GCP_SCRIPT_EVENT::GetType(), Offset(member))
                          : nullptr;
    }
    // Declared by name; its body comes with the code that implements it.
    GAME_SCRIPT_METHOD* Method(const char* name, const char* comment = "")
    {
        return _class ? _class->AddScriptMethod(name, comment, nullptr) : nullptr;
    }
    void Metadata(const char* key, const char* value)
    {
        if (_type != nullptr)
            DeclareMetadata(*_type, key, value, false);
    }

private:
    static const void* InstanceBase(const GAME_COMPONENT_ABC& instance) { return &instance; }
    static const void* InstanceBase(const GCP_VALUE& instance) { return &instance; }
    static const void* InstanceBase(const GAME_SERVICE& instance) { return &instance; }

    // Where a member of the sample lies, counted from the base instances are read through.
    u32 PlaceOf(const void* member) const
    {
        return static_cast<u32>(static_cast<const u8*>(member) -
                                static_cast<const u8*>(InstanceBase(_sample)));
    }
    template <typename M, typename C> u32 Offset(M C::*member) const { return PlaceOf(&(_sample.*member)); }

    ATTRIBUTE_TABLES* _tables = nullptr;
    GAME_CLASS_DESCRIPTOR* _class = nullptr;
    GC_DESCRIPTOR* _component = nullptr;
    NAMED_MEMBER* _type = nullptr;
    T _sample;
};

// --- Attribute types ---------------------------------------------------------------------------

// The metadata step of the attribute types that have one (the others declare nothing).
void DeclareAttributeTypeMetadata(GCA_DESCRIPTOR& type, GCA_TYPE_ID typeId);

template <typename HOLDER> class GCA_TYPE
{
public:
    static constexpr GCA_TYPE_ID TYPE = HOLDER::TYPE;

    static GCA_DESCRIPTOR*& GetTypeSlot() { return GetAttributeTypeSlot(TYPE); }
    static GCA_DESCRIPTOR* GetType() { return GetAttributeType(TYPE); }
    static GCA_VALUE* Create() { return new (std::nothrow) HOLDER(); }
    static void RegisterType()
    {
        auto* type = new (std::nothrow) GCA_DESCRIPTOR(GetAttributeTypeName(TYPE), "", &Create);
        // Without memory at start-up the type stays unknown and its lookups find nothing.
        if (type == nullptr)
            return;
        WriteTypeSlot(GetTypeSlot(), type);
        type->SetValueSize(sizeof(HOLDER));
        // The property array clears the flag in its metadata step.
        if (TYPE >= GCA_TYPE_BOOL_ARRAY && TYPE != GCA_TYPE_PROPERTY_ARRAY)
            type->SetArray(true);
        DeclareAttributeTypeMetadata(*type, TYPE);
        type->Finalize();
    }
};

using GCA_BOOL = GCA_TYPE<GCA_BOOL_VALUE>;
using GCA_COM_INSTANCE = GCA_TYPE<GCA_COM_INSTANCE_VALUE>;
using GCA_FLOAT32 = GCA_TYPE<GCA_FLOAT32_VALUE>;
using GCA_FLOAT64 = GCA_TYPE<GCA_FLOAT64_VALUE>;
using GCA_GAME_OBJECT = GCA_TYPE<GCA_GAME_OBJECT_VALUE>;
using GCA_INT32 = GCA_TYPE<GCA_INT32_VALUE>;
using GCA_INT64 = GCA_TYPE<GCA_INT64_VALUE>;
using GCA_GUID_REF = GCA_TYPE<GCA_GUID_REF_VALUE>;
using GCA_GUID_REF_ARRAY = GCA_TYPE<GCA_GUID_REF_ARRAY_VALUE>;
using GCA_PROPERTY = GCA_TYPE<GCA_PROPERTY_VALUE>;
using GCA_PROPERTY_ARRAY = GCA_TYPE<GCA_PROPERTY_ARRAY_VALUE>;
using GCA_STRING = GCA_TYPE<GCA_STRING_VALUE>;
using GCA_ANGLE = GCA_TYPE<GCA_ANGLE_VALUE>;
using GCA_COLOR = GCA_TYPE<GCA_COLOR_VALUE>;
using GCA_EULER_ANGLES = GCA_TYPE<GCA_EULER_ANGLES_VALUE>;
using GCA_VECTOR2 = GCA_TYPE<GCA_VECTOR2_VALUE>;
using GCA_VECTOR4 = GCA_TYPE<GCA_VECTOR4_VALUE>;
using GCA_BOOL_ARRAY = GCA_TYPE<GCA_BOOL_ARRAY_VALUE>;
using GCA_COM_INSTANCE_ARRAY = GCA_TYPE<GCA_COM_INSTANCE_ARRAY_VALUE>;
using GCA_FLOAT32_ARRAY = GCA_TYPE<GCA_FLOAT32_ARRAY_VALUE>;
using GCA_FLOAT64_ARRAY = GCA_TYPE<GCA_FLOAT64_ARRAY_VALUE>;
using GCA_INT32_ARRAY = GCA_TYPE<GCA_INT32_ARRAY_VALUE>;
using GCA_INT64_ARRAY = GCA_TYPE<GCA_INT64_ARRAY_VALUE>;
using GCA_STRING_ARRAY = GCA_TYPE<GCA_STRING_ARRAY_VALUE>;
using GCA_GAME_OBJECT_ARRAY = GCA_TYPE<GCA_GAME_OBJECT_ARRAY_VALUE>;
using GCA_ANGLE_ARRAY = GCA_TYPE<GCA_ANGLE_ARRAY_VALUE>;
using GCA_COLOR_ARRAY = GCA_TYPE<GCA_COLOR_ARRAY_VALUE>;
using GCA_EULER_ANGLES_ARRAY = GCA_TYPE<GCA_EULER_ANGLES_ARRAY_VALUE>;
using GCA_VECTOR2_ARRAY = GCA_TYPE<GCA_VECTOR2_ARRAY_VALUE>;
using GCA_VECTOR4_ARRAY = GCA_TYPE<GCA_VECTOR4_ARRAY_VALUE>;
using GCA_RESOURCE = GCA_TYPE<GCA_RESOURCE_VALUE>;
using GCA_RESOURCE_ARRAY = GCA_TYPE<GCA_RESOURCE_ARRAY_VALUE>;
using GCA_TIME_UNIT = GCA_TYPE<GCA_TIME_UNIT_VALUE>;
using GCA_ENUM = GCA_TYPE<GCA_ENUM_VALUE>;

// --- Property, component and service types ------------------------------------------------------
// T names itself (TYPE_NAME) and, where it differs from these defaults, its parent (PARENT_NAME),
// whether it has a factory (HAS_FACTORY) and, for components, its instance data (INSTANCE_DATA).
// A component type whose stored layout differs from this build's gives its sizes
// (INSTANCE_SIZE, INSTANCE_DATA_SIZE); instance data with BindComponent learn their component.
// Its own DeclareMembers hides the empty one here.

// RegisterType of a property type T (also of GCP_SCRIPT_EVENT, which lives with the components).
template <typename T> void EnterPropertyType()
{
    auto* type = new (std::nothrow)
        GCP_DESCRIPTOR(T::TYPE_NAME, T::PARENT_NAME, T::HAS_FACTORY ? &T::Create : nullptr);
    // Without memory at start-up the type stays unknown and its lookups find nothing.
    if (type == nullptr)
        return;
    WriteTypeSlot(T::GetTypeSlot(), type);
    type->SetValueSize(sizeof(T));
    T::DeclareMembers();
    type->Finalize();
}

template <typename T, typename BASE = GCP_VALUE> class GCP_TYPE : public BASE
{
public:
    static constexpr const char* PARENT_NAME = "";
    static constexpr bool HAS_FACTORY = true;

    static GCP_DESCRIPTOR*& GetTypeSlot() { return OwnTypeSlot<T, GCP_DESCRIPTOR>(); }
    static GCP_DESCRIPTOR* GetType() { return ReadTypeSlot(T::GetTypeSlot(), T::TYPE_NAME); }
    static GCP_VALUE* Create() { return T::HAS_FACTORY ? new (std::nothrow) T() : nullptr; }
    static void DeclareMembers() {}
    static void RegisterType() { EnterPropertyType<T>(); }

    GCP_DESCRIPTOR* GetDescriptor() const override { return T::GetType(); }
};

template <typename T, typename BASE = GAME_COMPONENT_ABC> class GC_TYPE : public BASE
{
public:
    static constexpr const char* PARENT_NAME = "";
    static constexpr bool HAS_FACTORY = true;
    static constexpr i32 STEP_PRIORITY = DEFAULT_STEP_PRIORITY;
    using INSTANCE_DATA = GAME_COMPONENT_INSTANCE;

    static GC_DESCRIPTOR*& GetTypeSlot() { return OwnTypeSlot<T, GC_DESCRIPTOR>(); }
    static GC_DESCRIPTOR* GetType() { return ReadTypeSlot(T::GetTypeSlot(), T::TYPE_NAME); }
    static GAME_COMPONENT_ABC* Create() { return T::HAS_FACTORY ? new (std::nothrow) T() : nullptr; }
    static void DeclareMembers() {}
    static void RegisterType()
    {
        auto* type = new (std::nothrow)
            GC_DESCRIPTOR(T::TYPE_NAME, T::PARENT_NAME, T::HAS_FACTORY ? &T::Create : nullptr);
        if (type == nullptr)
            return;
        WriteTypeSlot(T::GetTypeSlot(), type);
        if constexpr (requires { T::INSTANCE_SIZE; })
            type->SetInstanceSize(T::INSTANCE_SIZE);
        else
            type->SetInstanceSize(sizeof(T));
        if constexpr (requires { T::INSTANCE_DATA_SIZE; })
            type->SetInstanceDataSize(T::INSTANCE_DATA_SIZE);
        else
            type->SetInstanceDataSize(sizeof(typename T::INSTANCE_DATA));
        T::DeclareMembers();
        type->Finalize();
    }

    GC_DESCRIPTOR* GetDescriptor() const override { return T::GetType(); }
    i32 GetStepPriority() const override { return T::STEP_PRIORITY; }
    // An allocation that fails leaves the instance data null. Instance data that works on its
    // component is made with it.
    void Instantiate() override
    {
        using DATA = typename T::INSTANCE_DATA;
        if (this->GetInstanceData() != nullptr)
            return;
        DATA* data;
        if constexpr (std::is_constructible_v<DATA, T*>)
            data = new (std::nothrow) DATA(static_cast<T*>(this));
        else
            data = new (std::nothrow) DATA();
        if constexpr (requires { data->BindComponent(static_cast<T*>(this)); })
        {
            if (data != nullptr)
                data->BindComponent(static_cast<T*>(this));
        }
        this->SetInstanceData(data);
    }
    void Release() override
    {
        delete this->GetInstanceData();
        this->SetInstanceData(nullptr);
    }
};

template <typename T> class GS_TYPE : public GAME_SERVICE
{
public:
    static GS_DESCRIPTOR*& GetTypeSlot() { return OwnTypeSlot<T, GS_DESCRIPTOR>(); }
    static GS_DESCRIPTOR* GetType() { return ReadTypeSlot(T::GetTypeSlot(), T::TYPE_NAME); }
    static GAME_SERVICE* Create() { return new (std::nothrow) T(); }
    static void DeclareMembers() {}
    // Services have no parent and are never hidden; the world makes the instance when it starts.
    static void RegisterType()
    {
        auto* type = new (std::nothrow) GS_DESCRIPTOR(T::TYPE_NAME, &T::Create);
        if (type == nullptr)
            return;
        WriteTypeSlot(T::GetTypeSlot(), type);
        T::DeclareMembers();
        type->Finalize();
    }

    GS_DESCRIPTOR* GetDescriptor() const override { return T::GetType(); }
};

// --- Stand-ins ------------------------------------------------------------------------------------

// Enters a descriptor without factory for a type whose subsystem is not built yet: "GCP_" names
// in the property table, others in the component table. Nothing when the name is entered (the
// first registration of a name is the one found).
void RegisterStandInType(const char* name);

// A service whose subsystem is not built yet: a bare service that answers its type.
template <const char* NAME> class STAND_IN_SERVICE : public GS_TYPE<STAND_IN_SERVICE<NAME>>
{
public:
    static constexpr const char* TYPE_NAME = NAME;
};

template <const char* NAME> void RegisterStandInService()
{
    if (FindGameType(GAME_TYPE_GS, GAME_ENGINE::HashTypeName(NAME)) == nullptr)
        STAND_IN_SERVICE<NAME>::RegisterType();
}
} // namespace KMT
