/*
 * Connects the canvas manager to the player loop, to camera rendering and to the module registry.
 * Registration hands over the component requirements and three callbacks; the loop slots are
 * filled when the initialize callback runs and emptied by the cleanup callback. The loop and
 * camera hooks hold no state: they look the manager up on every call and do nothing when there is
 * none, so they may run before it exists or after it is gone.
 */
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/Public/UIModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    bool s_UIModuleInitialized = false;
    // The steps that do nothing without a canvas or an emit callback.
    const int kCanvasWordSlots[] = {PlayerLoopCallbacks::kEarlyUpdateUpdateCanvasRectTransform,
        PlayerLoopCallbacks::kPostLateUpdateUpdateCanvasRectTransform,
        PlayerLoopCallbacks::kPostLateUpdatePlayerEmitCanvasGeometry};

    void UpdateCanvasRectTransformsHook()
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->UpdateCanvasRectTransforms();
    }

    // Camera canvases follow their cameras, then the canvases batch.
    void UpdateCanvasBatchesHook()
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
        {
            manager->AlignCanvasesWithCamera();
            manager->UpdateBatches();
        }
    }

    void EmitOnScreenCanvasGeometryHook()
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->EmitWorldScreenspaceCameraGeometry(1, -1);
    }

    // Makes the same call as the on-screen hook with 2 in place of 1 as the first argument. It
    // sits in the kHookCanvasEmitGeometryFirst slot.
    void EmitOffScreenCanvasGeometryHook()
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->EmitWorldScreenspaceCameraGeometry(2, -1);
    }

    // A camera's script render draws the camera's own and the world-space canvases.
    void EmitCanvasGeometryForCamera(Camera& camera)
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->EmitGeometryForCamera(&camera);
    }

    void RenderCanvasOverlaysHook(int display)
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->RenderOverlays(display);
    }

    // A render outside the frame's loop runs the same will-render hooks as the frame does.
    class UIModule : public IUIModule
    {
    public:
        void RunCanvasUpdateHooks() override { InvokeCanvasWillRenderHooks(); }
    };

    // Static storage keeps the pointer given to SetUIModule valid until CleanupUIModule takes it
    // back.
    UIModule s_UIModule;

    // Registered as the static callback but has no work: the hooks are installed in
    // InitializeUIModule instead.
    void UIModuleStatic() {}

    // Everything installed here is taken out again in CleanupUIModule, so a new slot, hook or
    // callback needs a matching line there.
    void InitializeUIModule()
    {
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        // One hook serves two slots, so rect transforms are updated in early update and again in
        // post late update.
        loop.slots[PlayerLoopCallbacks::kEarlyUpdateUpdateCanvasRectTransform] = &UpdateCanvasRectTransformsHook;
        loop.slots[PlayerLoopCallbacks::kPostLateUpdateUpdateCanvasRectTransform] = &UpdateCanvasRectTransformsHook;
        loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvases] = &UpdateCanvasBatchesHook;
        loop.slots[PlayerLoopCallbacks::kHookCanvasEmitGeometryFirst] = &EmitOffScreenCanvasGeometryHook;
        loop.slots[PlayerLoopCallbacks::kHookCanvasEmitGeometry] = &EmitOnScreenCanvasGeometryHook;
        // The overlay hook takes a display number, unlike the hooks stored in slots, so it goes
        // through its own setter.
        SetPlayerLoopDisplayHook(PlayerLoopCallbacks::kHookCanvasRenderOverlays, &RenderCanvasOverlaysHook);
        // The emit step calls this module's two emit hooks only.
        for (int slot : kCanvasWordSlots)
            SetPlayerLoopHasWork(slot, UI::CanvasManager::GetCanvasesWord());
        GlobalCallbacks::Get().canvasCameraRender.Register(&EmitCanvasGeometryForCamera);
        SetUIModule(&s_UIModule);
        s_UIModuleInitialized = true;
    }

    void CleanupUIModule()
    {
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kEarlyUpdateUpdateCanvasRectTransform] = nullptr;
        loop.slots[PlayerLoopCallbacks::kPostLateUpdateUpdateCanvasRectTransform] = nullptr;
        loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvases] = nullptr;
        loop.slots[PlayerLoopCallbacks::kHookCanvasEmitGeometryFirst] = nullptr;
        loop.slots[PlayerLoopCallbacks::kHookCanvasEmitGeometry] = nullptr;
        SetPlayerLoopDisplayHook(PlayerLoopCallbacks::kHookCanvasRenderOverlays, nullptr);
        // Covers the same three steps as the loop in InitializeUIModule; null withdraws the
        // pointer to the manager's word.
        for (int slot : kCanvasWordSlots)
            SetPlayerLoopHasWork(slot, nullptr);
        SetUIModule(nullptr);
        // Must name the same function that was registered, or the camera callback would stay
        // installed after cleanup.
        GlobalCallbacks::Get().canvasCameraRender.Unregister(&EmitCanvasGeometryForCamera);
        s_UIModuleInitialized = false;
    }

    // What the module's components need beside them on a game object.
    const ComponentRequirementList& GetUIComponentRequirementList()
    {
        // Each row holds a component type, then the type it needs. The array is static because the
        // list below keeps referring to it after the function returns.
        static const ClassDescriptor* const pairs[][2] = {
            {TypeOf<UI::Canvas>(), TypeOf<UI::RectTransform>()},
        };
        // The row count follows from the array size: one row gives 1, and an added row is counted
        // without a change here.
        static const ComponentRequirementList list = {pairs, sizeof(pairs) / sizeof(pairs[0])};
        return list;
    }

    void RegisterUIModule(ModuleRegistry& registry)
    {
        RegisterComponentRequirementList(GetUIComponentRequirementList());
        registry.staticCallbacks.Register(&UIModuleStatic);
        registry.initializeCallbacks.Register(&InitializeUIModule);
        registry.cleanupCallbacks.Register(&CleanupUIModule);
    }
    // Constructed during static initialization, which is how the registry learns of
    // RegisterUIModule; nothing else here refers to that function.
    StaticModuleRegistration s_UIModuleRegistration("UI", &RegisterUIModule);
}
