// GAME_SERVICE: base type id and the dispatch of script methods through the service's type.
#include "game_objects/game_service.h"

#include "game_objects/types/game_type_descriptors.h"

#include "kernel/io/data_node.h"

namespace KMT
{
u32 GAME_SERVICE::GetBaseTypeId() const
{
    static const u32 s_baseTypeId = ElfHash("GAME_SERVICE");
    return s_baseTypeId;
}

GAME_CLASS_DESCRIPTOR* GAME_SERVICE::GetOwnerDescriptor() const
{
    return GetDescriptor();
}

i32 GAME_SERVICE::Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY&)
{
    const GS_DESCRIPTOR* type = GetDescriptor();
    const GAME_SCRIPT_METHOD* method =
        type != nullptr ? type->FindScriptMethod(static_cast<u32>(functionId)) : nullptr;
    const GAME_SCRIPT_METHOD_FUNCTION body = method != nullptr ? method->GetImplementation() : nullptr;
    if (body == nullptr)
        return DISPATCH_UNKNOWN;
    return body(this, arguments) ? DISPATCH_HANDLED : DISPATCH_FAILED;
}
} // namespace KMT
