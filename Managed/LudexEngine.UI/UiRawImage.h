// "LudexEngine.UI.dll", namespace LudexEngine.UI: RawImage, a graphic that draws any texture as one
// quad, showing the part of it selected by a UV rectangle.
#pragma once

#include "Managed/LudexEngine.UI/UiMasking.h"

namespace LudexEngine
{
    namespace UI
    {
        struct RawImage : MaskableGraphic
        {
            Ref<Texture> m_Texture;
            Rect m_UVRect;

            void _ctor();

            Texture* GetTexture() { return m_Texture; }
            void SetTexture(Texture* value);
            Rect GetUVRect() { return m_UVRect; }
            void SetUVRect(Rect value);
            // The texture; else the material's main texture; else the shared white texture.
            Texture* GetMainTextureImpl();
            // The texture's size times the UV rectangle's, rounded; the anchors collapse to anchor min.
            void SetNativeSizeImpl();
            void OnPopulateMeshImpl(VertexHelper* vh);
            void OnDidApplyAnimationProperties();
        };
    }
}
