// A first-scene load whose loading state the splash screen tests set (2: done).
#pragma once

#include "Runtime/PreloadManager/AsyncOperation.h"

class XRSplashLoad : public AsyncOperation
{
public:
    XRSplashLoad() : AsyncOperation(kMemVR) {}
    bool IsDone() override { return state == 2; }
    float GetProgress() override { return 0.0f; }
    int32_t GetPriority() override { return 0; }
    void SetPriority(int32_t) override {}
    bool GetAllowSceneActivation() override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
    int32_t GetLoadingState() override { return state; }
    int32_t state = 0;
    bool allow = true;
};
