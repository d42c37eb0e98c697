// Vertex declarations on Metal: a private copy of the layout, turned into a vertex descriptor
// only when a pipeline state is made. Cached per layout by the device.
#pragma once

#include "Runtime/GfxDevice/VertexDeclaration.h"

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelsInfo& layout) : VertexDeclaration(layout), channels(layout) {}

    VertexChannelsInfo channels;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
