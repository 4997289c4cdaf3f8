// The test API's last instance.
#include "input_test_support.h"

namespace KMT
{
TEST_API* TEST_API::s_last = nullptr;
GAME_SCOPE* GAME_SCOPE::s_current = nullptr;
} // namespace KMT
