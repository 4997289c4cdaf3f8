// The rows of the timer, clock, sound-data and dictionary classes as the kernel bank lists them
// (form, parent, level), and their registration on the process's registry for tests that reach
// them from Lua. A header: only the script tests include it.
#pragma once

#include "script/kernel_classes/clocks.h"
#include "script/kernel_classes/kernel_class_bank.h"
#include "script/kernel_classes/dictionary.h"
#include "script/kernel_classes/sound_data.h"
#include "script/kernel_classes/timer.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "testing/object_model_scope.h"

namespace KMT::TESTING
{
constexpr i32 KERNEL_BANK_BASE = 1000;
constexpr i32 KERNEL_BANK_SLOTS = 37;

inline const COM_CLASS_ROW CLOCK_AND_DATA_ROWS[] = {
    {KERNEL_TIMER::CLASS_ID, "TIMER", FORM_INSTANTIABLE, CLASS_COMMUNICATOR, KERNEL_TIMER_INSTANCE_SIZE,
     KERNEL_TIMER::Declare, 0, 0, 0, 2},
    {SOUND_DATA::CLASS_ID, "SOUND_DATA", FORM_INSTANTIABLE, CLASS_STREAMABLE, SOUND_DATA_INSTANCE_SIZE,
     SOUND_DATA::Declare, SOUND_DATA::CLASS_FLAGS, 0, SOUND_DATA::INSTANCE_BUCKETS, 2},
    {DICTIONARY::CLASS_ID, "DICTIONARY", FORM_INSTANTIABLE, CLASS_COMMUNICATOR, DICTIONARY_INSTANCE_SIZE,
     DICTIONARY::Declare, 0, 0, 0, 4},
    {FX_CLOCK::CLASS_ID, "FX_CLOCK", FORM_INSTANTIABLE, CLASS_COMMUNICATOR, FX_CLOCK_INSTANCE_SIZE,
     FX_CLOCK::Declare, 0, 0, 0, 4},
    {FX_CLOCK_MANAGER::CLASS_ID, "FX_CLOCK_MANAGER", FORM_SINGLETON, NO_PARENT,
     FX_CLOCK_MANAGER_INSTANCE_SIZE, FX_CLOCK_MANAGER::Declare, 0, 0, 0, 3},
};

// Ids 1000-1036 on the process's registry when no kernel bank is attached there yet; kept for
// the process, as banks are.
struct TEST_KERNEL_BANK : COM_CLASS_MODULE
{
    TEST_KERNEL_BANK() : COM_CLASS_MODULE(KERNEL_BANK_BASE) { AttachBank(_slots, KERNEL_BANK_SLOTS); }
    COM_CLASS_DESCRIPTOR* _slots[KERNEL_BANK_SLOTS];
};

// The class of each row on the process's registry: the one registered already (the kernel
// bank's), else the row registered and finalised here. Call before the VM is created, so its
// states build the classes' tables.
inline void EnsureClockAndDataClasses()
{
    EnsureObjectModel();
    MODULE_ABC* registry = MODULE_ABC::Get();
    // The kernel bank itself, whose rows carry these classes' declarations.
    if (registry->GetBank(KERNEL_BANK_BASE / MODULE_ABC::BANK_SIZE)._slotCount == 0)
        RegisterKernelScriptClasses();
    for (const COM_CLASS_ROW& row : CLOCK_AND_DATA_ROWS)
    {
        if (registry->GetClassDescriptor(row._id) != nullptr)
            continue;
        RegisterClassRows(registry, &row, 1);
        COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(row._id);
        descriptor->InheritFromParent();
        registry->IndexClassName(descriptor);
    }
}
} // namespace KMT::TESTING
