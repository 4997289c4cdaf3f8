// MOTEUR_3D start and warm-up; the engine's component types.
#include "engine3d/moteur_3d.h"

#include "engine3d/display_manager.h"
#include "game_objects/game_engine.h"
#include "game_objects/types/type_registration.h"
#include "renderer/render_device.h"
#include "script/kernel_classes/clocks.h"
#include "core/manager_registry.h"

namespace KMT
{
std::atomic<u8> g_warmUpInProgress{0};

namespace
{
// The engine's services, until their subsystems exist: bare services under these names.
constexpr char GS_WIND_MANAGER_NAME[] = "GS_WIND_MANAGER";
constexpr char GS_FINALIZE_MANAGER_NAME[] = "GS_FINALIZE_MANAGER";
constexpr char GS_3D_ENGINE_NAME[] = "GS_3D_ENGINE";
} // namespace

MOTEUR_3D* MOTEUR_3D::s_instance = nullptr;

MOTEUR_3D* MOTEUR_3D::GetSingleton()
{
    if (s_instance == nullptr)
    {
        s_instance = new MOTEUR_3D();
        DISPLAY_MANAGER::SetStarted(true);
        RegisterManager("DISPLAY_MANAGER", DISPLAY_MANAGER::Get());
        // The effect clocks run from the engine's start; nothing while their class is not registered.
        FX_CLOCK_MANAGER::GetSingleton();
    }
    return s_instance;
}

void MOTEUR_3D::Destroy()
{
    FX_CLOCK_MANAGER::DestroySingleton();
    DISPLAY_MANAGER::SetStarted(false);
    delete s_instance;
    s_instance = nullptr;
}

void MOTEUR_3D::WarmUpPipelines(i32)
{
    g_warmUpInProgress.store(1, std::memory_order_release);
    ++_warmUps;
    RenderDeviceMarkWarmedUp();
    g_warmUpInProgress.store(0, std::memory_order_release);
}

void RegisterEngineComponentTypes()
{
    static const char* const TYPES[] = {
        "GCP_SHADER_CONTROLLER",
        "GCP_PRIMITIVE_ABC",
        "GCP_PRIMITIVE_TEXT",
        "GCP_PRIMITIVE_SPHERE",
        "GCP_PRIMITIVE_BOX",
        "GCP_PRIMITIVE_CONE",
        "GCP_PRIMITIVE_CYLINDER",
        "GC_NODE_DEPENDENCIES",
        "GC_NODE",
        "GC_MESH",
        "GC_SCENE_GRAPH",
        "GC_PHYSICS_MESH",
        "GC_PHYSICS_MESH_LOADER",
        "GC_MESH_LOADER",
        "GC_DEBUG_DISPLAY",
    };
    GAME_ENGINE::Create();
    for (const char* type : TYPES)
        RegisterStandInType(type);
    RegisterStandInService<GS_WIND_MANAGER_NAME>();
    RegisterStandInService<GS_FINALIZE_MANAGER_NAME>();
    RegisterStandInService<GS_3D_ENGINE_NAME>();
}
} // namespace KMT
