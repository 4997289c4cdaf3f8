// COM_INSTANCE_LIST_ITERATOR and the script methods of COM_INSTANCE_LIST and of the iterator.
#include "script/com_instance_list_iterator.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance_list.h"

#include <lua5.1/lua.hpp>

#include <cstddef>

namespace KMT
{
static_assert(sizeof(SCRIPT_EVENT_CONTROLLER) == SCRIPT_EVENT_CONTROLLER_SIZE,
              "the iterator's list handle must lie where the class declares it");
static_assert(sizeof(COM_INSTANCE_LIST_ITERATOR) <= COM_INSTANCE_LIST_ITERATOR_SIZE);

namespace
{
// What the script method Start hands to StartHook.
struct START_PARAMETERS
{
    u32 _unused = 0;
};
START_PARAMETERS g_defaultStartParameters;

// Method indexes of the two classes, found by name once the classes are finalised.
struct METHOD_INDEXES
{
    i32 _clear = -1;
    i32 _add = -1;
    i32 _remove = -1;
    i32 _count = -1;
    i32 _print = -1;
    i32 _start = -1;
    i32 _stop = -1;
};
METHOD_INDEXES g_indexes;

COM_INSTANCE_LIST* ListSelf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<COM_INSTANCE_LIST>(frame.GetObject()) : nullptr;
}

COM_INSTANCE_LIST_ITERATOR* IteratorSelf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<COM_INSTANCE_LIST_ITERATOR>(frame.GetObject()) : nullptr;
}

int ClearMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST, g_indexes._clear);
    if (COM_INSTANCE_LIST* self = ListSelf(frame); self != nullptr)
        self->Clear();
    return 0;
}

int AddMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST, g_indexes._add);
    COM_INSTANCE_LIST* self = ListSelf(frame);
    COM_HANDLE handle;
    if (self != nullptr && frame.ReadHandle(0, handle))
        self->Add(handle);
    return 0;
}

int RemoveMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST, g_indexes._remove);
    COM_INSTANCE_LIST* self = ListSelf(frame);
    COM_HANDLE handle;
    if (self != nullptr && frame.ReadHandle(0, handle) && !handle.IsEmpty())
        self->Remove(handle);
    return 0;
}

int GetNbrElementsMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST, g_indexes._count);
    COM_INSTANCE_LIST* self = ListSelf(frame);
    if (self == nullptr)
        return frame.PushDefault();
    return frame.PushInt(static_cast<i32>(self->GetCount()));
}

int PrintMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST, g_indexes._print);
    if (COM_INSTANCE_LIST* self = ListSelf(frame); self != nullptr)
        self->Walk();
    return 0;
}

int StartMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST_ITERATOR, g_indexes._start);
    if (COM_INSTANCE_LIST_ITERATOR* self = IteratorSelf(frame); self != nullptr)
        self->Start(&g_defaultStartParameters, true);
    return 0;
}

int StopMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_INSTANCE_LIST_ITERATOR, g_indexes._stop);
    if (COM_INSTANCE_LIST_ITERATOR* self = IteratorSelf(frame); self != nullptr)
        self->Finish();
    return 0;
}

i32 IndexOf(MODULE_ABC* registry, i32 classId, const char* name)
{
    const COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(classId);
    return descriptor != nullptr ? descriptor->FindMethod(name) : -1;
}
} // namespace

COM_INSTANCE_LIST_ITERATOR::COM_INSTANCE_LIST_ITERATOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : SCRIPT_EVENT_CONTROLLER(instance, cls)
{
}

COM_INSTANCE_LIST_ITERATOR::~COM_INSTANCE_LIST_ITERATOR()
{
    _list.Release();
}

void COM_INSTANCE_LIST_ITERATOR::StartHook(void*)
{
    if (_list.IsEmpty())
        return;
    COM_INSTANCE_LIST* list = ComCast<COM_INSTANCE_LIST>(_list.GetObject());
    const COM_CLASS_DESCRIPTOR* descriptor = GetClass();
    if (list == nullptr || descriptor == nullptr)
        return;
    if (list->GetCount() == 0)
    {
        PostEvent(descriptor->FindMethod("OnNoItemFound"), 0);
        return;
    }
    const i32 onItem = descriptor->FindMethod("OnItem");
    for (COM_INSTANCE_LIST::NODE* node = list->MoveCursorTo(0); node != nullptr; node = list->StepCursor())
    {
        if (COM_ARGUMENT_PACK* arguments = PostEvent(onItem, 0); arguments != nullptr)
            arguments->PushComInstance(node->_handle);
    }
}

void BindComInstanceListClasses()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry == nullptr)
        return;
    if (COM_CLASS_DESCRIPTOR* iterator = registry->GetClassDescriptor(CLASS_COM_INSTANCE_LIST_ITERATOR);
        iterator != nullptr)
        DeclareObjectNatives<COM_INSTANCE_LIST_ITERATOR>(iterator);
    g_indexes._clear = IndexOf(registry, CLASS_COM_INSTANCE_LIST, "Clear");
    g_indexes._add = IndexOf(registry, CLASS_COM_INSTANCE_LIST, "Add");
    g_indexes._remove = IndexOf(registry, CLASS_COM_INSTANCE_LIST, "Remove");
    g_indexes._count = IndexOf(registry, CLASS_COM_INSTANCE_LIST, "GetNbrElements");
    g_indexes._print = IndexOf(registry, CLASS_COM_INSTANCE_LIST, "Print");
    g_indexes._start = IndexOf(registry, CLASS_COM_INSTANCE_LIST_ITERATOR, "Start");
    g_indexes._stop = IndexOf(registry, CLASS_COM_INSTANCE_LIST_ITERATOR, "Stop");
    const COM_SCRIPT_FUNCTION_ROW listRows[] = {
        {g_indexes._clear, ClearMethod},   {g_indexes._add, AddMethod},
        {g_indexes._remove, RemoveMethod}, {g_indexes._count, GetNbrElementsMethod},
        {g_indexes._print, PrintMethod},
    };
    BindScriptFunctions(registry, CLASS_COM_INSTANCE_LIST, listRows);
    const COM_SCRIPT_FUNCTION_ROW iteratorRows[] = {
        {g_indexes._start, StartMethod},
        {g_indexes._stop, StopMethod},
    };
    BindScriptFunctions(registry, CLASS_COM_INSTANCE_LIST_ITERATOR, iteratorRows);
}
} // namespace KMT
