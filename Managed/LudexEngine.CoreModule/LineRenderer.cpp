#include "Managed/LudexEngine.CoreModule/LineRenderer.h"

#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_LineRendererSetStartColor, LudexEngine_LineRenderer, set_startColor_Injected)
        LUDEX_ICALL_STUB(s_LineRendererSetEndColor, LudexEngine_LineRenderer, set_endColor_Injected)
        LUDEX_ICALL_STUB(s_TrailRendererGetTime, LudexEngine_TrailRenderer, get_time)
        LUDEX_ICALL_STUB(s_TrailRendererSetTime, LudexEngine_TrailRenderer, set_time)
        LUDEX_ICALL_STUB(s_TrailRendererGetStartWidth, LudexEngine_TrailRenderer, get_startWidth)
        LUDEX_ICALL_STUB(s_TrailRendererSetStartWidth, LudexEngine_TrailRenderer, set_startWidth)
        LUDEX_ICALL_STUB(s_TrailRendererGetEndWidth, LudexEngine_TrailRenderer, get_endWidth)
        LUDEX_ICALL_STUB(s_TrailRendererSetEndWidth, LudexEngine_TrailRenderer, set_endWidth)
    }

    void LineRenderer::set_startColor(Color value)
    {
        s_LineRendererSetStartColor(this, &value);
    }
    void LineRenderer::set_endColor(Color value)
    {
        s_LineRendererSetEndColor(this, &value);
    }

    float TrailRenderer::get_time()
    {
        return s_TrailRendererGetTime(this);
    }
    void TrailRenderer::set_time(float value)
    {
        s_TrailRendererSetTime(this, value);
    }
    float TrailRenderer::get_startWidth()
    {
        return s_TrailRendererGetStartWidth(this);
    }
    void TrailRenderer::set_startWidth(float value)
    {
        s_TrailRendererSetStartWidth(this, value);
    }
    float TrailRenderer::get_endWidth()
    {
        return s_TrailRendererGetEndWidth(this);
    }
    void TrailRenderer::set_endWidth(float value)
    {
        s_TrailRendererSetEndWidth(this, value);
    }
}

OSTREL_CLASS(LudexEngine::LineRenderer, LudexEngine::Renderer)
{
    OSTREL_CTOR()
    OSTREL_METHODS(set_startColor, set_endColor, SetColors)
}

OSTREL_CLASS(LudexEngine::TrailRenderer, LudexEngine::Renderer, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_time, set_time, get_startWidth, set_startWidth, get_endWidth, set_endWidth)
}
