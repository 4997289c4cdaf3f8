// Lua value graphs written to one byte string and rebuilt from it ("persist" and "unpersist"),
// over the library's public interface: functions travel as their dumped prototypes.
#pragma once

struct lua_State;
struct luaL_Reg;

namespace KMT
{
// persist(permanents, root) -> string: the root's record and everything it reaches; values the
// permanents table maps are written as its key.
int PersistLuaValue(lua_State* state);
// unpersist(permanents, data) -> value: rebuilds one record; keys go back through the
// permanents table. Malformed data raises a Lua error.
int UnpersistLuaValue(lua_State* state);

// {"persist", "unpersist"} with their functions and the closing empty entry, ready for
// luaL_register; nothing installs it by itself.
const luaL_Reg* GetLuaPersistenceFunctions();
} // namespace KMT
