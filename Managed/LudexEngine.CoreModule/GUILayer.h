// LudexEngine.GUIElement, LudexEngine.GUITexture and LudexEngine.GUILayer: the legacy screen-space
// GUI's elements, its texture element and the camera component that finds the element under a
// screen point.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    struct GUIElement : Behaviour
    {
    };

    struct GUITexture : GUIElement
    {
        Texture* get_texture();
        void set_texture(Texture* value);
    };

    struct GUILayer : Behaviour
    {
        // The element under the point (pixels, origin bottom left; z unused), or null.
        GUIElement* HitTest(Vector3 screenPosition);
    };
}
