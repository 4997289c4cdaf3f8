// GAME_SERVICE: the base of every game service, a single script-visible object that the world
// creates from its type's factory when it starts and deletes when it stops.
#pragma once

#include "script/script_interface.h"

#include "kernel/io/property_tree.h"

#include "core/types.h"

namespace KMT
{
class GAME_CLASS_DESCRIPTOR;
class GS_DESCRIPTOR;

class GAME_SERVICE : public SCRIPT_INTERFACE
{
public:
    // What the script query answers unless a service says otherwise.
    static constexpr i32 SCRIPT_QUERY_ANSWER = 2;

    GAME_SERVICE() = default;
    // The script-interface part unbinds.
    ~GAME_SERVICE() override = default;

    // ELF hash of "GAME_SERVICE".
    virtual u32 GetBaseTypeId() const;
    // The descriptor seen from the script side: the same as GetDescriptor.
    virtual GAME_CLASS_DESCRIPTOR* GetOwnerDescriptor() const;
    virtual i32 QueryScript() const { return SCRIPT_QUERY_ANSWER; }
    // Runs the body of the type's script method with that id: handled, failed when the body
    // answers false, unknown when the type has no such method or the method no body yet.
    i32 Dispatch(i32 functionId, VALUE_ARRAY& arguments, VALUE_ARRAY& results) override;
    // The service's type: its type's GetType.
    virtual GS_DESCRIPTOR* GetDescriptor() const = 0;
    // Called once by the world right after it made the service.
    virtual void Start() {}
    // Called by the world before it deletes the service; releases what Start made.
    virtual void Stop() {}
    // The service's own state in a saved game's "Instance" node.
    virtual bool WriteInstance(PROPERTY_NODE) { return true; }
    virtual bool ReadInstance(PROPERTY_NODE) { return true; }
};
} // namespace KMT
