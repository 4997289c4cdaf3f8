// Store callback records leave their client when they go.
#include "script/store_client.h"

namespace KMT
{
STORE_CALLBACK::~STORE_CALLBACK()
{
    if (IsRegistered() && _client != nullptr)
        _client->UnregisterCallback(this);
}
} // namespace KMT
