// End to end: the built kmt_runtime, headless, runs a "--call" text that writes the names bound in
// KMScript into a file and quits. The object model's services, the engine's stand-in services and
// every component type with a factory are there; attribute, property and factory-less types are not.
#include "testing/program.h"
#include "testing/temp_folder.h"
#include "tools/kernel_fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace
{
using KMT::TESTING::PROGRAM;
using KMT::TESTING::PROGRAM_START;
using KMT::TESTING::TEMP_FOLDER;

constexpr const char* BOUND_NAMES[] = {
    // The object model's services.
    "GAME_ENGINE_SERVICE", "SCRIPT_ENVIRONMENT", "MESSAGE_SERVICE", "GS_VM_SERVICE", "GS_GLOBAL_VARIABLES",
    "GS_SAVE_SERVICE",
    // The engine's stand-in services.
    "GS_WIND_MANAGER", "GS_FINALIZE_MANAGER", "GS_3D_ENGINE",
    // The object model's component types with a factory.
    "GC_ROOT_CONTROLLER", "GC_VARIABLE_CONTAINER", "GC_VARIABLE_CONNECTOR", "GC_LOADING_GROUP",
    "GC_ACTIVATION_CONFIG", "GC_GAME_SERVICE", "GC_ALIAS", "GC_COM_INSTANCE", "GC_SCRIPT_CONTEXT",
    "GC_SCRIPT_EXPRESSIONS", "GC_MESSAGE_CONTROLLER", "GC_ASYNCHRONOUS_SCRIPT_CONTROLLER",
    "GC_DELAY_CONTROLLER", "GC_OBJECT_REGISTRATION_CONTROLLER", "GC_ALIAS_BANK", "GC_LOADING",
    "GC_DATA_CONTAINER", "GC_SHARED_OBJECTS", "GC_REGISTER_OBJECT_CONTROLLER",
    "GC_UNREGISTER_OBJECT_CONTROLLER", "GC_ACTIVATE_OBJECT_CONTROLLER", "GC_DEACTIVATE_OBJECT_CONTROLLER",
    "GC_STORE_TO_SAVE_CONTROLLER", "GC_RESTORE_FROM_SAVE_CONTROLLER", "GC_HAS_SAVE_CONTROLLER",
    "GC_BACKUP_SAVE_CONTROLLER", "GC_SAVE_LISTENER", "GC_FIND_LAST_MODIFIED_SAVE_CONTROLLER",
    "GC_GET_SAVE_INFO_CONTROLLER", "GC_VARIABLE_CONTROLLER",
    // The engine's own component types.
    "GC_SHUFFLER"};

// Types without a factory: abstract, sample and stand-in component types.
constexpr const char* UNBOUND_NAMES[] = {"GC_CONTROLLER_ABC", "GC_SAMPLE",      "GC_STORE_CONTROLLER",
                                         "GC_NODE",           "GC_SCENE_GRAPH", "GC_ANIMATION_SYSTEM"};

constexpr const char* CALL_TEXT = "local names = {} "
                                  "for name in pairs(KMScript) do names[#names + 1] = name end "
                                  "table.sort(names) "
                                  "WriteBufferToFile(table.concat(names, '\\n'), 'kmscript_names.txt') "
                                  "KMT.KERNEL.Quit()";

TEST(ObjectModelRuntimeTest, ScriptsSeeTheServicesAndTheComponentTypesThatHaveAFactory)
{
    TEMP_FOLDER folder("object_model_work");
    TEMP_FOLDER userData("object_model_user");
    KMT::TESTING::WriteWholeFile(folder / "runtime.ini", "[INI]\nBigfile=BigFile_PC\n");
    std::string error;
    ASSERT_TRUE(KMT::WriteKernelFixtureArchives(folder.Path(), &error)) << error;

    PROGRAM_START start;
    start._path = KMT_RUNTIME_PATH;
    start._arguments = {"--call", CALL_TEXT};
    start._folder = folder.Path();
    start._environment = {{"KMT_USER_DATA_DIR", userData.Path()}};
    start._unset = {"KMT_INPUT_SCRIPT"};
    PROGRAM program(start);
    ASSERT_TRUE(program.IsStarted());
    EXPECT_EQ(program.Wait(), 0) << program.Output() << program.Errors();

    std::istringstream lines(KMT::TESTING::ReadWholeText(folder / "kmscript_names.txt"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    for (const char* name : BOUND_NAMES)
        EXPECT_EQ(names.count(name), 1u) << name << "\n" << program.Output() << program.Errors();
    for (const char* name : UNBOUND_NAMES)
        EXPECT_EQ(names.count(name), 0u) << name;
    for (const std::string& name : names)
    {
        EXPECT_NE(name.rfind("GCA_", 0), 0u) << name;
        EXPECT_NE(name.rfind("GCP_", 0), 0u) << name;
    }
}
} // namespace
