// The engine services the event system reaches by internal-call name at run time because their
// managed classes may be absent from the player: cameras, displays, sorting layers and the
// operating-system family. A missing service answers as "nothing there" (no camera, no display
// mapping, the layer id as its value, family 0).
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine::EventSystems::EngineQueries
{
    // The camera component on the component's game object, or null.
    LudexEngine::Object* CameraOn(Component* component);
    LudexEngine::Object* MainCamera();
    float CameraDepth(LudexEngine::Object* camera);
    int32_t CameraCullingMask(LudexEngine::Object* camera);
    int32_t CameraTargetDisplay(LudexEngine::Object* camera);
    float CameraNearClip(LudexEngine::Object* camera);
    float CameraFarClip(LudexEngine::Object* camera);
    bool CameraPixelRectContains(LudexEngine::Object* camera, float x, float y);
    bool CameraScreenPointToRay(LudexEngine::Object* camera, Vector3 screenPoint, Vector3& origin, Vector3& direction);
    // (display-relative x, y, display index), or zero where displays are not mapped.
    Vector3 RelativeMouseAt(Vector2 position);
    // The main display's rendering and system sizes; false where displays are not reached.
    bool MainDisplaySizes(int32_t& renderingWidth, int32_t& renderingHeight, int32_t& systemWidth,
        int32_t& systemHeight);
    int32_t SortingLayerValue(int32_t layerId);
    int32_t OperatingSystemFamily();
    // The cursor lock state is 1 (locked).
    bool CursorLocked();
}
