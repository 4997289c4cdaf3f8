// Bank 1000 of the class registry: the kernel's script classes (KERNEL, MATH, TIMER, DICTIONARY,
// LOCALIZATION_CONTAINER, the sound-object classes, the effect clocks, COM_DATE_TIME) and sixteen
// placeholders of ids nothing implements any more.
#pragma once

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"

#include "core/types.h"

namespace KMT
{
// Ids of bank 1000 (LOCALIZATION_CONTAINER's is in the object model's list, which its rules name).
enum KERNEL_SCRIPT_CLASS_ID : i32
{
    CLASS_KERNEL = 1000,
    CLASS_TIMER = 1001,
    CLASS_TEXTURE_NEW = 1002,
    CLASS_KERNEL_CATALOG = 1003,
    CLASS_MATH = 1004,
    CLASS_INPUT = 1005,
    CLASS_DEVICE_OBSERVER = 1006,
    CLASS_OBJECT_OBSERVER = 1007,
    CLASS_SAVE_GAME_MANAGER = 1008,
    CLASS_SOUND_OFFSET = 1009,
    CLASS_SOUND_DATA = 1010,
    CLASS_KERNEL_FLOW = 1011,
    CLASS_MULTI_SOUND = 1012,
    CLASS_KERNEL_SPEECH_ENGINE = 1013,
    CLASS_KERNEL_SPEECH_ELEMENT = 1014,
    CLASS_KERNEL_SPEECH_DATA = 1015,
    CLASS_KERNEL_SOUND_FX = 1017,
    CLASS_SAVE_GAME = 1018,
    CLASS_HARDWARE_CONFIG = 1019,
    CLASS_DEVICE_OBSERVER_CONFIG = 1020,
    CLASS_SOUND_COMPONENT = 1021,
    CLASS_COM_SOUND_BANK = 1022,
    CLASS_COM_SOUND_EVENT = 1023,
    CLASS_COM_SOUND_STREAM = 1024,
    CLASS_COM_SOUND_RTPC = 1025,
    CLASS_COM_SOUND_SWITCH = 1026,
    CLASS_COM_SOUND_STATE = 1027,
    CLASS_COM_SOUND_TRIGGER = 1028,
    CLASS_DICTIONARY = 1029,
    CLASS_COM_SOUND_AUX_BUS = 1030,
    CLASS_COM_SOUND_EVENT_DRIVEN = 1031,
    CLASS_COM_SOUND_BANK_DATA = 1032,
    CLASS_COM_SOUND_DATA = 1033,
    CLASS_FX_CLOCK = 1034,
    CLASS_FX_CLOCK_MANAGER = 1035,
    CLASS_COM_DATE_TIME = 1036,
};

class KERNEL_SCRIPT_CLASS_MODULE : public COM_CLASS_MODULE
{
public:
    static constexpr i32 BASE_ID = 1000;
    static constexpr i32 SLOT_COUNT = 37;

    // The process's bank 1000 (RegisterKernelScriptClasses): created once, after bank 0 and the
    // run-time class module; later calls return the same module.
    static KERNEL_SCRIPT_CLASS_MODULE* Create();
    static KERNEL_SCRIPT_CLASS_MODULE* Get();

    // Fills the bank on the registry in the table's order and finalises it.
    explicit KERNEL_SCRIPT_CLASS_MODULE(MODULE_ABC* registry = nullptr);

private:
    COM_CLASS_DESCRIPTOR* _slots[SLOT_COUNT];
};

// The bank's rows in registration order (the order descriptors are constructed in).
const COM_CLASS_ROW* GetKernelScriptClassRows(u32& count);

inline KERNEL_SCRIPT_CLASS_MODULE* RegisterKernelScriptClasses()
{
    return KERNEL_SCRIPT_CLASS_MODULE::Create();
}
} // namespace KMT
