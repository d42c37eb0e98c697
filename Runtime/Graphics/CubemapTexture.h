// Cube textures: a Texture2D whose CPU copy holds six square faces, each with the same mip chain,
// uploaded as one cube texture.
#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/dynamic_array.h"

// Stored as an array followed by an alignment point of its own (CubemapTexture.cpp).
struct CubemapSourceTextureList : dynamic_array<PPtr<Texture2D>>
{
    using dynamic_array<PPtr<Texture2D>>::dynamic_array;
};

class Cubemap : public Texture2D
{
    LUDEX_DECLARE_OBJECT(Cubemap, Texture2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    // Square faces; power-of-two sides unless the device fully supports other sizes or there are no mips.
    // With a native texture the cube wraps it and keeps no CPU copy.
    bool InitCubemap(int width, int height, GraphicsFormat format, uint32_t flags = 0, int mipCount = -1,
        void* nativeTexture = nullptr);
    void UploadTexture() override;
    void RebuildMipMaps() override;
    void FillUploadInstruction(TextureUploadInstruction& instruction, int mipReduction) override;
    int GetDimension() const override { return kTexDimCUBE; }
    int GetLayerCount() const override { return 6; }

    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }
    void SetSourceTextures(const dynamic_array<PPtr<Texture2D>>& sources)
    {
        static_cast<dynamic_array<PPtr<Texture2D>>&>(m_SourceTextures) = sources;
    }

private:
    CubemapSourceTextureList m_SourceTextures;
};
