// COM_INSTANCE_LIST_ITERATOR (class 58): a controller that posts one OnItem event per element of
// its list (or OnNoItemFound for an empty one) when started, and finishes on its next update.
#pragma once

#include "script/script_event_controller.h"

#include "object_model/com_handle.h"

namespace KMT
{
class COM_INSTANCE_LIST_ITERATOR : public SCRIPT_EVENT_CONTROLLER
{
public:
    static constexpr i32 CLASS_ID = CLASS_COM_INSTANCE_LIST_ITERATOR;

    COM_INSTANCE_LIST_ITERATOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COM_INSTANCE_LIST_ITERATOR() override;

    void Update(float) override { Finish(); }
    void StartHook(void* parameters) override;

    const COM_HANDLE& GetList() const { return _list; }
    void SetList(const COM_HANDLE& list) { _list = list; }

private:
    // Declared to scripts as the property "List", at the offset the class declaration gives.
    COM_HANDLE _list;
};

// The Lua functions of the list's and the iterator's script methods and the iterator's objects.
// Run before the states build their class tables; repeatable.
void BindComInstanceListClasses();
} // namespace KMT
