// The template library "Rozo": its Lua source (rozo.lua), compiled into the program as a text that
// the VM service runs last when it prepares a state.
#pragma once

#include "core/types.h"

namespace KMT
{
constexpr const char* ROZO_CHUNK_NAME = "Rozo";

const char* GetRozoSource();
u32 GetRozoSourceLength();
} // namespace KMT
