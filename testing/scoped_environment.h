// An environment value set for a scope; the earlier value (or its absence) comes back at the end.
#pragma once

#include <string>

namespace KMT::TESTING
{
class SCOPED_ENVIRONMENT
{
public:
    SCOPED_ENVIRONMENT(const char* name, const std::string& value);
    ~SCOPED_ENVIRONMENT();
    SCOPED_ENVIRONMENT(const SCOPED_ENVIRONMENT&) = delete;
    SCOPED_ENVIRONMENT& operator=(const SCOPED_ENVIRONMENT&) = delete;

private:
    std::string _name;
    std::string _old;
    bool _had = false;
};
} // namespace KMT::TESTING
