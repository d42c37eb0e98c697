// The quality levels: the six defaults and their streamed form read back.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    QualitySettings* ProduceQualitySettings()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0,
            kMemBaseObject, kCreateObjectDefault));
    }
}

TEST(QualitySettings, DefaultLevelsAndTheirStreamedFormReadBack)
{
    QualitySettings* written = ProduceQualitySettings();
    EXPECT_EQ(0, written->GetLevelCount());
    EXPECT_EQ("Very Low", written->GetCurrent().name);
    written->Reset();
    ASSERT_EQ(6, written->GetLevelCount());
    EXPECT_EQ(5, written->GetCurrentIndex());
    const char* const names[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    const bool vegetation[6] = {false, false, false, true, true, true};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(names[i], written->GetLevels()[i].name);
        EXPECT_EQ(vegetation[i] ? 1 : 0, (written->SetCurrentIndex(i), written->GetCurrentPassFlags())) << i;
    }
    const QualitySetting& veryLow = written->GetLevels()[0];
    EXPECT_EQ(15.0f, veryLow.shadowDistance);
    EXPECT_EQ(0.33333334f, veryLow.shadowCascade2Split);
    EXPECT_EQ(0.46666667f, veryLow.shadowCascade4Split.z);
    EXPECT_EQ(255, written->GetLevels()[5].skinWeights);
    EXPECT_EQ(4096, written->GetLevels()[5].particleRaycastBudget);

    written->SetCurrentIndex(2);
    written->GetLevels()[4].asyncUploadBufferSize = 32;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        written->VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    // Every field is four bytes or an aligned run of bools; the name's bytes are padded.
    EXPECT_EQ(0u, bytes.size() % 4);
    QualitySettings* read = ProduceQualitySettings();
    MemoryCacheReader source(bytes);
    StreamedReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    read->VirtualTransfer(transfer);
    ASSERT_EQ(6, read->GetLevelCount());
    EXPECT_EQ(2, read->GetCurrentIndex());
    EXPECT_EQ("Very High", read->GetLevels()[4].name);
    EXPECT_EQ(32, read->GetLevels()[4].asyncUploadBufferSize);
    EXPECT_EQ(1.5f, read->GetLevels()[4].lodBias);
    EXPECT_TRUE(read->GetLevels()[3].softVegetation);

    // An index outside the list reads as a default level.
    read->SetCurrentIndex(9);
    EXPECT_EQ("Very Low", read->GetCurrent().name);
    Object::DestroyObject(read);
    Object::DestroyObject(written);
}
