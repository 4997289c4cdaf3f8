// The packed description of a group's game objects and its owner ids.
#include "game_objects/game_object_template.h"

#include "kernel/io/data_node.h"

namespace KMT
{
GAME_OBJECT_GROUP_TEMPLATE::~GAME_OBJECT_GROUP_TEMPLATE()
{
    _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
    _listeners.RemoveAllListeners();
}

bool GAME_OBJECT_GROUP_TEMPLATE::SetDescription(const DATA_NODE& root)
{
    return _description.Build(root);
}

bool GAME_OBJECT_GROUP_TEMPLATE::LoadDescriptionFile(const char* path)
{
    DATA_NODE root;
    const bool loaded = path != nullptr && LoadDataTreeFile(root, path);
    if (!loaded)
        root.Clear();
    return SetDescription(root) && loaded;
}

bool GAME_OBJECT_GROUP_TEMPLATE::SetDescriptionText(const char* text, u32 length)
{
    DATA_NODE root;
    const bool parsed = text != nullptr && root.ParseJson(text, length);
    return SetDescription(root) && parsed;
}

bool GAME_OBJECT_GROUP_TEMPLATE::SetDescriptionText(const char* text)
{
    u32 length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    return SetDescriptionText(text, length);
}

bool GAME_OBJECT_GROUP_TEMPLATE::ReadDescription(VALUE_SERIALIZER& reader)
{
    return _description.Read(reader);
}
} // namespace KMT
