#include "Managed/LudexEngine.CoreModule/GUILayer.h"

#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GUILayerHitTest, LudexEngine_GUILayer, HitTest_Injected)
    }

    GUIElement* GUILayer::HitTest(Vector3 screenPosition)
    {
        Vector2 point{screenPosition.x, screenPosition.y};
        return s_GUILayerHitTest(this, &point);
    }
}

OSTREL_CLASS(LudexEngine::GUIElement, LudexEngine::Behaviour, Abstract)
{}

OSTREL_CLASS(LudexEngine::GUILayer, LudexEngine::Behaviour, Sealed)
{
    OSTREL_METHODS(HitTest)
}
