#include "Managed/LudexEngine.CoreModule/GUILayer.h"

#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GUILayerHitTest, LudexEngine_GUILayer, HitTest_Injected)
        LUDEX_ICALL_STUB(s_GUITextureGetTexture, LudexEngine_GUITexture, get_texture)
        LUDEX_ICALL_STUB(s_GUITextureSetTexture, LudexEngine_GUITexture, set_texture)
    }

    Texture* GUITexture::get_texture()
    {
        return s_GUITextureGetTexture(this);
    }
    void GUITexture::set_texture(Texture* value)
    {
        s_GUITextureSetTexture(this, value);
    }

    GUIElement* GUILayer::HitTest(Vector3 screenPosition)
    {
        Vector2 point{screenPosition.x, screenPosition.y};
        return s_GUILayerHitTest(this, &point);
    }
}

OSTREL_CLASS(LudexEngine::GUIElement, LudexEngine::Behaviour, Abstract)
{}

OSTREL_CLASS(LudexEngine::GUITexture, LudexEngine::GUIElement, Sealed)
{
    OSTREL_METHODS(get_texture, set_texture)
}

OSTREL_CLASS(LudexEngine::GUILayer, LudexEngine::Behaviour, Sealed)
{
    OSTREL_METHODS(HitTest)
}
