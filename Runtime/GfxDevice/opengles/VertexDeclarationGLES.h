// Vertex declarations on OpenGL ES: a declaration keeps a copy of its layout, and a draw turns the
// layout into attribute pointers for exactly the attributes the bound program uses.
#pragma once

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class ApiGLES;

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& layout) : VertexDeclaration(layout), channels(layout) {}

    VertexChannelsInfo channels;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// Binds the attributes of the program's mask: the k-th set bit is attribute location k and selects
// the channel of the bit's position. A channel whose stream index equals the stream count reads the
// device's scratch vertex buffer sized for scratchVertexCount; unused locations are disabled.
void SetVertexStreams(ApiGLES& api, uint32_t attributeMask, const VertexChannelsInfo& layout, GfxBuffer* const* streams,
    const uint32_t* strides, int streamCount, int baseVertex, uint32_t scratchVertexCount);
