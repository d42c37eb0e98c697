// What GUI drawing shares: the GUI materials and the clip texture, made on first request and
// forgotten at shutdown; the default font of styles without one; the default skin.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class Material;
class Texture2D;
namespace TextRendering
{
    class Font;
}

Material* GetGUIBlitMaterial();
Material* GetGUIBlendMaterial();
Material* GetGUIClipTextMaterial();
Material* GetGUIRoundedRectMaterial();
// "LudexGUIClip": 16 x 16 single-channel texels, 0 on the outer frame and 255 inside.
Texture2D* GetGUIClipTexture();

// The font of styles without a font of their own; null puts the built-in one back.
void SetGUIUserDefaultFont(TextRendering::Font* font);
TextRendering::Font* GetGUIUserDefaultFont();
// The built-in default font; null (logged) when it cannot be loaded.
TextRendering::Font* GetGUIBuiltinDefaultFont();

// The managed object of the built-in skin "GameSkin/GameSkin.guiskin"; null (logged) without it.
ScriptingObjectPtr GetGUIDefaultSkin();

void CleanupGUIResources();
