// COM_SERVICE's start-up options.
#include "object_model/com_service_settings.h"

#include "object_model/com_service.h"
#include "kernel/settings.h"

namespace KMT
{
namespace
{
// The second data-container switch: on in every run.
constexpr u32 SWITCH_DATA_CONTAINERS_SECOND = 7;
} // namespace

void ReadComServiceSettings()
{
    COM_SERVICE* objects = COM_SERVICE::Get();
    if (objects == nullptr)
        return;
    objects->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINERS,
                       GetSettingFlag("EnableDataContainer", false) ? 1 : 0);
    objects->SetSwitch(SWITCH_DATA_CONTAINERS_SECOND, 1);
    objects->_retrieveLabelMode = GetSettingInt("BigfileRetrieveLabel", 2);
}

void ReadComServiceArchiveSettings()
{
    if (COM_SERVICE* objects = COM_SERVICE::Get())
        objects->SetSwitch(COM_SERVICE::SWITCH_ARCHIVE_CACHE,
                           GetSettingFlag("UseBigFileCache", true) ? 1 : 0);
}
} // namespace KMT
