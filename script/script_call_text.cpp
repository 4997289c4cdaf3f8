// Running one text given from outside the scripts (the command line's "--call").
#include "script/script_call.h"

#include "script/vm_service.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
i32 RunScriptCallText(const STRING& text)
{
    SCRIPT_CALL call;
    lua_State* state = call.GetState();
    if (state == nullptr)
    {
        PrintScriptError("no script state");
        return SCRIPT_CALL::STATUS_FILE_NOT_OPENED;
    }
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    const int height = lua_gettop(state);
    STRING error;
    const i32 status = call.RunBuffer(text.GetData(), text.GetLength(), &error);
    if (status != 0)
        PrintScriptError(error.GetData());
    lua_settop(state, height);
    return status;
}
} // namespace KMT
