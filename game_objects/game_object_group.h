// GAME_OBJECT_GROUP (class 19000): a communicator holding the packed description of a set of game
// objects, read from its stored chunk "NOCHK", and the set of the objects made from it.
#pragma once

#include "game_objects/game_object_set.h"
#include "game_objects/game_object_template.h"

#include "object_model/communicator.h"

#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class CHUNK_STREAM;

// A template identifier "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (dashes at 8, 13, 18 and 23) read
// as five hexadecimal numbers; false when the dashes are not in place or a number is missing.
bool ParseTemplateIdentifier(const char* text, u64 (&parts)[5]);
// The script methods of the two classes.
void DeclareGameObjectGroupMethods(COM_CLASS_DESCRIPTOR* descriptor);
void DeclareGameObjectGroupCollectionMethods(COM_CLASS_DESCRIPTOR* descriptor);

class GAME_OBJECT_GROUP : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_GAME_OBJECT_GROUP;
    // "NOCHK" version 0 form selectors of the stored tree.
    static constexpr u8 TREE_FORM_LETTERS = 0;
    static constexpr u8 TREE_FORM_NUMBERS = 1;

    // The template's owner is the group itself until a collection takes it.
    GAME_OBJECT_GROUP(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~GAME_OBJECT_GROUP() override;

    GAME_OBJECT_GROUP_TEMPLATE& GetTemplate() { return _template; }
    const GAME_OBJECT_GROUP_TEMPLATE& GetTemplate() const { return _template; }
    GAME_OBJECT_SET& GetSet() { return _set; }

    // Replaces the description by the stored template the identifier names (empty when there is
    // none); false when the identifier is malformed (read all the same) or the template is missing,
    // cut or corrupt.
    bool InitializeFromUid(const STRING& identifier);

    // The objects of the template made once (mode 0, saved, no owner, no context) until Destroy.
    void Create();
    void Destroy();
    void Activate();
    void Deactivate();

    // "NOCHK" 0: selector byte, then a stored tree in the selected form (another selector: an
    // empty description). "NOCHK" 1: one byte, then the packed description {byte; u32 size;
    // bytes}. False when the chunk is cut or corrupt (the description is then empty).
    static bool ReadDescription0(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadDescription1(CHUNK_STREAM& stream, COMMUNICATOR* object);

    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

private:
    GAME_OBJECT_GROUP_TEMPLATE _template;
    GAME_OBJECT_SET _set;
};
} // namespace KMT
