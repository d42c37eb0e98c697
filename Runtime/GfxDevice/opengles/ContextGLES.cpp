/*
 * Switches the device between native GL contexts, each with its own record of per-context objects.
 * MakeCurrent tells ApiGLES which context is active, finds or creates the record and resets the
 * state shadow; the getters then answer from that current record. The first record made also
 * becomes the main one.
 */
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

ContextRegistryGLES::ContextRegistryGLES(AutoMipQueueGLES* mipQueue)
    : m_CurrentKey(kNoContextGLES), m_Current(nullptr), m_MainKey(kNoContextGLES), m_Main(nullptr), m_MipQueue(mipQueue)
{
}

ContextRegistryGLES::~ContextRegistryGLES()
{
    // The map owns the records; m_Current and m_Main only point into it. A framebuffer manager was
    // given its record's pointer, so it goes first.
    for (auto& entry : m_Contexts)
    {
        LUDEX_DELETE(entry.second->frameBuffer, kMemGfxDevice);
        LUDEX_DELETE(entry.second, kMemGfxDevice);
    }
}

ContextGLES* ContextRegistryGLES::CreateContext(ApiGLES& api, ContextHandleGLES nativeContext)
{
    ContextGLES* context = LUDEX_NEW(ContextGLES, kMemGfxDevice)();
    context->nativeContext = nativeContext;
    context->api = &api;
    // Reads the API's current context, so SetCurrentContext must have run before.
    context->defaultVertexArray = GetCapsGLES(GetGraphicsCaps()).useVertexArrayObjects
        ? VertexArrayNameGLES{0, api.GetCurrentContext()}
        : VertexArrayNameGLES{0, 0xFFFFFFFFFFFFFFFFull};
    context->frameBuffer = LUDEX_NEW(FrameBufferGLES, kMemGfxDevice)(api, context, m_MipQueue);
    m_Contexts[nativeContext] = context;
    return context;
}

ContextGLES* ContextRegistryGLES::MakeCurrent(ApiGLES& api, ContextHandleGLES nativeContext)
{
    if (nativeContext == kMainContext)
    {
        api.SetCurrentContext(GetCurrentGLContext());
        if (m_Main == nullptr)
        {
            m_Main = CreateContext(api, kMainContext);
            m_MainKey = kMainContext;
        }
        m_Current = m_Main;
        m_CurrentKey = m_MainKey;
    }
    else
    {
        api.SetCurrentContext(nativeContext);
        auto found = m_Contexts.find(nativeContext);
        m_Current = found != m_Contexts.end() ? found->second : CreateContext(api, nativeContext);
        m_CurrentKey = nativeContext;
        if (m_Main == nullptr)
        {
            m_Main = m_Current;
            m_MainKey = nativeContext;
        }
    }
    // Comes last because Reset is given this registry and must find the new record current.
    api.Reset(*this);
    return m_Current;
}

FrameBufferGLES* ContextRegistryGLES::GetFrameBuffer() const
{
    return m_Current ? m_Current->frameBuffer : nullptr;
}

VertexArrayNameGLES ContextRegistryGLES::GetDefaultVertexArray(ApiGLES& api)
{
    if (m_Current == nullptr)
        return VertexArrayNameGLES{0, 0xFFFFFFFFFFFFFFFFull};
    // The new name is stored in the record, so later calls reuse it while it stays valid.
    if (GetCapsGLES(GetGraphicsCaps()).useVertexArrayObjects && !api.IsVertexArray(m_Current->defaultVertexArray))
        m_Current->defaultVertexArray = api.GenVertexArray();
    return m_Current->defaultVertexArray;
}

FramebufferNameGLES ContextRegistryGLES::GetDefaultFramebufferName() const
{
    if (m_Current == nullptr)
        return kWindowFramebufferGLES;
    return m_Current->frameBuffer->GetDefaultFramebuffer();
}
