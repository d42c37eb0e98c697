// Texture sheet animation settings: grid tiles or a sprite list.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystemParticles;

struct SpriteData
{
    LUDEX_DECLARE_SERIALIZE(SpriteData)
    PPtr<Object> sprite;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
    }
};

class UVModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(UVModule)

    enum Mode
    {
        kGrid = 0,
        kSprites = 1
    };
    enum TimeMode
    {
        kLifetime = 0,
        kSpeed = 1,
        kFPS = 2
    };
    enum AnimationType
    {
        kWholeSheet = 0,
        kSingleRow = 1
    };
    enum RowMode
    {
        kCustom = 0,
        kRandom = 1,
        kMeshIndex = 2
    };

    struct SpriteFrame
    {
        float uvRect[4];
        float pivotOffset[2];
        float sizeScale[2];

        bool operator==(const SpriteFrame& o) const
        {
            return uvRect[0] == o.uvRect[0] && uvRect[1] == o.uvRect[1] && uvRect[2] == o.uvRect[2] &&
                uvRect[3] == o.uvRect[3] && pivotOffset[0] == o.pivotOffset[0] && pivotOffset[1] == o.pivotOffset[1] &&
                sizeScale[0] == o.sizeScale[0] && sizeScale[1] == o.sizeScale[1];
        }
    };

    explicit UVModule(MemLabelId label) : frameOverTime(label), startFrame(label), sprites(label), spriteFrames(label)
    {
        ResetDefaults();
    }

    void ResetDefaults() override
    {
        enabled = false;
        mode = kGrid;
        timeMode = kLifetime;
        fps = 30.0f;
        frameOverTime.Reset(kMMCCurve, 0.9999f);
        startFrame.Reset(kMMCScalar, 0.0f);
        speedRange = Vector2f(0.0f, 1.0f);
        tilesX = 1;
        tilesY = 1;
        animationType = kWholeSheet;
        rowIndex = 0;
        cycles = 1.0f;
        uvChannelMask = -1;
        rowMode = kRandom;
        flipU = 0.0f;
        flipV = 0.0f;
        // A new first entry is null; an existing first entry keeps its sprite.
        sprites.resize_initialized(1);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        transfer.SetVersion(2);
        TransferModuleBase(transfer);
        transfer.Transfer(mode, "mode");
        mode = mode > 0 ? 1 : 0;
        transfer.Transfer(timeMode, "timeMode");
        timeMode = ClampInt(timeMode, 0, 2);
        transfer.Transfer(fps, "fps");
        fps = ClampFloat(fps, 0.0001f, 100000.0f);
        TransferMinMaxCurveClamped(transfer, frameOverTime, "frameOverTime", 0.0f, 0.9999f);
        TransferMinMaxCurveClamped(transfer, startFrame, "startFrame", 0.0f, 0.9999f);
        TransferVector2(transfer, speedRange, "speedRange");
        speedRange.x = AtLeast(speedRange.x, 0.0f);
        speedRange.y = AtLeast(speedRange.y, 0.0f);
        transfer.Transfer(tilesX, "tilesX");
        tilesX = std::max(tilesX, 1);
        transfer.Transfer(tilesY, "tilesY");
        tilesY = std::max(tilesY, 1);
        transfer.Transfer(animationType, "animationType");
        animationType = animationType > 0 ? 1 : 0;
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        cycles = ClampFloat(cycles, 0.0001f, 100000.0f);
        transfer.Transfer(uvChannelMask, "uvChannelMask");
        transfer.Transfer(rowMode, "rowMode");
        rowMode = ClampInt(rowMode, 0, 2);
        transfer.Transfer(sprites, "sprites");
        transfer.Align();
        transfer.Transfer(flipU, "flipU");
        transfer.Transfer(flipV, "flipV");
        // Version 1 kept the row mode as a bool: random unless it was cleared.
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            if (transfer.IsOldVersion(1))
            {
                bool randomRow = true;
                TransferParticleBool(transfer, randomRow, "randomRow");
                rowMode = randomRow ? kRandom : kCustom;
            }
        }
    }

    // Writes one sheet position in [0, 1) per particle (and 0 into the padding lanes of the last
    // group of four): over the particle's life, by its speed or at the frame rate.
    void Update(const ParticleSystemParticles& ps, float* sheetPositions, int32_t meshCount) const;
    // The mesh index a particle's row follows: its stored index clamped to the meshes, else a draw
    // fixed by its seed.
    static int32_t GetParticleMeshIndex(int32_t meshCount, const ParticleSystemParticles& ps, size_t index);

    // Sprite mode: rebuilds the frame table from the sprite list into `frames` (one record per
    // usable sprite, the first one everywhere when they do not share a texture, one empty record when
    // none is usable) and answers the texture ID of the first sprite's texture (0 when none or not in
    // sprite mode, where `frames` is left as it is).
    uint32_t BuildSpriteFrames(dynamic_array<SpriteFrame>& frames) const;

    // rowIndex into [0, tilesY - 1].
    void CheckConsistency() { rowIndex = std::clamp(rowIndex, 0, std::max(tilesY - 1, 0)); }

    int32_t mode;
    int32_t timeMode;
    float fps;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    Vector2f speedRange;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    int32_t rowMode;
    float flipU;
    float flipV;
    dynamic_array<SpriteData> sprites;
    dynamic_array<SpriteFrame> spriteFrames;
};
