// Reading the list of displayed script variables: lines, blanks, line ends, a missing file.
#include "gameplay/display_script_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace KMT;

std::vector<std::string> Read(const std::string& contents, bool* ok)
{
    char path[] = "/tmp/kmt_variables_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << contents;
    ARRAY<STRING> variables;
    *ok = ReadDisplayScriptVariables(variables, path);
    std::remove(path);
    std::vector<std::string> out;
    for (const STRING& variable : variables)
        out.push_back(variable.GetData());
    return out;
}

TEST(DisplayScriptVariablesTest, OneNameALine)
{
    struct CASE
    {
        std::string _contents;
        std::vector<std::string> _expected;
    };
    const std::string longName(2000, 'v');
    const CASE cases[] = {
        {"", {}},
        {"Health\nScore\n", {"Health", "Score"}},
        {"Health\r\nScore", {"Health", "Score"}},
        {"  Health \t\n\n\n   \nScore", {"Health", "Score"}},
        {longName + "\nx", {longName, "x"}},
    };
    for (const CASE& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(Read(c._contents, &ok), c._expected);
        EXPECT_TRUE(ok);
    }
}

TEST(DisplayScriptVariablesTest, MissingFileEmptiesTheList)
{
    ARRAY<STRING> variables;
    variables.PushBack(STRING("old"));
    EXPECT_FALSE(ReadDisplayScriptVariables(variables, "/nonexistent/DisplayScriptVariables.txt"));
    EXPECT_EQ(variables.GetCount(), 0u);
}
} // namespace
