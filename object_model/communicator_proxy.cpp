// COMMUNICATOR_PROXY: the proxy object with its target, the mirrored properties of proxy classes,
// the proxy's attribute chunk and the registration of class 28.
#include "object_model/communicator_proxy.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance.h"

#include "core/stream.h"

namespace KMT
{
static_assert(sizeof(COMMUNICATOR_PROXY) == COMMUNICATOR_PROXY::INSTANCE_SIZE);

namespace
{
// A copy of a target class's property whose value lives in the proxy object's target.
class MIRRORED_PROPERTY : public COM_PROPERTY
{
public:
    bool IsProxyProperty() const override { return true; }

    bool GetViaScript(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR*, void* result,
                      lua_State*) const override
    {
        COMMUNICATOR_PROXY* proxy = ProxyOf(handle);
        return proxy != nullptr && proxy->GetMirrored(_index, this, result);
    }
    bool SetViaScript(const COM_HANDLE* handle, COM_CLASS_DESCRIPTOR*, const void* value,
                      lua_State*) const override
    {
        COMMUNICATOR_PROXY* proxy = ProxyOf(handle);
        return proxy != nullptr && proxy->SetMirrored(_index, this, value);
    }

    // The generic accessors reach the member through these: the proxy's value instead.
    bool GetNative(const void* object, void* value) const override
    {
        COMMUNICATOR_PROXY* proxy = ProxyOf(static_cast<const COMMUNICATOR*>(object));
        return proxy != nullptr && proxy->GetMirrored(_index, this, value);
    }
    bool SetNative(void* object, const void* value) const override
    {
        COMMUNICATOR_PROXY* proxy = ProxyOf(static_cast<const COMMUNICATOR*>(object));
        return proxy != nullptr && proxy->SetMirrored(_index, this, value);
    }

private:
    static COMMUNICATOR_PROXY* ProxyOf(const COMMUNICATOR* object)
    {
        return ComCast<COMMUNICATOR_PROXY>(const_cast<COMMUNICATOR*>(object));
    }
    static COMMUNICATOR_PROXY* ProxyOf(const COM_HANDLE* handle)
    {
        return handle && !handle->IsEmpty() ? ComCast<COMMUNICATOR_PROXY>(handle->GetObject()) : nullptr;
    }
};

bool IsReference(const COM_CLASS_DESCRIPTOR* type)
{
    return type != nullptr && type->HasInstances();
}

// A value of a property's type for a round trip through records.
struct VALUE_BUFFER
{
    alignas(16) u8 _bytes[16] = {};
    STRING _text;
    COM_HANDLE _handle;
    void* For(const COM_PROPERTY* property)
    {
        if (IsReference(property->_type))
            return &_handle;
        if (property->_type && property->_type->GetClassId() == CLASS_STRING)
            return &_text;
        return _bytes;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Proxy classes.

void COM_PROXY_CLASS_DESCRIPTOR::InheritFromParent()
{
    const bool wasFinalised = IsFinalised();
    COM_CLASS_DESCRIPTOR::InheritFromParent();
    if (!wasFinalised)
        RefreshMirroredProperties();
}

void COM_PROXY_CLASS_DESCRIPTOR::RefreshMirroredProperties()
{
    DropMirroredProperties();
    MirrorTargetProperties();
}

void COM_PROXY_CLASS_DESCRIPTOR::MirrorTargetProperties()
{
    const COM_CLASS_DESCRIPTOR* target = GetInstantiableClassDescriptor(static_cast<i32>(_targetClassId));
    if (target != nullptr && target->HasInstances())
    {
        for (const COM_PROPERTY* source : target->GetProperties())
        {
            if (source->_storageKind == COM_PROPERTY::STORAGE_NOT_LISTED)
                continue;
            MIRRORED_PROPERTY* copy = new MIRRORED_PROPERTY();
            copy->CopyFrom(*source);
            copy->_referenceCount = 1;
            copy->_accessLevel = _accessLevel;
            u32 at = 0;
            while (at < _properties.GetCount() && _properties[at]->IsProxyProperty())
                ++at;
            _properties.Insert(ARRAY<COM_PROPERTY*>::ITERATOR{&_properties, at}, copy);
        }
    }
    for (u32 i = 0; i < _properties.GetCount(); ++i)
        _properties[i]->_index = static_cast<u16>(i);
}

void COM_PROXY_CLASS_DESCRIPTOR::DropMirroredProperties()
{
    for (u32 i = _properties.GetCount(); i-- > 0;)
    {
        COM_PROPERTY* property = _properties[i];
        if (!property->IsProxyProperty())
            continue;
        _properties.EraseAt(i);
        if (--property->_referenceCount <= 0)
            delete property;
    }
}

// ---------------------------------------------------------------------------------------------
// Proxy objects.

COMMUNICATOR_PROXY::COMMUNICATOR_PROXY(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
    COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    BuildAttributeValues(target);
    if (target != nullptr && !target->IsAbstract())
        EnsureTarget();
}

COMMUNICATOR_PROXY::~COMMUNICATOR_PROXY()
{
    if (!_target.IsEmpty())
        SetTarget(COM_HANDLE());
    FreeAttributeValues(nullptr);
    _target.Release();
}

COM_CLASS_DESCRIPTOR* COMMUNICATOR_PROXY::GetTargetClass() const
{
    if (COM_INSTANCE* record = _target.Get())
    {
        if (const COMMUNICATOR* object = record->PeekObject();
            object != nullptr && object->GetClass() != nullptr)
            return object->GetClass();
        return GetInstantiableClassDescriptor(record->GetClassId());
    }
    const COM_CLASS_DESCRIPTOR* cls = GetClass();
    if (cls == nullptr || !cls->IsProxyClass())
        return nullptr;
    COM_CLASS_DESCRIPTOR* target = GetInstantiableClassDescriptor(
        static_cast<i32>(static_cast<const COM_PROXY_CLASS_DESCRIPTOR*>(cls)->GetTargetClassId()));
    return target != nullptr && target->HasInstances() ? target : nullptr;
}

u32 COMMUNICATOR_PROXY::TargetPropertyCount() const
{
    const COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    return target ? target->GetProperties().GetCount() : 0;
}

COMMUNICATOR* COMMUNICATOR_PROXY::TargetObject(bool load) const
{
    COM_INSTANCE* record = _target.Get();
    if (record == nullptr)
        return nullptr;
    return load ? record->GetObjectOnUse() : record->PeekObject();
}

void COMMUNICATOR_PROXY::SetTarget(const COM_HANDLE& target)
{
    if (target.Get() == _target.Get())
        return;
    const COM_HANDLE previous = _target;
    _target = target;
    OnTargetChanged(previous, _target, true, false);
}

void COMMUNICATOR_PROXY::EnsureTarget()
{
    if (!_target.IsEmpty())
        return;
    COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    if (target != nullptr && target->HasInstances())
        SetTarget(COM_HANDLE(target->NewInstance(nullptr, true)));
}

void COMMUNICATOR_PROXY::OnTargetChanged(const COM_HANDLE&, const COM_HANDLE&, bool pull, bool suppress)
{
    if (_target.IsEmpty() || suppress)
        return;
    if (pull)
        PullFromTarget();
    else
        PushToTarget();
}

void COMMUNICATOR_PROXY::EndAttributeRestore()
{
    COMMUNICATOR::EndAttributeRestore();
    _mode |= MODE_RESTORED;
}

bool COMMUNICATOR_PROXY::WriteKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path)
{
    const COM_CLASS_DESCRIPTOR* cls = GetClass();
    u32 count = 0;
    if (cls != nullptr)
    {
        for (const COM_PROPERTY* property : cls->GetProperties())
            count += IsSavedProperty(property) ? 1 : 0;
    }
    store.WriteInt(path, STRING("COM_VERSION"), GetKeyedFormatVersion());
    store.WriteInt(path, STRING("COM_NBR_ATTRIBS"), static_cast<i32>(count));
    if (count == 0)
        return true;
    const u32 mirrored = TargetPropertyCount();
    i32 entry = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (!IsSavedProperty(property))
            continue;
        COM_ATTRIBUTE_DATA* own = property->_index < mirrored ? GetAttributeValue(property->_index) : nullptr;
        if (own != nullptr && (!IsReference(property->_type) || property->_referenceFlag != 1))
            WriteKeyedAttribute(store, path, property->GetName(), own, entry);
        else
            WriteKeyedDeclaredAttribute(store, path, property, entry);
        ++entry;
    }
    return true;
}

bool COMMUNICATOR_PROXY::GetMirrored(u32 index, const COM_PROPERTY* property, void* out)
{
    const COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    COM_ATTRIBUTE_DATA* record = GetAttributeValue(index);
    if (target == nullptr || index >= target->GetProperties().GetCount() || record == nullptr ||
        property == nullptr)
        return false;
    COMMUNICATOR* object = TargetObject(false);
    if (object != nullptr && (_mode & MODE_FORWARD) != 0 &&
        GetPropertyValue(object, target->GetProperties()[index], out))
    {
        record->SetValue(out);
        return true;
    }
    record->GetValue(out);
    return true;
}

bool COMMUNICATOR_PROXY::SetMirrored(u32 index, const COM_PROPERTY* property, const void* value)
{
    if (!CanSetAttribute(const_cast<COM_PROPERTY*>(property), value))
        return false;
    const COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    COM_ATTRIBUTE_DATA* record = GetAttributeValue(index);
    if (target == nullptr || index >= target->GetProperties().GetCount() || record == nullptr)
        return false;
    record->SetValue(value);
    if (!_target.IsEmpty() && (_mode & MODE_FORWARD) != 0)
        SetPropertyValue(TargetObject(true), target->GetProperties()[index], value);
    OnAttributeChanged(const_cast<COM_PROPERTY*>(property));
    return true;
}

void COMMUNICATOR_PROXY::PullFromTarget()
{
    const COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    COMMUNICATOR* object = TargetObject(true);
    if (target == nullptr || object == nullptr)
        return;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(GetClass());
    const ARRAY<COM_PROPERTY*>& properties = target->GetProperties();
    for (u32 i = 0; i < properties.GetCount(); ++i)
    {
        const COM_PROPERTY* property = properties[i];
        COM_ATTRIBUTE_DATA* record = GetAttributeValue(i);
        if (record == nullptr)
            continue;
        if (IsReference(property->_type))
        {
            COM_HANDLE handle;
            GetPropertyValue(object, property, &handle);
            record->SetValue(&handle);
            continue;
        }
        COM_ATTRIBUTE_DATA* current = factory ? factory->Create(ADK_VALUE, nullptr) : nullptr;
        if (current == nullptr)
            continue;
        current->SetType(property->_type);
        void* storage = static_cast<COM_ATTRIBUTE_VALUE_DATA*>(current)->GetStorage();
        if (storage != nullptr && GetPropertyValue(object, property, storage) && !record->Equals(*current))
        {
            record->Assign(*current);
            if (i < GetClass()->GetProperties().GetCount())
                OnAttributeChanged(GetClass()->GetProperties()[i]);
        }
        COM_ATTRIBUTE_DATA::Destroy(current);
    }
    _mode &= ~MODE_RESTORED;
}

void COMMUNICATOR_PROXY::PushToTarget()
{
    const COM_CLASS_DESCRIPTOR* target = GetTargetClass();
    if (target == nullptr || _target.IsEmpty() || GetClass() == nullptr)
        return;
    COMMUNICATOR* object = TargetObject(true);
    const u32 mirrored = target->GetProperties().GetCount();
    for (const COM_PROPERTY* property : GetClass()->GetProperties())
    {
        if ((_mode & MODE_RESTORED) != 0 && property->_storageKind == 4)
            continue;
        VALUE_BUFFER value;
        if (property->IsProxyProperty() && property->_index < mirrored)
        {
            COM_ATTRIBUTE_DATA* record = GetAttributeValue(property->_index);
            if (record == nullptr)
                continue;
            record->GetValue(value.For(property));
            SetPropertyValue(object, target->GetProperties()[property->_index], value.For(property));
        }
        else if (GetPropertyValue(this, property, value.For(property)))
            SetPropertyValue(this, property, value.For(property));
    }
    if ((_mode & MODE_RESTORED) != 0)
        PullFromTarget();
}

// ---------------------------------------------------------------------------------------------
// Stored form and registration.

void COMMUNICATOR_PROXY::WriteProxyAttributeChunk(STREAM& stream, COMMUNICATOR* object,
                                                  const COM_CHUNK_HANDLER*)
{
    COMMUNICATOR_PROXY* proxy = ComCast<COMMUNICATOR_PROXY>(object);
    const COM_CLASS_DESCRIPTOR* cls = proxy ? proxy->GetClass() : nullptr;
    if (cls == nullptr)
    {
        stream.WriteU32(0);
        return;
    }
    const u32 mirrored = proxy->TargetPropertyCount();
    u32 count = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
        count += IsSavedProperty(property) ? 1 : 0;
    // A proxy class with properties of its own writes under a temporary name.
    COM_INSTANCE* record = proxy->GetInstance();
    const bool renamed = record != nullptr && cls->GetProperties().GetCount() > mirrored;
    const STRING name = record ? record->GetName() : STRING();
    if (renamed)
        record->SetName(STRING::ConcatCString(name, "Tmp_Orig_Before_Export"));
    stream.WriteU32(count);
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (!IsSavedProperty(property))
            continue;
        const bool ownRecord = property->_index < mirrored &&
                               (!IsReference(property->_type) || property->_referenceFlag != 1) &&
                               proxy->GetAttributeValue(property->_index) != nullptr;
        const bool written = ownRecord
                                 ? proxy->WriteNamedAttribute(stream, property->GetName(),
                                                              proxy->GetAttributeValue(property->_index))
                                 : proxy->WriteDeclaredAttribute(stream, property);
        if (!written)
            break;
    }
    if (renamed)
        record->SetName(name);
}

void DeclareCommunicatorProxyClass(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COMMUNICATOR_PROXY>(d);
    d->AddChunkReader("CP_ATTR", 1, COMMUNICATOR::ReadAttributeChunk1);
    d->AddChunkReader("CP_ATTR", 2, COMMUNICATOR::ReadAttributeChunk2);
    d->AddChunkReader("CP_ATTR", 3, COMMUNICATOR::ReadAttributeChunk3);
    d->AddChunkWriter("CP_ATTR", 3, COMMUNICATOR_PROXY::WriteProxyAttributeChunk);
}
} // namespace KMT
