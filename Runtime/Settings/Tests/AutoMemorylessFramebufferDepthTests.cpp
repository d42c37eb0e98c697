// The framebuffer depth policy by memoryless mode, and the flag that scene unloads set.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Settings/AutoMemorylessFramebufferDepth.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Utilities/RuntimeStatic.h"

// Puts temporary settings into the manager slot and reads the policy for each mode with the flag
// on and off. The slot is shared by the whole process, so the test has to put back what it found.
TEST(AutoMemorylessFramebufferDepth, AnswersByModeAndFlagAndScenesUnloadedAllowItAgain)
{
    ObjectModelTests::EnsureObjectModelStarted();
    AutoMemorylessFramebufferDepth* flag = GetAutoMemorylessFramebufferDepth();
    ASSERT_NE(nullptr, flag) << "made at start-up";
    EXPECT_TRUE(flag->IsAllowed());
    PlayerSettings* settings = ObjectModelTests::NewTestObject<PlayerSettings>();
    settings->Reset();
    Object* previous = GetManagerFromContext(kPlayerSettings);
    SetManagerInContext(kPlayerSettings, settings);

    struct Case
    {
        int mode;
        bool allowed;
        bool use;
        bool forced;
    };
    // Mode 1 uses memoryless depth whatever the flag says, and it alone counts as forced. Mode 2
    // follows the flag. Modes 0, 3 and -1 never use it, so values outside the known range act like
    // 0.
    const Case cases[] = {
        {0, true, false, false},
        {0, false, false, false},
        {1, true, true, true},
        {1, false, true, true},
        {2, true, true, false},
        {2, false, false, false},
        {3, true, false, false},
        {-1, true, false, false},
    };
    for (const Case& c : cases)
    {
        settings->framebufferDepthMemorylessMode = c.mode;
        flag->Set(c.allowed);
        EXPECT_EQ(c.use, flag->ShouldUseMemorylessDepth()) << c.mode << " " << c.allowed;
        EXPECT_EQ(c.forced, IsFramebufferDepthMemorylessForced()) << c.mode;
    }

    // A grab clears the flag until the next scene unload, whichever scene it is.
    settings->framebufferDepthMemorylessMode = 2;
    flag->Set(false);
    EXPECT_FALSE(flag->ShouldUseMemorylessDepth());
    // The number is an arbitrary scene handle; the flag is set again without a look at it.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(12345);
    EXPECT_TRUE(flag->ShouldUseMemorylessDepth());

    // The flag is still set at this point, so the false answer can only come from the missing
    // settings.
    SetManagerInContext(kPlayerSettings, nullptr);
    EXPECT_FALSE(flag->ShouldUseMemorylessDepth()) << "no settings: never";
    SetManagerInContext(kPlayerSettings, previous);
    // Destroyed after the slot is restored, so the slot never holds a destroyed object.
    Object::DestroyObject(settings);
}

// Pins how the holder is registered: memory label, 16-byte alignment, empty names and start order
// 0.
TEST(AutoMemorylessFramebufferDepth, HolderUsesTheDefaultLabelAndStartsAtOrderZero)
{
    RuntimeStaticBase& holder = GetAutoMemorylessFramebufferDepthHolder();
    EXPECT_EQ(kMemDefault.identifier, holder.GetLabel().identifier);
    EXPECT_EQ(16u, holder.GetAlignment());
    EXPECT_STREQ("", holder.GetAreaName());
    EXPECT_STREQ("", holder.GetObjectName());
    EXPECT_EQ(0, holder.GetRegistration().order);
}
