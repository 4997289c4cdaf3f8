// The rows of the timer, clock, sound-data and dictionary classes as the kernel bank lists them
// (form, parent, level), and their registration on the process's registry for tests that reach
// them from Lua. A header: only the script tests include it.
#pragma once

#include "script/kernel_classes/clocks.h"
#include "script/kernel_classes/dictionary.h"
#include "script/kernel_classes/sound_data.h"
#include "script/kernel_classes/timer.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "testing/kernel_bank_rows.h"
#include "testing/object_model_scope.h"

namespace KMT::TESTING
{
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

// The class of each row on the process's registry: the one registered already (the kernel
// bank's), else the row registered and finalised here. Call before the VM is created, so its
// states build the classes' tables.
inline void EnsureClockAndDataClasses()
{
    EnsureObjectModel();
    for (const COM_CLASS_ROW& row : CLOCK_AND_DATA_ROWS)
        RegisterKernelBankRow(row);
}
} // namespace KMT::TESTING
