#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

VertexDeclarationCacheMetal::~VertexDeclarationCacheMetal()
{
    Clear();
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    return new VertexDeclarationMetal(layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}
