#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

#include "Runtime/Allocator/MemoryMacros.h"

VertexDeclarationCacheMetal::~VertexDeclarationCacheMetal()
{
    Clear();
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    // Tagged with the engine's source path (not the build's file path), as the memory report shows it.
    return ::ludex_memory_detail::LabelledNew<VertexDeclarationMetal>{kMemGfxDevice,
        "Runtime/GfxDevice/metal/VertexDeclarationMetal", __LINE__}(layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    LUDEX_DELETE(declaration, kMemGfxDevice);
}
