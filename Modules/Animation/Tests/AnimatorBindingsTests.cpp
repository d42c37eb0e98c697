// The animator's name hash against zlib's CRC-32, directly and through its internal call.
#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "Modules/Animation/AnimatorBindings.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

void Register_LudexEngine_Animator_StringToHash();

TEST(AnimatorBindingsTest, StringToHashIsZlibsCrc32ReadAsSigned)
{
    // Covers no bytes at all, plain ASCII, a two-byte UTF-8 character and a long name.
    const std::string names[] = {"", "Jump", "Base Layer.Run", "L\xC3\xA4uft", std::string(300, 'x')};
    for (const std::string& name : names)
    {
        // The inner call with Z_NULL returns zlib's starting value for the checksum.
        const uLong expected = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name.data()),
            uInt(name.size()));
        // uLong may be 64 bits wide, so it is cut to 32 before its bits are read as signed.
        EXPECT_EQ(int32_t(uint32_t(expected)), AnimatorBindings::StringToHash(name.data(), name.size())) << name;
    }
    // "Speed" hashes to 3471299058, above 2^31: the int is negative.
    EXPECT_EQ(-823668238, AnimatorBindings::StringToHash("Speed", 5));
    // The bytes stop at the first zero.
    EXPECT_EQ(AnimatorBindings::StringToHash("Idle", 4), AnimatorBindings::StringToHash("Idle\0Walk", 9));

    // The runtime must be up before the call is registered and before NewString makes a string.
    ASSERT_TRUE(ostrel_api_init("AnimatorBindingsTests"));
    Register_LudexEngine_Animator_StringToHash();
    auto* stringToHash = reinterpret_cast<int32_t (*)(ScriptingStringPtr)>(
        const_cast<void*>(ostrel_aot_resolve_icall("LudexEngine.Animator::StringToHash(System.String)")));
    ASSERT_NE(nullptr, stringToHash);
    // A null string gives 0, the same as the empty name.
    EXPECT_EQ(0, stringToHash(nullptr));
    // The managed string holds UTF-16, but the hash is that of its UTF-8 form: six bytes for five
    // characters.
    EXPECT_EQ(AnimatorBindings::StringToHash("L\xC3\xA4uft", 6), stringToHash(ScriptingApi::NewString("L\xC3\xA4uft")));
}
