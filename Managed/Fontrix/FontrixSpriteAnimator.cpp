/*
 * Plays a range of sprites in place of one character by overwriting the four vertices and texture
 * coordinates of its quad on a timer. DoSpriteAnimation records the character in m_animations and
 * starts a coroutine, which loops until the text is gone or StopAllAnimations ends it. The
 * coroutine works on the text's own mesh arrays, so the text must be laid out before its first
 * frame is read.
 */
#include "Managed/Fontrix/FontrixSpriteAnimator.h"

#include <cmath>
#include <limits>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/LudexEngine.CoreModule/Application.h"

namespace Fontrix
{
    using LudexEngine::Vector2;
    using LudexEngine::Vector3;

    namespace
    {
        void UpdateTextGeometry(FNX_Text* text, LudexEngine::Mesh* mesh, int32_t index)
        {
            // The two kinds of text push their geometry through separate methods; a text of
            // neither kind is left alone.
            if (auto* ui = ostrel::As<FNX_UIText>(text))
                ui->UpdateGeometry(mesh, index);
            else if (auto* world = ostrel::As<FNX_MeshText>(text))
                world->UpdateGeometry(mesh, index);
        }
    }

    void FNX_SpriteAnimator::_ctor()
    {
        m_animations = ostrel::New<FNX_Lookup<bool>>();
    }

    void FNX_SpriteAnimator::Awake()
    {
        m_TextComponent = GetComponent<FNX_Text>();
    }

    // Clearing the record along with the coroutines lets the same characters be animated again;
    // the quads keep the last sprite written.
    void FNX_SpriteAnimator::StopAllAnimations()
    {
        StopAllCoroutines();
        m_animations->Clear();
    }

    void FNX_SpriteAnimator::DoSpriteAnimation(int32_t currentCharacter, FNX_SpriteAsset* spriteAsset, int32_t start,
        int32_t end, int32_t framerate)
    {
        if (m_animations->ContainsKey(uint32_t(currentCharacter)))
            return;
        ostrel::Coroutine routine = DoSpriteAnimationInternal(currentCharacter, spriteAsset, start, end, framerate);
        StartCoroutine(routine);
        m_animations->Add(uint32_t(currentCharacter), true);
    }

    ostrel::Coroutine FNX_SpriteAnimator::DoSpriteAnimationInternal(int32_t currentCharacter,
        FNX_SpriteAsset* spriteAsset, int32_t start, int32_t end, int32_t framerate)
    {
        // Holds the asset in the coroutine's own frame, since the loop uses it across many yields.
        Ref<FNX_SpriteAsset> asset = spriteAsset;
        // Waits one step, so the layout is read after the call that started the animation has
        // finished.
        co_yield nullptr;
        if (!LudexEngine::Object::op_Implicit(m_TextComponent))
            co_return;

        int32_t currentFrame = start;
        const int32_t spriteCount = asset->get_spriteCharacterTable()->get_Count();
        // The end is inclusive: with 10 sprites, an end of 12 becomes 9.
        if (end >= spriteCount)
            end = spriteCount - 1;
        FNX_TextInfo* textInfo = m_TextComponent->m_textInfo;
        // The placement is copied once and reused for each sprite. The mesh info is copied too,
        // but its arrays are reached through references, so writes below land in the text's
        // buffers.
        const FNX_CharacterInfo character = (*textInfo->characterInfo)[currentCharacter];
        const int32_t materialIndex = character.materialReferenceIndex;
        const int32_t vertexIndex = character.vertexIndex;
        const FNX_MeshInfo meshInfo = (*textInfo->meshInfo)[materialIndex];
        float elapsed = 0.0f;
        // A rate of 0 gives an infinite frame time that elapsed never exceeds, so the quad stays
        // as laid out; -20 gives 0.05 seconds.
        const float frameTime = framerate == 0
            ? std::numeric_limits<float>::infinity()
            : 1.0f / std::abs(float(framerate));
        for (;;)
        {
            // A destroyed text took its meshes with it.
            if (!LudexEngine::Object::op_Implicit(m_TextComponent))
                co_return;
            // Time beyond the frame time is dropped and one sprite at most is shown per step: at
            // rate 10 with steps of 0.04 s, a sprite lasts 0.12 s.
            if (elapsed > frameTime)
            {
                elapsed = 0.0f;
                FNX_SpriteCharacter* sprite = asset->get_spriteCharacterTable()->get_Item(currentFrame);
                LudexEngine::TextCore::Glyph* glyph = sprite->get_glyph();
                const LudexEngine::TextCore::GlyphMetrics m = glyph->metrics;
                // A sprite of no height shows at no size, as in the layout, rather than divided by zero.
                const float scale = m.height != 0.0f
                    ? character.fontAsset->m_faceInfo.ascentLine / m.height * sprite->get_scale() * character.scale
                    : 0.0f;
                const float x = character.origin, y = character.baseLine;
                // Bearings are measured from the origin and baseline: height 40, vertical bearing
                // 30 and scale 0.5 put the bottom 5 below the baseline and the top 15 above it.
                const Vector3 bl{x + m.horizontalBearingX * scale, y + (m.horizontalBearingY - m.height) * scale, 0};
                const Vector3 tl{bl.x, y + m.horizontalBearingY * scale, 0};
                const Vector3 tr{x + (m.horizontalBearingX + m.width) * scale, tl.y, 0};
                const Vector3 br{tr.x, bl.y, 0};
                (*meshInfo.vertices)[vertexIndex] = bl;
                (*meshInfo.vertices)[vertexIndex + 1] = tl;
                (*meshInfo.vertices)[vertexIndex + 2] = tr;
                (*meshInfo.vertices)[vertexIndex + 3] = br;

                const LudexEngine::TextCore::GlyphRect r = glyph->glyphRect;
                // Float sizes keep the divisions below from being integer ones: x 64 on a sheet
                // 256 wide gives 0.25, not 0.
                const float w = float(asset->m_spriteSheet->get_width()), h = float(asset->m_spriteSheet->get_height());
                (*meshInfo.uv0)[vertexIndex] = Vector2{r.x / w, r.y / h};
                (*meshInfo.uv0)[vertexIndex + 1] = Vector2{r.x / w, (r.y + r.height) / h};
                (*meshInfo.uv0)[vertexIndex + 2] = Vector2{(r.x + r.width) / w, (r.y + r.height) / h};
                (*meshInfo.uv0)[vertexIndex + 3] = Vector2{(r.x + r.width) / w, r.y / h};

                if (LudexEngine::Mesh* mesh = m_TextComponent->MeshOfBuffer(materialIndex))
                {
                    mesh->set_vertices(meshInfo.vertices);
                    mesh->set_uv(meshInfo.uv0);
                    UpdateTextGeometry(m_TextComponent, mesh, materialIndex);
                }

                // For start 3 and end 5, forward play shows 3, 4, 5, 3; backward play also opens
                // with the start: 3, 5, 4, 3.
                if (framerate > 0)
                    currentFrame = currentFrame < end ? currentFrame + 1 : start;
                else
                    currentFrame = currentFrame > start ? currentFrame - 1 : end;
            }
            elapsed += LudexEngine::Time::get_deltaTime();
            co_yield nullptr;
        }
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_SpriteAnimator, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(m_animations, Private)
    OSTREL_FIELD(m_TextComponent, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, OnEnable, OnDisable, StopAllAnimations, DoSpriteAnimation, DoSpriteAnimationInternal)
}
// clang-format on
