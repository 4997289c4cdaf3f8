// End to end: the built kmt_runtime runs a "--call" text that uses the kernel's script classes
// (settings, a second archive mounted and read, the archive list, languages, a dictionary and its
// dump, maths, a date, a stored container's text, a stored sound data, a run-time class, the template
// library), writes one line per check into a file and calls KMT.KERNEL.Quit(); the program ends by itself
// with code 0. A check is one row of the table: a name, a Lua expression, the text it must give.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/kernel_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using KMT::TESTING::PROGRAM;
using KMT::TESTING::PROGRAM_START;
using KMT::TESTING::TEMP_FOLDER;

struct KERNEL_CHECK
{
    const char* _name;
    // Run in order in one chunk; may use the locals the set-up lines made.
    const char* _expression;
    const char* _expected;
};

// Set-up lines run before the checks (the second archive is mounted here).
constexpr const char* CALL_SETUP = "local k = KMT.KERNEL "
                                   "k.AddIdx('Extra.idx') ";

const KERNEL_CHECK KERNEL_CHECKS[] = {
    {"setting.text", "k.GetIniKeyAsString('Test', 'Name', 'none')", "Wren"},
    {"setting.number.text", "k.GetIniKeyAsString('Test', 'Count', 'none')", "12"},
    {"setting.int", "k.GetIniKeyAsInt('Test', 'Count', 0)", "12"},
    {"setting.missing", "k.GetIniKeyAsInt('Test', 'Missing', 5)", "5"},
    {"setting.exists", "k.IsIniKeyExists('None', 'None')", "true"},
    {"second.archive.type", "Retrieve(65, 500):GetType()", "65"},
    {"second.archive.id", "Retrieve(65, 500):GetID()", "500"},
    {"second.archive.loaded", "(function() local r = Retrieve(65, 500) r:Load() return r:IsLoaded() end)()",
     "true"},
    {"main.archive.still.read", "Retrieve(65, 101):GetID()", "101"},
    {"bigfiles.main", "string.find(k.ListUsedBigfiles(), 'BigFile_PC', 1, true) ~= nil", "true"},
    {"bigfiles.second", "string.find(k.ListUsedBigfiles(), 'Extra', 1, true) ~= nil", "true"},
    {"languages.count", "k.GetNbrLanguages()", "3"},
    {"languages", "k.GetLanguage(0) .. ',' .. k.GetLanguage(1) .. ',' .. k.GetLanguage(2)", "FRE,ENG,DUT"},
    {"languages.past.end", "k.GetLanguage(3)", ""},
    {"supported.languages", "k.GetNbrSupportedLanguages()", "25"},
    {"title", "k.GetTitleID()", "WRENTEST"},
    {"prefix", "k.StringStartWith('KMT.KERNEL', 'KMT')", "true"},
    {"dictionary",
     "(function() local d = NewOS('dict', 1029, 0) d:SetIntForKey('count', -12) "
     "d:FlushToFile('dictionary_dump.txt') return d:GetIntForKey('count', 0) end)()",
     "-12"},
    {"rozo", "type(KMR.Rozo)", "table"},
    {"container.text",
     "(function() local c = Retrieve(1016, 1) c:Load() return c:GetStringAnsi('ENG', 'TITLE') end)()",
     "The Fixture"},
    {"sound.data",
     "(function() local s = Retrieve(1010, 7) s:Load() "
     "return s:GetType() .. ',' .. s:GetID() .. ',' .. tostring(s:IsLoaded()) end)()",
     "1010,7,true"},
    {"runtime.class",
     "(function() local id = CreateDynCommunicator('E2E_SCORED', 1) AddDynAttribute(id, 'int', 'Score', 0) "
     "RegisterDynCommunicator(id) KMT.E2E_SCORED.New('scored', 0) KMR.scored:SetScore(42) "
     "return tostring(id >= 66000) .. ',' .. tostring(KMR.scored:GetType() == id) .. ',' .. "
     "KMR.scored:GetScore() end)()",
     "true,true,42"},
    {"math", "KMT.MATH.AddInt(2, 3) .. ',' .. KMT.MATH.Sin(0)", "5,0"},
    {"date",
     "(function() KMT.COM_DATE_TIME.New('day', 0) KMR.day:SetDate(2020, 6, 12) "
     "return KMR.day:GetYear() .. ',' .. KMR.day:DayOfWeek() end)()",
     "2020,5"},
};

std::string CallText()
{
    std::string text = CALL_SETUP;
    text += "local seen = {} ";
    for (const KERNEL_CHECK& check : KERNEL_CHECKS)
    {
        text += "seen[#seen + 1] = '";
        text += check._name;
        text += "=' .. tostring(";
        text += check._expression;
        text += ") ";
    }
    text += "WriteBufferToFile(table.concat(seen, '\\n'), 'kernel_seen.txt') k.Quit()";
    return text;
}

TEST(KernelCallRuntimeTest, CallUsesTheKernelClassesAndQuitEndsTheProgramWithCodeZero)
{
    TEMP_FOLDER folder("kernel_call_work");
    TEMP_FOLDER userData("kernel_call_user");
    KMT::TESTING::WriteWholeFile(folder / "runtime.ini",
                                 "[INI]\nBigfile=BigFile_PC\n[SKU]\nTitleID=wren-test\n"
                                 "[Test]\nName=Wren\nCount=12\n");
    std::string error;
    ASSERT_TRUE(KMT::WriteKernelFixtureArchives(folder.Path(), &error)) << error;

    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._arguments = {"--call", CallText()};
    start._folder = folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", userData.Path()}};
    start._unset = {"KMT_INPUT_SCRIPT"};
    PROGRAM program(start);
    ASSERT_TRUE(program.IsStarted());
    // No signal: the call's Quit ends it.
    EXPECT_EQ(program.Wait(), 0) << program.Output() << program.Errors();
    EXPECT_EQ(program.Errors().find("Script Error"), std::string::npos) << program.Errors();

    std::istringstream lines(KMT::TESTING::ReadWholeText(folder / "kernel_seen.txt"));
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);)
        seen.push_back(line);
    ASSERT_EQ(seen.size(), sizeof(KERNEL_CHECKS) / sizeof(KERNEL_CHECKS[0]))
        << program.Output() << program.Errors();
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], std::string(KERNEL_CHECKS[i]._name) + "=" + KERNEL_CHECKS[i]._expected);
    // Files the checks wrote.
    EXPECT_EQ(KMT::TESTING::ReadWholeText(folder / "dictionary_dump.txt"),
              "int value for key 'count' : -12\r\n");
}
} // namespace
