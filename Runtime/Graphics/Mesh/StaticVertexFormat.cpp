/*
 * Keeps a fixed table of the handles that exist, so that one call can resolve or clear them
 * together. Constructors only enter the handle in the table; the shared format is looked up when
 * graphics initialize, and the pointer is dropped before the device is destroyed.
 */
#include "Runtime/Graphics/Mesh/StaticVertexFormat.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Both are initialized statically, without a constructor, so handles declared in other source
    // files can register whatever order their constructors run in.
    StaticVertexFormat* s_StaticVertexFormats[StaticVertexFormat::kMaxHandles];
    int s_StaticVertexFormatCount = 0;
}

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask)
    : m_DefinedByLayout(false), m_ChannelMask(channelMask), m_Resolved(nullptr), m_Layout{}
{
    Register();
}

StaticVertexFormat::StaticVertexFormat(const VertexChannelsInfo& layout)
    : m_DefinedByLayout(true), m_ChannelMask(0), m_Resolved(nullptr), m_Layout(layout)
{
    Register();
}

StaticVertexFormat::~StaticVertexFormat()
{
    for (int i = 0; i < s_StaticVertexFormatCount; ++i)
    {
        if (s_StaticVertexFormats[i] == this)
        {
            // The last handle fills the gap, so table order is not kept: removing the first of
            // three moves the third to index 0.
            s_StaticVertexFormats[i] = s_StaticVertexFormats[--s_StaticVertexFormatCount];
            return;
        }
    }
}

void StaticVertexFormat::Register()
{
    LUDEX_ASSERT_MSG(s_StaticVertexFormatCount < kMaxHandles, "Too many static vertex formats");
    // With 20 handles registered, a further one stays out of the table, and
    // ResolveStaticVertexFormats does not reach it.
    if (s_StaticVertexFormatCount < kMaxHandles)
        s_StaticVertexFormats[s_StaticVertexFormatCount++] = this;
}

void StaticVertexFormat::Resolve()
{
    if (m_DefinedByLayout)
    {
        // The handle only borrows the manager's format: Clear nulls the pointer and releases
        // nothing.
        m_Resolved = GetMeshVertexFormatManager().GetMeshVertexFormat(m_Layout);
        return;
    }
    VertexChannelsInfo layout{};
    BuildPackedChannels(layout, m_ChannelMask, 0);
    m_Resolved = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

void ResolveStaticVertexFormats()
{
    for (int i = 0; i < s_StaticVertexFormatCount; ++i)
        s_StaticVertexFormats[i]->Resolve();
}

void ClearStaticVertexFormats()
{
    for (int i = 0; i < s_StaticVertexFormatCount; ++i)
        s_StaticVertexFormats[i]->Clear();
}

int GetStaticVertexFormatCount()
{
    return s_StaticVertexFormatCount;
}

namespace
{
    // Handles resolve when graphics start and clear before the device goes.
    void InitializeStaticVertexFormats(void*)
    {
        GlobalCallbacks::Get().didInitializeGraphics.Register(&ResolveStaticVertexFormats);
        GlobalCallbacks::Get().willDestroyGfxDevice.Register(&ClearStaticVertexFormats);
    }

    void CleanupStaticVertexFormats(void*)
    {
        // Must name the same functions that were registered, since the callbacks are matched by
        // them.
        GlobalCallbacks::Get().didInitializeGraphics.Unregister(&ResolveStaticVertexFormats);
        GlobalCallbacks::Get().willDestroyGfxDevice.Unregister(&ClearStaticVertexFormats);
    }

    RegisterRuntimeInitializeAndCleanup s_StaticVertexFormatRegistration(InitializeStaticVertexFormats,
        CleanupStaticVertexFormats, 2);
}
