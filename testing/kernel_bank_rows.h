// Bank 1000 of the process's class registry for tests that register classes of it one row at a
// time: the classes resolve by id and name, and a script VM created afterwards builds their
// tables. A header: the test programs that use it link the object model.
#pragma once

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/kernel_class_bank.h"

#include <cstring>

namespace KMT::TESTING
{
constexpr i32 KERNEL_SCRIPT_BANK_BASE = 1000;
constexpr i32 KERNEL_SCRIPT_BANK_SLOTS = 37;

// Creates, registers and finalises the row's class unless a class of that name already holds its
// slot (then that one is answered: a process registers each class once, as start-up does).
inline COM_CLASS_DESCRIPTOR* RegisterKernelBankRow(const COM_CLASS_ROW& row)
{
    KERNEL_CLASS_MODULE::Create();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry->GetBank(KERNEL_SCRIPT_BANK_BASE / MODULE_ABC::BANK_SIZE)._slotCount == 0)
    {
        static COM_CLASS_DESCRIPTOR* s_slots[KERNEL_SCRIPT_BANK_SLOTS];
        static COM_CLASS_MODULE s_module(KERNEL_SCRIPT_BANK_BASE, registry);
        s_module.AttachBank(s_slots, KERNEL_SCRIPT_BANK_SLOTS);
    }
    if (COM_CLASS_DESCRIPTOR* existing = registry->GetClassDescriptor(row._id);
        existing != nullptr && std::strcmp(existing->GetName(), row._name) == 0)
        return existing;
    COM_CLASS_DESCRIPTOR* descriptor = CreateClass(registry, row);
    registry->RegisterClass(descriptor);
    descriptor->InheritFromParent();
    registry->IndexClassName(descriptor);
    return descriptor;
}
} // namespace KMT::TESTING
