// The kernel's bank 0 of the class registry (ids 0 to 66): the base classes, the simple value
// classes, placeholders of reserved ids, and the GUID text of classes made at run time.
#pragma once

#include "object_model/class_registry.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class KERNEL_CLASS_MODULE : public COM_CLASS_MODULE
{
public:
    static constexpr i32 SLOT_COUNT = 67;

    // The process's bank 0 on the process's registry (creating the registry when needed);
    // registered once, later calls return the same module.
    static KERNEL_CLASS_MODULE* Create();
    static KERNEL_CLASS_MODULE* Get();

    // Fills bank 0 of the registry and finalises it (RegisterKernelClasses).
    explicit KERNEL_CLASS_MODULE(MODULE_ABC* registry = nullptr);

private:
    void RegisterKernelClasses();

    COM_CLASS_DESCRIPTOR* _slots[SLOT_COUNT];
};

// The registration function of bank 0's classes whose objects live above the object model (the
// graph classes): the class's descriptor, not yet registered, or null to keep the stand-in.
// Installed by start-up before the bank is built, since a class swapped in afterwards would leave
// its children under the old parent.
using KERNEL_CLASS_FACTORY = COM_CLASS_DESCRIPTOR* (*)(MODULE_ABC* registry, i32 classId);
void SetKernelClassFactory(KERNEL_CLASS_FACTORY factory);
KERNEL_CLASS_FACTORY GetKernelClassFactory();

// A placeholder descriptor of a reserved id, not yet registered: instantiable, no parent
// argument, 48 bytes, access level 2, class flag 4 (no script wrapper).
COM_CLASS_DESCRIPTOR* CreatePlaceholderClass(i32 id, const char* name);

struct CLASS_GUID
{
    u32 _data1 = 0;
    u16 _data2 = 0;
    u16 _data3 = 0;
    u8 _data4[8] = {};

    // A fresh identifier; all zero when the system gave no randomness.
    static CLASS_GUID Create();
    // "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
    STRING ToText() const;
};

// Values of four floats (VECTOR, QUATERNION, COLOR_FLOAT): the fourth components first, then
// the others; any NaN makes them unequal.
bool Float4Equal(const float a[4], const float b[4]);
} // namespace KMT
