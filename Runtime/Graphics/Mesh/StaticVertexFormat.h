// Vertex format handles that engine code declares statically for the fixed layouts it draws,
// resolved to shared formats when graphics start and cleared when they stop.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/MeshVertexFormat.h"

class StaticVertexFormat
{
public:
    enum
    {
        kMaxHandles = 20
    };

    // A packed single-stream layout of the mask's channels in their default formats.
    explicit StaticVertexFormat(uint32_t channelMask);
    explicit StaticVertexFormat(const VertexChannelsInfo& layout);
    ~StaticVertexFormat();
    StaticVertexFormat(const StaticVertexFormat&) = delete;
    StaticVertexFormat& operator=(const StaticVertexFormat&) = delete;

    // Null before ResolveStaticVertexFormats and after ClearStaticVertexFormats.
    MeshVertexFormat* Get() const { return m_Resolved; }
    void Resolve();
    void Clear() { m_Resolved = nullptr; }

private:
    void Register();

    bool m_DefinedByLayout;
    uint32_t m_ChannelMask;
    MeshVertexFormat* m_Resolved;
    VertexChannelsInfo m_Layout;
};

void ResolveStaticVertexFormats();
void ClearStaticVertexFormats();
int GetStaticVertexFormatCount();
