// Bank 1000 for tests of its classes, registered one row at a time: on the process's registry, so
// that a script VM created afterwards builds their tables, or on a registry of the test's own.
// A header: the test programs that use it link the scripts.
#pragma once

#include "script/kernel_classes/kernel_class_bank.h"
#include "object_model/class_declaration.h"
#include "object_model/class_ids.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/kernel_class_bank.h"

#include <initializer_list>

namespace KMT::TESTING
{
constexpr i32 KERNEL_BANK_BASE = 1000;
constexpr i32 KERNEL_BANK_SLOTS = 37;

// The row's class on the process's registry: the kernel bank's (registered here when it is not
// yet), else the row registered and finalised here. Call before the VM is created.
inline COM_CLASS_DESCRIPTOR* RegisterKernelBankRow(const COM_CLASS_ROW& row)
{
    KERNEL_CLASS_MODULE::Create();
    MODULE_ABC* registry = MODULE_ABC::Get();
    // The kernel bank itself, whose rows carry the classes' declarations.
    if (registry->GetBank(KERNEL_BANK_BASE / MODULE_ABC::BANK_SIZE)._slotCount == 0)
        RegisterKernelScriptClasses();
    if (COM_CLASS_DESCRIPTOR* existing = registry->GetClassDescriptor(row._id))
        return existing;
    RegisterClassRows(registry, &row, 1);
    COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(row._id);
    descriptor->InheritFromParent();
    registry->IndexClassName(descriptor);
    return descriptor;
}

// A registry of the test's own: bank 0 lends the process's classes the rows name (parents,
// parameter classes), bank 1 gets the rows, finalised. The rows' descriptors go with it.
class OWN_KERNEL_BANK_REGISTRY
{
public:
    OWN_KERNEL_BANK_REGISTRY(const COM_CLASS_ROW* rows, u32 count, std::initializer_list<i32> lentIds)
        : _rows(rows), _count(count)
    {
        KERNEL_CLASS_MODULE::Create();
        _kernel.AttachBank(_bank0, KERNEL_CLASS_COUNT);
        for (const i32 id : lentIds)
            _registry.RegisterClass(MODULE_ABC::Get()->GetClassDescriptor(id));
        _bank.AttachBank(_bank1, KERNEL_BANK_SLOTS);
        RegisterClassRows(&_registry, rows, count);
        _bank.FinaliseClasses();
    }
    ~OWN_KERNEL_BANK_REGISTRY()
    {
        for (u32 i = 0; i < _count; ++i)
            delete _registry.GetClassDescriptor(_rows[i]._id);
    }
    OWN_KERNEL_BANK_REGISTRY(const OWN_KERNEL_BANK_REGISTRY&) = delete;
    OWN_KERNEL_BANK_REGISTRY& operator=(const OWN_KERNEL_BANK_REGISTRY&) = delete;

    MODULE_ABC& Get() { return _registry; }

private:
    const COM_CLASS_ROW* _rows;
    u32 _count;
    MODULE_ABC _registry;
    COM_CLASS_DESCRIPTOR* _bank0[KERNEL_CLASS_COUNT] = {};
    COM_CLASS_MODULE _kernel{0, &_registry};
    COM_CLASS_DESCRIPTOR* _bank1[KERNEL_BANK_SLOTS] = {};
    COM_CLASS_MODULE _bank{KERNEL_BANK_BASE, &_registry};
};
} // namespace KMT::TESTING
