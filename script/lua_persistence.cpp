// The registration table of "persist" and "unpersist".
#include "script/lua_persistence.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
const luaL_Reg PERSISTENCE_FUNCTIONS[] = {
    {"persist", PersistLuaValue}, {"unpersist", UnpersistLuaValue}, {nullptr, nullptr}};
} // namespace

const luaL_Reg* GetLuaPersistenceFunctions()
{
    return PERSISTENCE_FUNCTIONS;
}
} // namespace KMT
