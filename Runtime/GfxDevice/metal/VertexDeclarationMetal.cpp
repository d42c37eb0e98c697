#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

#include "Runtime/Allocator/MemoryMacros.h"

VertexDeclarationCacheMetal::~VertexDeclarationCacheMetal()
{
    Clear();
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    return LUDEX_NEW(VertexDeclarationMetal, kMemGfxDevice)(layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    LUDEX_DELETE(declaration, kMemGfxDevice);
}
