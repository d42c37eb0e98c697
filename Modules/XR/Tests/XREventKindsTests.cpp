// The example, experience and gesture kinds: printing, the older example tables, change
// notifications once per frame, and gestures queued until the next update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/XR/Subsystems/Events/XRExampleSubsystem.h"
#include "Modules/XR/Subsystems/Events/XRExperienceSubsystem.h"
#include "Modules/XR/Subsystems/Events/XRGestureSubsystem.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Testing/LogCapture.h"

namespace
{
    // Checks how the example, experience and gesture kinds pass provider calls and events to
    // handlers, using instances that are built by hand instead of by the manager. XRKindInstance
    // sets up the interfaces, the frame steps and a lifecycle that succeeds, and deletes the
    // instance at the end unless a handler has already done so. Events are posted first and
    // delivered later: gestures in the early update step, experience changes after present. The
    // handlers write short strings into a shared vector, which each test that reads it clears
    // first, and the static handlers are set back to null after use.
    int32_t XRLifecycleOk(LudexSubsystemHandle, void*)
    {
        return 0;
    }
    void XRLifecycleEnd(LudexSubsystemHandle, void*) {}

    // An instance of a kind with a lifecycle that always succeeds.
    template<typename Descriptor>
    struct XRKindInstance
    {
        XRKindInstance()
        {
            XRSubsystemManager::RegisterInterfacesAndDiscover();
            GetXRCallbacks().InstallSteps();
            descriptor.id = "E";
            // The two calls that return a result answer 0, which lets Start succeed in the tests;
            // the two that end things have nothing to report.
            descriptor.lifecycle = {nullptr, &XRLifecycleOk, &XRLifecycleOk, &XRLifecycleEnd, &XRLifecycleEnd};
            instance = descriptor.CreateSubsystem();
            // The link is set by hand because the manager did not create this instance. The
            // printed name "E" is reached through it.
            instance->descriptor = &descriptor;
        }
        ~XRKindInstance()
        {
            // A handler may have destroyed the instance and cleared this pointer, and then there
            // is nothing left to stop or delete. Otherwise the instance goes here, before the
            // descriptor member that it points to.
            if (instance == nullptr)
                return;
            instance->Stop();
            LUDEX_DELETE(instance, kMemVR);
        }
        // A copy would hold the same instance and delete it a second time, and that instance would
        // still point to the descriptor of the original.
        XRKindInstance(const XRKindInstance&) = delete;
        XRKindInstance& operator=(const XRKindInstance&) = delete;
        Descriptor descriptor;
        XRSubsystem* instance = nullptr;
    };

    LudexXRExampleValuesV1 s_XROldValues = {};
    int32_t XROldGetValues(LudexSubsystemHandle, void*, LudexXRExampleValuesV1* values)
    {
        // Keeps what arrived in the old record. The 5 is neither success nor one of the usual
        // error answers, so a caller that sees it knows that the provider's own result came
        // through unchanged.
        s_XROldValues = *values;
        return 5;
    }

    std::vector<std::string> s_XRKindEvents;
    void XRRecordExperience(XRExperienceSubsystem&, bool boundary)
    {
        s_XRKindEvents.push_back(boundary ? "boundary" : "type");
    }
    void XRRecordGesture(XRGestureSubsystem&, int32_t type, const void* payload)
    {
        // Writes the type and the first payload byte, so a Tapped gesture with first byte 3
        // becomes "16:3". The payload must not be null here.
        s_XRKindEvents.push_back(std::to_string(type) + ":" + std::to_string(*static_cast<const uint8_t*>(payload)));
    }
}

namespace
{
    // Destroys the instance whose event it receives, as a script's handler may.
    XRSubsystem** s_XRInstanceToDestroy = nullptr;
    void XRDestroyInstance(XRSubsystem& instance)
    {
        // The event is recorded before the delete, since the reference is dead afterwards.
        // Deleting through the pointer to the owner's pointer lets the owner see null and skip its
        // own delete.
        s_XRKindEvents.push_back("destroyed");
        ASSERT_EQ(&instance, *s_XRInstanceToDestroy);
        LUDEX_DELETE(*s_XRInstanceToDestroy, kMemVR);
        *s_XRInstanceToDestroy = nullptr;
    }
    void XRDestroyOnExperience(XRExperienceSubsystem& experience, bool)
    {
        XRDestroyInstance(experience);
    }
    void XRDestroyOnGesture(XRGestureSubsystem& gestures, int32_t, const void*)
    {
        XRDestroyInstance(gestures);
    }
}

TEST(XREventKinds, AHandlerThatDestroysItsSubsystemEndsTheDelivery)
{
    s_XRKindEvents.clear();
    {
        XRKindInstance<XRGestureSubsystemDescriptor> kind;
        auto* gestures = static_cast<XRGestureSubsystem*>(kind.instance);
        ASSERT_EQ(gestures->Start(), 0);
        uint8_t payload[72] = {};
        // Three gestures wait, but the handler destroys the subsystem on the first. The delivery
        // loop has to notice this and stop, because the queue went with the instance; a second
        // "destroyed" from this block would mean that it carried on.
        for (int i = 0; i < 3; ++i)
            XRGestureSubsystem::PostEvent<kLudexXRGestureTapped, kLudexXRGestureTappedSize>(gestures, payload);
        s_XRInstanceToDestroy = &kind.instance;
        XRGestureSubsystem::SetGestureHandler(&XRDestroyOnGesture);
        XREarlyUpdateStep();
        XRGestureSubsystem::SetGestureHandler(nullptr);
        EXPECT_EQ(kind.instance, nullptr);
    }
    {
        XRKindInstance<XRExperienceSubsystemDescriptor> kind;
        auto* experience = static_cast<XRExperienceSubsystem*>(kind.instance);
        ASSERT_EQ(experience->Start(), 0);
        // Two changes are pending for the same step, so there is a second event that must not be
        // raised once the first has destroyed the instance.
        XRExperienceSubsystem::NotifyExperienceTypeChanged(experience);
        XRExperienceSubsystem::NotifyBoundaryChanged(experience);
        s_XRInstanceToDestroy = &kind.instance;
        XRExperienceSubsystem::SetChangedHandler(&XRDestroyOnExperience);
        XRPostPresentStep();
        XRExperienceSubsystem::SetChangedHandler(nullptr);
        EXPECT_EQ(kind.instance, nullptr);
    }
    s_XRInstanceToDestroy = nullptr;
    EXPECT_EQ(s_XRKindEvents, (std::vector<std::string>{"destroyed", "destroyed"}));
}

TEST(XRExample, PrintsItsValuesAndOlderTablesReachTheCurrentProvider)
{
    XRKindInstance<XRExampleSubsystemDescriptor> example;
    LogCapture log;
    const bool yes = true;
    EXPECT_EQ(XRExampleSubsystem::PrintBool(example.instance, &yes), 0);
    EXPECT_EQ(XRExampleSubsystem::PrintValues(example.instance, "tag"), 0);
    // No provider is registered yet, so PrintValues shows zeros and an empty string, while
    // PrintBool shows the value it was handed.
    EXPECT_EQ(log.ConsoleText(),
        "name: E\ntheBool:1\n\n[tag] name: E\ntheBool:0\ntheFloat:0.000000\ntheString:\n"
        "theDouble:0.000000\n\n");
    EXPECT_EQ(XRExampleSubsystem::PrintBool(example.instance, nullptr), 2);
    EXPECT_EQ(XRExampleSubsystem::PrintValues(nullptr, "tag"), 2);

    auto* oldest = static_cast<LudexXRExampleInterfaceV1*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRExampleInterfaceGUIDV1));
    ASSERT_NE(oldest, nullptr);
    // Only the function that gets values is given. The null one checks that registration keeps the
    // default for it.
    const LudexXRExampleProviderV1 provider = {nullptr, &XROldGetValues, nullptr};
    ASSERT_EQ(oldest->RegisterProvider(example.instance, &provider), 0);
    EXPECT_EQ(oldest->RegisterProvider(example.instance, nullptr), 2);
    const LudexXRExampleProvider& current = static_cast<XRExampleSubsystem*>(example.instance)->GetProvider();
    LudexXRExampleValues values = {true, 42, 99};
    // The call goes through the current table, whose entry converts the newer record to the old
    // shape, calls the old function and hands its 5 back.
    EXPECT_EQ(current.GetValues(example.instance, current.userData, &values), 5);
    EXPECT_TRUE(s_XROldValues.flag);
    EXPECT_EQ(s_XROldValues.number, 42);
    // A null function keeps the default.
    EXPECT_EQ(current.SetValues(example.instance, current.userData, nullptr), 0);
}

TEST(XRExperience, NotificationsRaiseOneEventPerFrameAndBoundaryRequestsAreChecked)
{
    XRKindInstance<XRExperienceSubsystemDescriptor> kind;
    auto* experience = static_cast<XRExperienceSubsystem*>(kind.instance);
    s_XRKindEvents.clear();
    XRExperienceSubsystem::SetChangedHandler(&XRRecordExperience);
    // This notification comes before Start. The flag can be seen once the subsystem runs, but the
    // next step raises no event for it; only changes reported while running do that.
    XRExperienceSubsystem::NotifyExperienceTypeChanged(experience);
    ASSERT_EQ(experience->Start(), 0);
    EXPECT_TRUE(experience->HasExperienceTypeChanged());
    XRPostPresentStep();
    EXPECT_TRUE(s_XRKindEvents.empty());
    XRExperienceSubsystem::NotifyExperienceTypeChanged(experience);
    XRExperienceSubsystem::NotifyExperienceTypeChanged(experience);
    XRExperienceSubsystem::NotifyBoundaryChanged(experience);
    // Two type notifications merge into one event. The second step finds nothing pending, which
    // shows that the flags are cleared when the events are raised.
    XRPostPresentStep();
    XRPostPresentStep();
    EXPECT_EQ(s_XRKindEvents, (std::vector<std::string>{"type", "boundary"}));

    float* points = nullptr;
    EXPECT_EQ(XRExperienceSubsystem::AllocateBoundaryPoints(experience, experience, 4, &points), 0);
    ASSERT_NE(points, nullptr);
    // Each point takes three floats, so 4 points give 12. The refused request for 9 would have
    // given 27, so the unchanged size shows that it did not touch the array.
    EXPECT_EQ(experience->GetBoundaryPoints().size(), 12u);
    float* again = points;
    EXPECT_EQ(XRExperienceSubsystem::AllocateBoundaryPoints(experience, experience, 9, &again), 2);
    EXPECT_EQ(experience->GetBoundaryPoints().size(), 12u);
    float* other = nullptr;
    EXPECT_EQ(XRExperienceSubsystem::AllocateBoundaryPoints(experience, nullptr, 2, &other), 2);
    EXPECT_EQ(other, nullptr);
    XRExperienceSubsystem::SetChangedHandler(nullptr);
}

TEST(XRGesture, AFullQueueDropsGesturesAndAStoppedSubsystemKeepsWhatIsQueued)
{
    XRKindInstance<XRGestureSubsystemDescriptor> kind;
    auto* gestures = static_cast<XRGestureSubsystem*>(kind.instance);
    s_XRKindEvents.clear();
    XRGestureSubsystem::SetGestureHandler(&XRRecordGesture);
    uint8_t payload[72] = {};
    // 84 bytes a gesture: 48 fit in 4,096; the 49th and later are dropped and still answer 0.
    for (int i = 0; i < 50; ++i)
    {
        // The same buffer is reused for each gesture, so the bytes must be copied when it is
        // posted; otherwise the first gesture delivered would not still carry 0.
        payload[0] = uint8_t(i);
        // The extra parentheses keep the macro from splitting its argument at the comma between
        // the template arguments.
        EXPECT_EQ((XRGestureSubsystem::PostEvent<kLudexXRGestureTapped, kLudexXRGestureTappedSize>(gestures, payload)),
            0);
    }
    EXPECT_EQ((XRGestureSubsystem::PostEvent<kLudexXRGestureHold, kLudexXRGestureHoldSize>(gestures, nullptr)), 2);
    // The subsystem has not started, so this step delivers nothing and leaves the queue as it is.
    // After Start the same step brings 48 gestures, numbered 0 to 47: the oldest are kept and the
    // late ones are lost.
    XREarlyUpdateStep();
    EXPECT_TRUE(s_XRKindEvents.empty());
    ASSERT_EQ(gestures->Start(), 0);
    XREarlyUpdateStep();
    ASSERT_EQ(s_XRKindEvents.size(), 48u);
    EXPECT_EQ(s_XRKindEvents.front(), "16:0");
    EXPECT_EQ(s_XRKindEvents.back(), "16:47");

    s_XRKindEvents.clear();
    payload[0] = 9;
    XRGestureSubsystem::PostEvent<kLudexXRGestureNavigation, kLudexXRGestureNavigationSize>(gestures, payload);
    XRGestureSubsystem::PostEvent<kLudexXRGestureHold, kLudexXRGestureHoldSize>(gestures, payload);
    XREarlyUpdateStep();
    // Delivery follows the order of posting and not the type number, so 4 comes before 1.
    EXPECT_EQ(s_XRKindEvents, (std::vector<std::string>{"4:9", "1:9"}));

    gestures->Stop();
    // Posted while stopped, this gesture is queued but not delivered, so the count stays at 2
    // until the next start lets it through.
    XRGestureSubsystem::PostEvent<kLudexXRGestureRecognition, kLudexXRGestureRecognitionSize>(gestures, payload);
    XREarlyUpdateStep();
    EXPECT_EQ(s_XRKindEvents.size(), 2u);
    ASSERT_EQ(gestures->Start(), 0);
    XREarlyUpdateStep();
    EXPECT_EQ(s_XRKindEvents.back(), "8:9");
    XRGestureSubsystem::SetGestureHandler(nullptr);
}
