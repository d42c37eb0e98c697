// The stand-in's albedo and emission inputs: each buffer holds the mean RGB of its texture (albedo
// in 0..1 from RGBA8, emission from RGBA half floats); a dynamic emissive colour replaces the
// emission texture's until the workspace is made again.
#include <cstring>

#include "Platform/GIKit/EnlightenKit.h"

namespace Enlighten
{
    namespace
    {
        float HalfBitsToFloat(uint16_t half)
        {
            const uint32_t sign = uint32_t(half & 0x8000u) << 16;
            const uint32_t exponent = (half >> 10) & 0x1Fu;
            uint32_t mantissa = half & 0x3FFu;
            uint32_t bits = 0;
            if (exponent == 0x1F)
                bits = sign | 0x7F800000u | (mantissa << 13);
            else if (exponent != 0)
                bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
            else if (mantissa != 0)
            {
                int32_t shift = 0;
                while ((mantissa & 0x400u) == 0)
                {
                    mantissa <<= 1;
                    ++shift;
                }
                bits = sign | (uint32_t(113 - shift) << 23) | ((mantissa & 0x3FFu) << 13);
            }
            else
                bits = sign;
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof(value));
            return value;
        }

        bool IsUsable(const InputTextureView& texture, int32_t texelBytes)
        {
            return texture.texels != nullptr && texture.width > 0 && texture.height > 0 &&
                texture.rowBytes >= texture.width * texelBytes;
        }

        // Mean RGB over the texels; halfFloats picks RGBA half floats over RGBA8.
        void MeanColour(const InputTextureView& texture, bool halfFloats, float* outRgb)
        {
            double sum[3] = {};
            const auto* base = static_cast<const uint8_t*>(texture.texels);
            for (int32_t y = 0; y < texture.height; ++y)
            {
                const uint8_t* row = base + size_t(y) * size_t(texture.rowBytes);
                for (int32_t x = 0; x < texture.width; ++x)
                    for (int c = 0; c < 3; ++c)
                    {
                        if (halfFloats)
                        {
                            uint16_t bits = 0;
                            std::memcpy(&bits, row + size_t(x) * 8 + size_t(c) * 2, sizeof(bits));
                            sum[c] += HalfBitsToFloat(bits);
                        }
                        else
                            sum[c] += row[size_t(x) * 4 + size_t(c)] / 255.0;
                    }
            }
            const double count = double(texture.width) * double(texture.height);
            for (int c = 0; c < 3; ++c)
                outRgb[c] = float(sum[c] / count);
        }
    }

    bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const InputTextureView& texture, AlbedoBuffer* buffer)
    {
        if (workspace == nullptr || material == nullptr || buffer == nullptr || !IsUsable(texture, 4))
            return false;
        MeanColour(texture, false, buffer->colour);
        return true;
    }

    bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const InputTextureView& texture, EmissiveBuffer* buffer)
    {
        if (workspace == nullptr || material == nullptr || buffer == nullptr || !IsUsable(texture, 8))
            return false;
        if (workspace->dynamicEmissive != 0)
            std::memcpy(buffer->colour, workspace->dynamicEmissiveColour, sizeof(buffer->colour));
        else
            MeanColour(texture, true, buffer->colour);
        return true;
    }

    bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
        const AlbedoBuffer* buffer)
    {
        if (workspace == nullptr || material == nullptr || buffer == nullptr)
            return false;
        std::memcpy(workspace->albedo, buffer->colour, sizeof(workspace->albedo));
        return true;
    }

    bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
        const EmissiveBuffer* buffer)
    {
        if (workspace == nullptr || material == nullptr || buffer == nullptr)
            return false;
        std::memcpy(workspace->emission, buffer->colour, sizeof(workspace->emission));
        return true;
    }

    uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material)
    {
        return material != nullptr ? 16u + uint32_t(material->clusterCount > 0 ? material->clusterCount : 0) * 16u : 0u;
    }

    bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid&, const GeoGuid&, const GeoGuid&,
        void* lookupWorkspace)
    {
        if (workspace == nullptr || material == nullptr || lookupWorkspace == nullptr)
            return false;
        workspace->dynamicEmissive = 1;
        return true;
    }

    bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid&, const GeoGuid&, const GeoGuid&,
        void* lookupWorkspace, const float* linearRgb)
    {
        if (workspace == nullptr || material == nullptr || lookupWorkspace == nullptr || linearRgb == nullptr ||
            workspace->dynamicEmissive == 0)
            return false;
        std::memcpy(workspace->dynamicEmissiveColour, linearRgb, sizeof(workspace->dynamicEmissiveColour));
        return true;
    }
}
