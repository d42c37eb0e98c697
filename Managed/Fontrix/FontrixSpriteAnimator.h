// Inline sprite animations: a range of a sprite asset's sprites shown one after the other in place of one
// character of a text, by rewriting that character's quad, one coroutine a character.
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"

namespace Fontrix
{
    struct FNX_Text;

    struct FNX_SpriteAnimator : LudexEngine::MonoBehaviour
    {
        // Character index -> an animation runs for it.
        Ref<FNX_Lookup<bool>> m_animations;
        Ref<FNX_Text> m_TextComponent;

        void _ctor();
        void Awake();
        void OnEnable() {}
        void OnDisable() {}
        void StopAllAnimations();
        // Nothing while the character's animation runs; a negative frame rate plays backwards.
        void DoSpriteAnimation(int32_t currentCharacter, FNX_SpriteAsset* spriteAsset, int32_t start, int32_t end,
            int32_t framerate);
        ostrel::Coroutine DoSpriteAnimationInternal(int32_t currentCharacter, FNX_SpriteAsset* spriteAsset,
            int32_t start, int32_t end, int32_t framerate);
    };
}
