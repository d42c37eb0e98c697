// The texture-sheet animation update: one sheet position in [0, 1) per particle, over the particle's
// life, by its speed or at a frame rate, wrapped into the sheet or into the particle's row.
#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
    // Each constant is added to a particle's own seed, which gives the frame curve, the start
    // frame, the row and the mesh index separate draws that stay the same from one update to the
    // next.
    const uint32_t kUVFrameSeed = 0x13740583u;
    const uint32_t kUVStartFrameSeed = 0x56B3DBB0u;
    const uint32_t kUVRowSeed = 0xAF502044u;
    const uint32_t kUVMeshIndexSeed = 0xBC524E5Fu;

    // F - floor(F), the floor as a truncation corrected downwards. A value that rounds up to 1 (F just
    // below 0) stays on the last frame; a position that is not a number starts the sheet.
    float UVWrap(float f)
    {
        // Infinity minus its own truncation is not a number, so such input is turned away before
        // the arithmetic.
        if (!std::isfinite(f))
            return 0.0f;
        float t = std::trunc(f);
        // Truncation goes towards zero, so negative input needs one more step down: -0.25
        // truncates to 0, t becomes -1 and the result is 0.75.
        if (t > f)
            t -= 1.0f;
        return std::min(f - t, 0.99999994f);
    }
}

// The draw is computed first and a stored index replaces it. Update calls this only with meshCount
// of at least 1, which the clamp to meshCount - 1 relies on.
int32_t UVModule::GetParticleMeshIndex(int32_t meshCount, const ParticleSystemParticles& ps, size_t i)
{
    Rand random(ps.randomSeed[i] + kUVMeshIndexSeed);
    // The max keeps the modulo from dividing by zero.
    int32_t index = int32_t(random.Get() % uint32_t(std::max(meshCount, 1)));
    // A stored -1 means no index was assigned. Others are clamped: with 3 meshes, a stored 7 gives
    // 2.
    if (ps.usesMeshIndex && i < ps.meshIndex.size() && ps.meshIndex[i] != -1)
        index = std::min(std::max(ps.meshIndex[i], 0), meshCount - 1);
    return index;
}

void UVModule::Update(const ParticleSystemParticles& ps, float* sheetPositions, int32_t meshCount) const
{
    const size_t n = ps.array_size();
    if (n == 0 || sheetPositions == nullptr)
        return;
    const size_t n4 = RoundUpToFour(n);
    // The padding lanes of the last group start the sheet.
    for (size_t i = n; i < n4; ++i)
        sheetPositions[i] = 0.0f;

    // Frame rate becomes sheets per second: 30 fps on 4 by 4 tiles gives 30 / 16 = 1.875. An
    // unknown time mode is treated as frame rate.
    float K = timeMode == kFPS || (timeMode != kLifetime && timeMode != kSpeed) ? fps / float(tilesX * tilesY) : cycles;
    // Speed input is clamped to 1 inclusive. Without this factor, one cycle at top speed would
    // reach exactly 1 and wrap back to the first frame.
    if (timeMode == kSpeed)
        K *= 0.99999899f;
    const std::pair<float, float> speedScale = CalculateInverseLerpScaleOffset({speedRange.x, speedRange.y});

    const bool singleRow = mode != kSprites && animationType == kSingleRow;
    // This is the height of one row, 1 / tilesY: for 4 by 2 tiles it is 1/8 * 4 = 0.5.
    const float h = (1.0f / (float(tilesX) * float(tilesY))) * float(tilesX);
    // Transfer stores rowIndex unclamped, so the row is limited here without changing the setting.
    const int32_t customRow = rowIndex < 0 ? 0 : std::min(rowIndex, tilesY - 1);
    const float customStart = std::floor(h * float(customRow) * float(tilesY)) * h;
    const float meshReciprocal = meshCount >= 1 ? 1.0f / float(meshCount) : 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t seed = ps.randomSeed[i];
        float input;
        // Input is normalised age for lifetime, 0 to 1 within speedRange for speed, and otherwise
        // elapsed seconds. For the last, 50 percent of life with an inverse lifetime of 0.5 gives
        // 0.5 / 0.5 = 1 second.
        if (timeMode == kLifetime)
            input = ps.agePercent[i] * 0.01f;
        else if (timeMode == kSpeed)
        {
            const float vx = ps.velocity[0][i] + ps.animatedVelocity[0][i];
            const float vy = ps.velocity[1][i] + ps.animatedVelocity[1][i];
            const float vz = ps.velocity[2][i] + ps.animatedVelocity[2][i];
            const float s = vx * vx + vy * vy + vz * vz;
            const float speed = s == 0.0f ? 0.0f : std::sqrt(s);
            input = std::clamp(speed * speedScale.first + speedScale.second, 0.0f, 1.0f);
        }
        else
            input = std::max(ps.agePercent[i] * 0.01f / ps.invStartLifetime[i], 0.0f);
        // The start is a fraction of the sheet, not a frame number, and is read at time 0 so that
        // it stays fixed over the particle's life.
        const float S = startFrame.Evaluate(0.0f, SeededRandom01(seed, kUVStartFrameSeed));
        // Over lifetime the curve gives the frame; by speed and frame rate the input runs at K.
        const float F = timeMode == kLifetime
            ? S + K * frameOverTime.Evaluate(input, SeededRandom01(seed, kUVFrameSeed))
            : S + input * K;
        const float w = UVWrap(F);
        if (!singleRow)
        {
            sheetPositions[i] = w;
            continue;
        }
        float rowStart = customStart;
        // The row depends only on the seed, so a particle keeps it for life. A draw of 0.7 with 4
        // rows gives floor(2.8) = 2 and a start of 0.5.
        if (rowMode == kRandom)
            rowStart = std::floor(SeededRandom01(seed, kUVRowSeed) * float(tilesY)) * h;
        else if (rowMode == kMeshIndex)
        {
            const float index = meshCount >= 1 ? float(GetParticleMeshIndex(meshCount, ps, i)) : 0.0f;
            // Meshes are spread over the rows: with 2 meshes and 4 rows, index 1 gives floor(0.5 *
            // 1 * 4) = 2.
            rowStart = std::floor(meshReciprocal * index * float(tilesY)) * h;
        }
        // The span is h apart from float rounding at this start. With 4 rows, row 2 and w = 0.5,
        // the position is 0.5 + 0.5 * 0.25 = 0.625.
        const float span = (h + rowStart) - rowStart;
        sheetPositions[i] = rowStart + w * span;
    }
}

uint32_t UVModule::BuildSpriteFrames(dynamic_array<SpriteFrame>& frames) const
{
    if (!enabled || mode != kSprites)
        return 0;
    // The table is sized for the case where each sprite is usable; skipped entries leave no gaps,
    // and the unwritten tail is cut off below.
    frames.resize_uninitialized(sprites.size());
    size_t written = 0;
    const SpriteRenderData* firstData = nullptr;
    const Texture* firstTexture = nullptr;
    float referenceWidth = -1.0f;
    bool sameTexture = true;
    for (const SpriteData& entry : sprites)
    {
        Object* object = PPtr<Object>::FromInstanceID(entry.sprite.GetInstanceID());
        if (object == nullptr || !object->Is<Sprite>())
            continue;
        const Sprite& sprite = *static_cast<const Sprite*>(object);
        const SpriteRenderData& data = sprite.GetRenderData();
        // This is set before the texture test, so the returned ID belongs to the first sprite that
        // resolves, even if that sprite has no texture.
        if (firstData == nullptr)
            firstData = &data;
        const float scale = data.downscaleMultiplier;
        const float x = data.textureRect.x * scale, y = data.textureRect.y * scale;
        const float width = data.textureRect.width * scale, height = data.textureRect.height * scale;
        const Texture* texture = data.texture;
        // A sprite without a texture gets no record, yet it still counts as a texture mismatch and
        // makes the remaining frames collapse to the first.
        if (texture == nullptr)
        {
            sameTexture = false;
            continue;
        }
        if (referenceWidth < 0.0f)
        {
            firstTexture = texture;
            referenceWidth = width;
        }
        else if (texture != firstTexture)
            sameTexture = false;
        const float w = float(texture->GetDataWidth()), h = float(texture->GetDataHeight());
        SpriteFrame& frame = frames[written++];
        frame.uvRect[0] = w != 0.0f ? x / w : 0.0f;
        frame.uvRect[1] = h != 0.0f ? y / h : 0.0f;
        frame.uvRect[2] = w != 0.0f ? (x + width) / w : 0.0f;
        frame.uvRect[3] = h != 0.0f ? (y + height) / h : 0.0f;
        frame.pivotOffset[0] = 0.5f - sprite.GetPivot().x;
        frame.pivotOffset[1] = 0.5f - sprite.GetPivot().y;
        // Both axes divide by the first textured sprite's width, which keeps proportions: after a
        // first width of 32, a 64 by 32 sprite gets 2 and 1.
        frame.sizeScale[0] = referenceWidth != 0.0f ? width / referenceWidth : 1.0f;
        frame.sizeScale[1] = referenceWidth != 0.0f ? height / referenceWidth : 1.0f;
    }
    if (written > 0)
    {
        frames.resize_uninitialized(written);
        // One texture is drawn: frames on another would show the wrong part of it.
        if (written >= 2 && !sameTexture)
            for (size_t i = 1; i < written; ++i)
                frames[i] = frames[0];
    }
    else
    {
        frames.resize_uninitialized(1);
        frames[0] = SpriteFrame{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    }
    if (firstData == nullptr)
        return 0;
    const Texture* texture = firstData->texture;
    return texture ? uint32_t(texture->GetTextureID()) : 0u;
}
