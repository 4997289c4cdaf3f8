// The generic parameter block of a stored element: the chunk block of a store, read into a
// temporary store whose variables are views of the element's parameters.
#include "GameEngine/Sources/Variables/vce_element.h"

#include "GameEngine/Sources/Variables/variable_store.h"

#include "core/array.h"
#include "core/chunk_stream.h"

namespace KMT
{
bool VCE_ELEMENT::ReadParameters(CHUNK_STREAM& stream)
{
    const ARRAY<VCE_PARAMETER>& parameters = GetDescriptor()->GetParameters();
    // Views live apart so that linking never sees them move; local declarations in the block
    // are created in the temporary store and go with it.
    ARRAY<VCE_PARAMETER_VIEW*> views;
    views.Reserve(parameters.GetCount());
    VARIABLE_STORE scratch;
    for (u32 i = 0; i < parameters.GetCount(); ++i)
    {
        auto* view = new VCE_PARAMETER_VIEW(parameters[i], *this);
        views.PushBack(view);
        scratch.LinkVariable(&view->GetEntry());
    }
    const u32 start = stream.GetPosition();
    bool read = scratch.LoadFromChunkStream(stream);
    // A block of another version ends after its version word and carries nothing; a block cut
    // short after that word has nothing left at all.
    if (!read && stream.GetPosition() == start + 4 && stream.GetRemaining() != 0)
        read = true;
    for (VCE_PARAMETER_VIEW* view : views)
    {
        scratch.UnlinkVariable(&view->GetEntry());
        delete view;
    }
    return read;
}
} // namespace KMT
