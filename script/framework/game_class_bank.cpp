// The game bank's least form and the game controller's class.
#include "script/framework/game_class_bank.h"

#include "object_model/class_declaration.h"
#include "object_model/kernel_class_bank.h"

namespace KMT
{
namespace
{
GAME_CLASS_MODULE* s_module = nullptr;

void DeclareGameController(COM_CLASS_DESCRIPTOR* descriptor)
{
    DeclareObjectNatives<GAME_CONTROLLER>(descriptor);
}
} // namespace

GAME_CLASS_MODULE* GAME_CLASS_MODULE::Create()
{
    if (s_module == nullptr)
    {
        KERNEL_CLASS_MODULE::Create();
        s_module = new GAME_CLASS_MODULE();
    }
    return s_module;
}

GAME_CLASS_MODULE* GAME_CLASS_MODULE::Get()
{
    return s_module;
}

GAME_CLASS_MODULE::GAME_CLASS_MODULE() : COM_CLASS_MODULE(BASE_ID)
{
    AttachBank(_slots, SLOT_COUNT);
    const COM_CLASS_ROW row{CLASS_GAME_CONTROLLER,
                            "GAME_CONTROLLER",
                            FORM_CONTROLLER,
                            CLASS_SCRIPT_EVENT_CONTROLLER,
                            sizeof(GAME_CONTROLLER),
                            DeclareGameController,
                            COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT};
    RegisterClassRows(_registry, &row, 1);
}

void GAME_CLASS_MODULE::Finalise()
{
    if (_finalised)
        return;
    _finalised = true;
    FinaliseClasses();
}
} // namespace KMT
