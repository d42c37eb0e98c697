// LudexEngine.GUIElement and LudexEngine.GUILayer: the legacy screen-space GUI's elements and the
// camera component that finds the element under a screen point.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    struct GUIElement : Behaviour
    {
    };

    struct GUILayer : Behaviour
    {
        // The element under the point (pixels, origin bottom left; z unused), or null.
        GUIElement* HitTest(Vector3 screenPosition);
    };
}
