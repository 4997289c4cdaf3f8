// Bank 1000's row table: each class with its form, parent, size, declaration and level. The
// sound-object
// classes are stand-ins until the sound layer declares them: descriptors whose objects are their
// parent's kind.
#include "script/kernel_classes/kernel_class_bank.h"

#include "script/kernel.h"
#include "script/kernel_classes/clocks.h"
#include "script/kernel_classes/date_time_class.h"
#include "script/kernel_classes/dictionary.h"
#include "script/kernel_classes/localization_container.h"
#include "script/kernel_classes/math_class.h"
#include "script/kernel_classes/sound_data.h"
#include "script/kernel_classes/timer.h"
#include "object_model/catalog.h"
#include "object_model/communicator.h"
#include "object_model/communicator_container.h"
#include "object_model/kernel_class_bank.h"

namespace KMT
{
namespace
{
KERNEL_SCRIPT_CLASS_MODULE* s_kernelScriptModule = nullptr;

constexpr u32 PLACEHOLDER = COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER;

// No methods, properties or chunks of its own; keeps the id and name resolvable.
constexpr COM_CLASS_ROW KernelPlaceholder(i32 id, const char* name)
{
    return COM_CLASS_ROW{id,      name,       FORM_INSTANTIABLE, NO_PARENT, COMMUNICATOR::INSTANCE_SIZE,
                         nullptr, PLACEHOLDER};
}

constexpr COM_CLASS_ROW KernelRow(i32 id, const char* name, COM_CLASS_FORM form, i32 parent, i32 size,
                                  COM_DECLARATION_CALLBACK declare, i16 level)
{
    return COM_CLASS_ROW{id, name, form, parent, size, declare, 0, 0, 0, level};
}

template <typename T, i32 ID> void DeclareSoundStandIn(COM_CLASS_DESCRIPTOR* descriptor)
{
    DeclareObjectNatives<T, ID>(descriptor);
}

template <typename T, i32 ID>
constexpr COM_CLASS_ROW SoundStandIn(const char* name, COM_CLASS_FORM form, i32 parent, i16 level)
{
    return KernelRow(ID, name, form, parent, SIZE_OF_PARENT, DeclareSoundStandIn<T, ID>, level);
}

using CONTAINER = COMMUNICATOR_CONTAINER;

const COM_CLASS_ROW KERNEL_SCRIPT_CLASS_ROWS[] = {
    KernelPlaceholder(CLASS_KERNEL_CATALOG, "KERNEL_CATALOG"),
    KernelPlaceholder(CLASS_KERNEL_FLOW, "KERNEL_FLOW"),
    KernelPlaceholder(CLASS_KERNEL_SPEECH_ENGINE, "KERNEL_SPEECH_ENGINE"),
    KernelPlaceholder(CLASS_KERNEL_SPEECH_ELEMENT, "KERNEL_SPEECH_ELEMENT"),
    KernelPlaceholder(CLASS_KERNEL_SPEECH_DATA, "KERNEL_SPEECH_DATA"),
    KernelPlaceholder(CLASS_KERNEL_SOUND_FX, "KERNEL_SOUND_FX"),
    KernelPlaceholder(CLASS_SAVE_GAME_MANAGER, "SAVE_GAME_MANAGER"),
    KernelPlaceholder(CLASS_SAVE_GAME, "SAVE_GAME"),
    KernelPlaceholder(CLASS_TEXTURE_NEW, "TEXTURE_NEW"),
    KernelPlaceholder(CLASS_OBJECT_OBSERVER, "OBJECT_OBSERVER"),
    KernelPlaceholder(CLASS_DEVICE_OBSERVER, "DEVICE_OBSERVER"),
    KernelPlaceholder(CLASS_MULTI_SOUND, "MULTI_SOUND"),
    KernelPlaceholder(CLASS_INPUT, "INPUT"),
    KernelPlaceholder(CLASS_DEVICE_OBSERVER_CONFIG, "DEVICE_OBSERVER_CONFIG"),
    KernelRow(CLASS_KERNEL, "KERNEL", FORM_SINGLETON, NO_PARENT, sizeof(KERNEL), KERNEL::Declare, 4),
    KernelRow(CLASS_MATH, "MATH", FORM_SINGLETON, NO_PARENT, MATH::INSTANCE_SIZE, MATH::Declare, 4),
    KernelRow(CLASS_TIMER, "TIMER", FORM_INSTANTIABLE, NO_PARENT, KERNEL_TIMER_INSTANCE_SIZE,
              KERNEL_TIMER::Declare, 2),
    KernelPlaceholder(CLASS_SOUND_OFFSET, "SOUND_OFFSET"),
    {CLASS_SOUND_DATA, "SOUND_DATA", FORM_INSTANTIABLE, CLASS_STREAMABLE, SOUND_DATA_INSTANCE_SIZE,
     SOUND_DATA::Declare, SOUND_DATA::CLASS_FLAGS, 0, SOUND_DATA::INSTANCE_BUCKETS, 2},
    KernelRow(CLASS_LOCALIZATION_CONTAINER, "LOCALIZATION_CONTAINER", FORM_CONTAINER,
              CLASS_COMMUNICATOR_CONTAINER, LOCALIZATION_CONTAINER::INSTANCE_SIZE,
              LOCALIZATION_CONTAINER::Declare, LOCALIZATION_CONTAINER::ACCESS_LEVEL),
    KernelPlaceholder(CLASS_HARDWARE_CONFIG, "HARDWARE_CONFIG"),
    SoundStandIn<COMMUNICATOR, CLASS_SOUND_COMPONENT>("SOUND_COMPONENT", FORM_INSTANTIABLE,
                                                      CLASS_COMMUNICATOR, 4),
    SoundStandIn<CATALOG, CLASS_COM_SOUND_BANK>("COM_SOUND_BANK", FORM_CONTAINER, CLASS_CATALOG, 4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_EVENT>("COM_SOUND_EVENT", FORM_INSTANTIABLE,
                                                      CLASS_COMMUNICATOR, 4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_STREAM>("COM_SOUND_STREAM", FORM_INSTANTIABLE,
                                                       CLASS_COMMUNICATOR, 2),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_RTPC>("COM_SOUND_RTPC", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
                                                     4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_SWITCH>("COM_SOUND_SWITCH", FORM_INSTANTIABLE,
                                                       CLASS_COMMUNICATOR, 4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_STATE>("COM_SOUND_STATE", FORM_INSTANTIABLE,
                                                      CLASS_COMMUNICATOR, 4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_TRIGGER>("COM_SOUND_TRIGGER", FORM_INSTANTIABLE,
                                                        CLASS_COMMUNICATOR, 4),
    KernelRow(CLASS_DICTIONARY, "DICTIONARY", FORM_INSTANTIABLE, NO_PARENT, DICTIONARY_INSTANCE_SIZE,
              DICTIONARY::Declare, 4),
    SoundStandIn<CONTAINER, CLASS_COM_SOUND_AUX_BUS>("COM_SOUND_AUX_BUS", FORM_CONTAINER,
                                                     CLASS_COMMUNICATOR_CONTAINER, 4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_EVENT_DRIVEN>("COM_SOUND_EVENT_DRIVEN", FORM_INSTANTIABLE,
                                                             CLASS_COM_SOUND_EVENT, 0),
    SoundStandIn<CONTAINER, CLASS_COM_SOUND_BANK_DATA>("COM_SOUND_BANK_DATA", FORM_CONTAINER,
                                                       CLASS_COMMUNICATOR_CONTAINER, 4),
    SoundStandIn<COMMUNICATOR, CLASS_COM_SOUND_DATA>("COM_SOUND_DATA", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
                                                     4),
    KernelRow(CLASS_FX_CLOCK, "FX_CLOCK", FORM_INSTANTIABLE, NO_PARENT, FX_CLOCK_INSTANCE_SIZE,
              FX_CLOCK::Declare, 4),
    KernelRow(CLASS_FX_CLOCK_MANAGER, "FX_CLOCK_MANAGER", FORM_SINGLETON, NO_PARENT,
              FX_CLOCK_MANAGER_INSTANCE_SIZE, FX_CLOCK_MANAGER::Declare, 3),
    KernelRow(CLASS_COM_DATE_TIME, "COM_DATE_TIME", FORM_INSTANTIABLE, NO_PARENT,
              COM_DATE_TIME::INSTANCE_SIZE, COM_DATE_TIME::Declare, 2),
};
static_assert(sizeof(KERNEL_SCRIPT_CLASS_ROWS) / sizeof(KERNEL_SCRIPT_CLASS_ROWS[0]) ==
              KERNEL_SCRIPT_CLASS_MODULE::SLOT_COUNT);
} // namespace

const COM_CLASS_ROW* GetKernelScriptClassRows(u32& count)
{
    count = sizeof(KERNEL_SCRIPT_CLASS_ROWS) / sizeof(KERNEL_SCRIPT_CLASS_ROWS[0]);
    return KERNEL_SCRIPT_CLASS_ROWS;
}

KERNEL_SCRIPT_CLASS_MODULE* KERNEL_SCRIPT_CLASS_MODULE::Create()
{
    if (s_kernelScriptModule == nullptr)
    {
        KERNEL_CLASS_MODULE::Create();
        s_kernelScriptModule = new KERNEL_SCRIPT_CLASS_MODULE();
    }
    return s_kernelScriptModule;
}

KERNEL_SCRIPT_CLASS_MODULE* KERNEL_SCRIPT_CLASS_MODULE::Get()
{
    return s_kernelScriptModule;
}

KERNEL_SCRIPT_CLASS_MODULE::KERNEL_SCRIPT_CLASS_MODULE(MODULE_ABC* registry)
    : COM_CLASS_MODULE(BASE_ID, registry)
{
    AttachBank(_slots, SLOT_COUNT);
    RegisterClassRows(_registry, KERNEL_SCRIPT_CLASS_ROWS);
    FinaliseClasses();
}
} // namespace KMT
