// The package's settings asset, so far only what the font search reads: the package version, the default
// font asset and the fallback font assets searched after a font asset's own. Installed with SetInstance
// until it is loaded from the resources.
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"

namespace Fontrix
{
    struct FNX_FontAsset;

    struct FNX_Settings : LudexEngine::ScriptableObject
    {
        static inline Ref<FNX_Settings> s_Instance;

        Ref<FNX_FontAsset> m_defaultFontAsset;
        Ref<List<FNX_FontAsset*>> m_fallbackFontAssets;

        void _ctor() { ScriptableObject::_ctor(); }
        static System::String* get_version();
        static void SetInstance(FNX_Settings* settings) { s_Instance = settings; }
        // Null-safe: none without a settings asset.
        static FNX_Settings* GetSettings() { return s_Instance.Get(); }
        static FNX_FontAsset* GetFontAsset();
        // Null without a settings asset.
        static List<FNX_FontAsset*>* GetFallbackFontAssets();
    };
}
