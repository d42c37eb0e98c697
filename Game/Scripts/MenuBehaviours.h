// Small menu behaviours without fields of their own: hiding the parent object and starting the
// analytics kit.
#pragma once

#include "Game/Scripts/GameCommon.h"

namespace Game
{
    struct ParentToggler : LudexEngine::MonoBehaviour
    {
        void HideParent();
    };

    struct AnalyticsStarter : LudexEngine::MonoBehaviour
    {
        void Start();
        // The dependency check's result: an error line for any status but 0, else the kit starts.
        void OnDependencies(int32_t status);
    };
}
