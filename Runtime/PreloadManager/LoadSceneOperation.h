// Loads a scene: on the loading thread its preload list, its shared-assets file and its scene file;
// on the main thread the time-sliced wake of the read objects, then the scene's own integration
// (replacing the loaded scenes for a single or first-scene load, added to them otherwise).
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/TimeSliceAwakeFromLoadQueue.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

class LudexScene;

// Appends to owned the script objects of the queue's script group that their scene owns (script
// assets, which have no place in the hierarchy).
void AppendSceneOwnedScripts(const AwakeFromLoadQueue& queue, dynamic_array<int32_t>& owned);

class LoadSceneOperation : public PreloadManagerOperation
{
public:
    // Takes a reference to the scene. loadMode: 0 single, 1 additive, 2 the first scene.
    LoadSceneOperation(MemLabelId label, LudexScene* scene, const core::string& sceneFilePath, int32_t loadMode,
        bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation.load(std::memory_order_acquire); }
    void SetAllowSceneActivation(bool allow) override
    {
        m_AllowSceneActivation.store(allow, std::memory_order_release);
    }
    void ReportTimings(double performMs, double integrateMs, double timeSlicedMs, double totalMs) override;

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    LudexScene* GetScene() const { return m_Scene; }
    int32_t GetLoadMode() const { return m_LoadMode; }

private:
    void ReplaceScenes();
    void FinishSceneAwake();

    LudexScene* m_Scene;
    core::string m_SceneFilePath;
    AwakeFromLoadQueue m_AwakeQueue;
    int32_t m_LoadMode;
    std::atomic<bool> m_AllowSceneActivation;
    bool m_ActivationDelayed;
    bool m_MustCompleteNextFrame;
    TimeSliceAwakeFromLoadQueue m_TimeSliceQueue;
};
