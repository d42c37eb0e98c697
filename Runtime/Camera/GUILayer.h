// The legacy screen-space GUI: elements on game objects (`GUIElement`) drawn in screen space by every
// camera that carries a `GUILayer`, sorted by the z of their local position; the layer also answers
// which element lies under a screen point. Elements register and leave through a queue applied at
// the start of the next layer draw. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct ShaderPassContext;

class GUIElement : public Behaviour
{
    LUDEX_DECLARE_OBJECT(GUIElement, Behaviour)
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    // Queue an add or a remove of the element in the registry.
    void AttachToManagers() override;
    void DetachFromManagers() override;

    // Draws the element over the camera's pixel rectangle.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) = 0;
    // The element's rectangle in pixels of the camera's rectangle, origin bottom left.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
};

class GUILayer : public Behaviour
{
    LUDEX_DECLARE_OBJECT(GUILayer, Behaviour)
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    void AttachToManagers() override {}
    void DetachFromManagers() override {}

    // Applies the queued registrations, then draws the elements on the mask's layers in ascending
    // local z (later ones over earlier ones).
    void Render(uint32_t cullingMask, ShaderPassContext& context, float x, float y, float width, float height);
    // The element under the screen point with the greatest local z (the first found on equal z), or
    // null. Layer 2 is never hit.
    GUIElement* HitTest(const Vector2f& screenPosition);
};

// The elements registered with the GUI layers, the queued registrations applied first.
size_t GetGUIElementCount();
