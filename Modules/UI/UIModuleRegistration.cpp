#include "Modules/UI/CanvasManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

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

    void EmitOffScreenCanvasGeometryHook()
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->EmitWorldScreenspaceCameraGeometry(2, -1);
    }

    void RenderCanvasOverlaysHook(int display)
    {
        if (UI::CanvasManager* manager = UI::CanvasManager::Get())
            manager->RenderOverlays(display);
    }

    void UIModuleStatic() {}

    void InitializeUIModule()
    {
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kEarlyUpdateUpdateCanvasRectTransform] = &UpdateCanvasRectTransformsHook;
        loop.slots[PlayerLoopCallbacks::kPostLateUpdateUpdateCanvasRectTransform] = &UpdateCanvasRectTransformsHook;
        loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvases] = &UpdateCanvasBatchesHook;
        loop.slots[PlayerLoopCallbacks::kHookCanvasEmitGeometryFirst] = &EmitOffScreenCanvasGeometryHook;
        loop.slots[PlayerLoopCallbacks::kHookCanvasEmitGeometry] = &EmitOnScreenCanvasGeometryHook;
        SetPlayerLoopDisplayHook(PlayerLoopCallbacks::kHookCanvasRenderOverlays, &RenderCanvasOverlaysHook);
        // The emit step calls this module's two emit hooks only.
        for (int slot : kCanvasWordSlots)
            SetPlayerLoopHasWork(slot, UI::CanvasManager::GetCanvasesWord());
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
        for (int slot : kCanvasWordSlots)
            SetPlayerLoopHasWork(slot, nullptr);
        s_UIModuleInitialized = false;
    }

    void RegisterUIModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&UIModuleStatic);
        registry.initializeCallbacks.Register(&InitializeUIModule);
        registry.cleanupCallbacks.Register(&CleanupUIModule);
    }
    StaticModuleRegistration s_UIModuleRegistration("UI", &RegisterUIModule);
}
