// The input manager's link to the platform's input layer.
#include "input/input_platform.h"

#include "input/input_api_dx.h"
#include "input/input_api_orbis.h"
#include "input/input_api_xinput.h"
#include "input/input_hooks.h"
#include "input/input_ids.h"
#include "input/input_singleton.h"

#include "platform/input/input.h"

namespace KMT
{
namespace
{
int ObjectIdOfName(const char* name)
{
    return GetInputObjectId(name);
}

bool KeyCodeOfId(int id, std::uint32_t& code)
{
    u32 value = 0;
    if (!GetKeyCode(id, value))
        return false;
    code = value;
    return true;
}

bool DesktopSize(i32* width, i32* height)
{
    int w = 0;
    int h = 0;
    InputGetDesktopSize(w, h);
    *width = w;
    *height = h;
    return true;
}
} // namespace

void ConnectInputPlatform(void (*log)(const char* line))
{
    INPUT_SYSTEM_HOOKS system;
    system._objectId = ObjectIdOfName;
    system._keyCode = KeyCodeOfId;
    system._log = log;
    InputSetSystemHooks(system);
    INPUT_PLATFORM_HOOKS platform;
    platform._isAzertyLayout = InputIsAzertyLayout;
    platform._setRelativeMouseMode = InputSetRelativeMouseMode;
    platform._getDesktopSize = DesktopSize;
    SetInputPlatformHooks(platform);
}

void InstallInputApis()
{
    // The libpad API joins between the DualShock and DirectInput ones when it exists.
    static const INPUT_API_CREATOR creators[] = {&INPUT_API_ORBIS::Make, &INPUT_API_DX::Make,
                                                 &INPUT_API_XINPUT::Make};
    INPUT_SINGLETON::SetApiCreators(creators, sizeof(creators) / sizeof(creators[0]));
}
} // namespace KMT
