// The texture sheet module's settings: the stored forms and their normalisation, the row mode of the
// first stored version, and what a reset keeps of the sprite list.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
    // A texture sheet module as older files store it: version 1 kept a "randomRow" bool, which
    // `present` leaves out.
    template<int Version>
    struct StoredUVModule
    {
        // The stored side reports the name of the real module, while ReadConverting matches the
        // fields by their names.
        static const char* GetTypeString() { return "UVModule"; }
        int32_t mode = 0, timeMode = 0;
        float fps = 30.0f;
        int32_t tilesX = 4, tilesY = 4, rowMode = 2;
        bool randomRow = true;
        bool present = true;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The template argument becomes the stored version and also decides the row field
            // below: version 2 writes rowMode, version 1 writes randomRow or, with present false,
            // neither.
            transfer.SetVersion(Version);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            // The bool takes less room than the ints after it, so the stream is padded here before
            // the first of them.
            transfer.Align();
            transfer.Transfer(mode, "mode");
            transfer.Transfer(timeMode, "timeMode");
            transfer.Transfer(fps, "fps");
            transfer.Transfer(tilesX, "tilesX");
            transfer.Transfer(tilesY, "tilesY");
            if (Version >= 2)
                transfer.Transfer(rowMode, "rowMode");
            else if (present)
            {
                particle_serialize::TransferParticleBool(transfer, randomRow, "randomRow");
                transfer.Align();
            }
        }
    };
}

TEST(ParticleTextureSheet, StoredSettingsAreNormalisedAndTheOldRowModeConverts)
{
    Physics2DTests::EnsureEngineStarted();
    {
        // Each value set here lies outside its range and must come back at the nearest limit: mode
        // 5 as 1, timeMode 7 as 2, fps 0 as 0.0001, both tile counts as 1. The untouched rowMode
        // of 2 is valid and passes through.
        StoredUVModule<2> stored;
        stored.mode = 5;
        stored.timeMode = 7;
        stored.fps = 0.0f;
        stored.tilesX = -3;
        stored.tilesY = 0;
        UVModule read(kMemParticles);
        ParticleTests::ReadConverting(stored, read);
        EXPECT_TRUE(read.enabled);
        EXPECT_EQ(1, read.mode);
        EXPECT_EQ(2, read.timeMode);
        EXPECT_FLOAT_EQ(0.0001f, read.fps);
        EXPECT_EQ(1, read.tilesX);
        EXPECT_EQ(1, read.tilesY);
        EXPECT_EQ(2, read.rowMode);
        // Covers the lower limit. The target still holds 1 from the first read, so a result of 0
        // can only come from this one.
        stored.mode = -1;
        ParticleTests::ReadConverting(stored, read);
        EXPECT_EQ(0, read.mode);
    }
    // Version 1 cases: a stored false becomes kCustom, a stored true becomes kRandom, and a file
    // without the field also reads as kRandom.
    const struct
    {
        bool present, randomRow;
        int32_t rowMode;
    } old[] = {{true, false, UVModule::kCustom}, {true, true, UVModule::kRandom}, {false, false, UVModule::kRandom}};
    for (const auto& c : old)
    {
        StoredUVModule<1> stored;
        stored.present = c.present;
        stored.randomRow = c.randomRow;
        UVModule read(kMemParticles);
        // Starts from a mode that no case expects, so a conversion that left rowMode alone would
        // fail, the case without a stored field included.
        read.rowMode = UVModule::kMeshIndex;
        ParticleTests::ReadConverting(stored, read);
        EXPECT_EQ(c.rowMode, read.rowMode) << c.present << c.randomRow;
    }
}

TEST(ParticleTextureSheet, AResetKeepsTheFirstSpriteAndTheRowIsClampedByTheCheck)
{
    UVModule module(kMemParticles);
    // A new module already owns one sprite entry, with instance ID 0, so the list is not empty
    // before anything is assigned.
    ASSERT_EQ(1u, module.sprites.size());
    EXPECT_EQ(0, module.sprites[0].sprite.GetInstanceID());
    module.sprites.resize_initialized(2);
    module.sprites[0].sprite.SetInstanceID(12);
    module.sprites[1].sprite.SetInstanceID(14);
    // Shows that the reset really ran: tilesX falls back to 1 while the first sprite, 12, survives
    // and the second, 14, is dropped.
    module.tilesX = 8;
    module.ResetDefaults();
    ASSERT_EQ(1u, module.sprites.size());
    EXPECT_EQ(12, module.sprites[0].sprite.GetInstanceID());
    EXPECT_EQ(1, module.tilesX);
    EXPECT_FLOAT_EQ(0.9999f, module.frameOverTime.scalar);

    // Four rows give valid indices 0 to 3, so 9 is brought down to 3 and -2 up to 0. The
    // assignments store the raw number; it is CheckConsistency that clamps it.
    module.tilesY = 4;
    module.rowIndex = 9;
    module.CheckConsistency();
    EXPECT_EQ(3, module.rowIndex);
    module.rowIndex = -2;
    module.CheckConsistency();
    EXPECT_EQ(0, module.rowIndex);
}
