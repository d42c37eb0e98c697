// What GUI drawing shares: the GUI materials and the clip texture, made on first request and
// forgotten at shutdown; the default skin.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class Material;
class Texture2D;

Material* GetGUIBlitMaterial();
Material* GetGUIBlendMaterial();
Material* GetGUIClipTextMaterial();
Material* GetGUIRoundedRectMaterial();
// "LudexGUIClip": 16 x 16 single-channel texels, 0 on the outer frame and 255 inside.
Texture2D* GetGUIClipTexture();

// The managed object of the built-in skin "GameSkin/GameSkin.guiskin"; null (logged) without it.
ScriptingObjectPtr GetGUIDefaultSkin();

void CleanupGUIResources();
