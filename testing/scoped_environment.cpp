// Scoped environment values for tests.
#include "testing/scoped_environment.h"

#include <cstdlib>
#include <stdlib.h>

namespace KMT::TESTING
{
SCOPED_ENVIRONMENT::SCOPED_ENVIRONMENT(const char* name, const std::string& value) : _name(name)
{
    const char* old = std::getenv(name);
    _had = old != nullptr;
    if (_had)
        _old = old;
    ::setenv(name, value.c_str(), 1);
}

SCOPED_ENVIRONMENT::~SCOPED_ENVIRONMENT()
{
    if (_had)
        ::setenv(_name.c_str(), _old.c_str(), 1);
    else
        ::unsetenv(_name.c_str());
}
} // namespace KMT::TESTING
