/*
 * Drives an input manager the way the engine loop does: sources such as keys, joysticks and mouse
 * deltas are written, a pass turns them into axis values, and the frame's end clears what lasts
 * one frame. Much of it guards the shortcuts that skip idle passes, by letting the manager go idle
 * and then changing one source at a time. The rest covers key names, joystick indices, reading
 * both stored versions of the axes, and the do-nothing state used when no manager is loaded. Each
 * fixture test gets a new manager, but the work words are static and carry over between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace InputManagerTests
{
    // The manager's stored form before "Submit" and "Cancel" existed.
    class InputManagerVersion1 : public Object
    {
        LUDEX_DECLARE_OBJECT(InputManagerVersion1, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        InputManagerVersion1(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        std::vector<InputAxis> axes;
    };

    template<class TransferFunction>
    void InputManagerVersion1::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // Stored under the name m_Axes, although the member is called axes, so that the manager's
        // converting read finds it.
        transfer.Transfer(axes, "m_Axes");
    }

    LUDEX_IMPLEMENT_CLASS(InputManagerVersion1, Object, 930613, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(InputManagerVersion1)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(InputManagerVersion1)

    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        object.VirtualTransfer(write);
        // The writer is cached, so it must be completed before the bytes are returned or the tail
        // of the data could be absent.
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    class InputManagerTest : public ::testing::Test
    {
    protected:
        // The object model has to be running before SetUp creates the first manager.
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override { m_Input = ObjectModelTests::NewTestObject<InputManager>(); }
        void TearDown() override { Object::DestroyObject(m_Input); }

        // The tree describes the bytes as they were written, not as the manager stores them today.
        // That lets the same helper read the current form and the version 1 form.
        void ReadConverting(const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
        {
            MemoryCacheReader source(bytes);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
            read.InitRead(source);
            m_Input->VirtualTransfer(read);
        }
        // StringToKey gives 0 for an unknown name, so a misspelt key here would address code 0
        // without any error.
        void Hold(const char* key, bool down) { m_Input->SetKeyState(StringToKey(key), down); }
        // One frame of `seconds`: update, then the end of the frame.
        void Frame(float seconds)
        {
            // The pass must come first: the frame's end clears the key edges and the mouse deltas
            // that the pass reads.
            m_Input->ProcessInput(seconds);
            m_Input->InputEndFrame();
        }

        InputManager* m_Input = nullptr;
    };

    TEST(InputKeys, EveryNamedKeyRoundTripsAndTheRestIsUnnamed)
    {
        std::set<std::string> names;
        int named = 0;
        for (int32_t code = 0; code < kKeyCodeCount; ++code)
        {
            const core::string name = KeyToString(code);
            if (name.empty())
                continue;
            ++named;
            // A name used by two codes would fail here, and could not round-trip either, since
            // StringToKey can return only one of them.
            EXPECT_TRUE(names.insert(name.c_str()).second) << name.c_str();
            EXPECT_EQ(code, StringToKey(name)) << name.c_str();
        }
        // 670 codes less the 87 unnamed ones leaves 583 names. Naming another key changes this
        // number.
        EXPECT_EQ(kKeyCodeCount - 87, named);
        const struct
        {
            int32_t code;
            const char* name;
        } table[] = {
            {8, "backspace"},
            {32, "space"},
            {48, "0"},
            {64, "@"},
            {65, ""},
            {90, ""},
            {91, "["},
            {97, "a"},
            {126, "~"},
            {127, "delete"},
            {160, "world 0"},
            {255, "world 95"},
            {256, "[0]"},
            {270, "[+]"},
            {271, "enter"},
            {281, "page down"},
            {282, "f1"},
            {296, "f15"},
            {297, ""},
            {300, "numlock"},
            {322, "undo"},
            {323, "mouse 0"},
            {329, "mouse 6"},
            {330, "joystick button 0"},
            {349, "joystick button 19"},
            {350, "joystick 1 button 0"},
            {669, "joystick 16 button 19"},
            {670, ""},
            {-1, ""},
        };
        for (const auto& t : table)
            EXPECT_STREQ(t.name, KeyToString(t.code).c_str()) << t.code;
        EXPECT_EQ(0, StringToKey(""));
        EXPECT_EQ(0, StringToKey("no such key"));
        // Names are matched by case: the key is "a", code 97, and the upper-case codes such as 65
        // have no name.
        EXPECT_EQ(0, StringToKey("A"));
        EXPECT_EQ(330, JoystickButtonToKey(0, 0));
        // 19 + 16 * 20 + 330 = 669, the last valid code. One joystick or one button further gives
        // 0 and not a code that belongs to something else.
        EXPECT_EQ(669, JoystickButtonToKey(16, 19));
        EXPECT_EQ(0, JoystickButtonToKey(17, 0));
        EXPECT_EQ(0, JoystickButtonToKey(1, 20));
        EXPECT_EQ(0, JoystickButtonToKey(1, -1));
    }

    TEST(InputKeys, JoystickNamesKeepTheirIndex)
    {
        // The indices are compared with each other and not with fixed numbers, because the name
        // list is shared by the whole process.
        const int32_t a = GetJoystickIndex("Pad A");
        const int32_t b = GetJoystickIndex("Pad B");
        EXPECT_NE(a, b);
        EXPECT_EQ(a, GetJoystickIndex("Pad A"));
        EXPECT_EQ(-1, GetJoystickIndex(nullptr));
        EXPECT_TRUE(IsJoystickConnected(a));
        SetJoystickConnected("Pad A", false);
        EXPECT_FALSE(IsJoystickConnected(a));
        // Disconnecting only marks the name; its place in the list stays, so a device that returns
        // gets its old index.
        EXPECT_EQ(a, GetJoystickIndex("Pad A"));
    }

    TEST_F(InputManagerTest, KeyAxisSnapsAndFalls)
    {
        Hold("right", true);
        Frame(0.1f);
        // The axis moves by sensitivity times time: 3 * 0.1 = 0.3. The raw value skips that ramp
        // and is 1 at once.
        EXPECT_NEAR(0.3f, m_Input->GetAxis("Horizontal"), 1e-6);
        EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Horizontal"));
        for (int i = 0; i < 5; ++i)
            Frame(0.1f);
        // Six frames of 0.3 would add up to 1.8; the value is held at 1.
        EXPECT_EQ(1.0f, m_Input->GetAxis("Horizontal"));
        // Reversing snaps to 0 at once.
        Hold("right", false);
        Hold("left", true);
        EXPECT_TRUE(m_Input->GetButtonDown("Horizontal"));  // negative keys count
        Frame(0.1f);
        // The snap takes up the whole frame: the value goes from 1 to 0 here and starts towards -1
        // only on the next frame, which gives -0.3.
        EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal"));
        EXPECT_FALSE(m_Input->GetButtonDown("Horizontal"));
        Frame(0.1f);
        EXPECT_NEAR(-0.3f, m_Input->GetAxis("Horizontal"), 1e-6);
        // Both held: frozen.
        Hold("right", true);
        Frame(0.1f);
        // Opposite keys cancel to a raw value of 0, yet the smoothed value stays put; gravity acts
        // only once both keys are up.
        EXPECT_NEAR(-0.3f, m_Input->GetAxis("Horizontal"), 1e-6);
        EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal"));
        // Released: back to 0 at the gravity, never past it.
        Hold("right", false);
        Hold("left", false);
        Frame(0.05f);
        // The fall is gravity times time, 3 * 0.05 = 0.15, so -0.3 becomes -0.15. The next frame
        // could move by 3 and has to stop at 0.
        EXPECT_NEAR(-0.15f, m_Input->GetAxis("Horizontal"), 1e-6);
        Frame(1.0f);
        EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal"));
    }

    TEST_F(InputManagerTest, JoystickAxesWithDeadZoneAndInversion)
    {
        const struct
        {
            float value;
            float horizontal;
        } cases[] = {
            {0.5f, (0.5f - 0.19f) / 0.81f},
            {0.1f, 0.0f},
            {-0.1f, 0.0f},
            {2.0f, 1.0f},
            {-2.0f, -1.0f},
            {-0.5f, -(0.5f - 0.19f) / 0.81f},
        };
        for (const auto& c : cases)
        {
            // Joystick 3 reaches "Horizontal" only through row 0, which the pass fills from the
            // other rows.
            m_Input->SetJoystickPosition(3, 0, c.value);
            m_Input->ProcessInput(0.016f);
            EXPECT_NEAR(c.horizontal, m_Input->GetAxis("Horizontal"), 1e-6) << c.value;
            // Raw values of joystick axes are their processed values.
            EXPECT_EQ(m_Input->GetAxis("Horizontal"), m_Input->GetAxisRaw("Horizontal")) << c.value;
        }
        m_Input->SetJoystickPosition(3, 0, 0);
        // Joystick "Vertical" is inverted: pushing up reads -1.
        m_Input->SetJoystickPosition(1, 1, 1.0f);
        m_Input->ProcessInput(0.016f);
        EXPECT_EQ(-1.0f, m_Input->GetAxis("Vertical"));
        // The strongest joystick wins row 0; out-of-range rows and axes are ignored.
        m_Input->SetJoystickPosition(2, 1, -0.2f);
        // The table has 17 rows and 28 axes, so row 17 and axis 28 are the first indices past its
        // ends.
        m_Input->SetJoystickPosition(17, 1, 1.0f);
        m_Input->SetJoystickPosition(1, 28, 1.0f);
        m_Input->ProcessInput(0.016f);
        EXPECT_EQ(1.0f, m_Input->GetJoystickPosition(0, 1));
        EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(17, 1));
        // Row 0 follows every joystick write, one to row 0 itself included, and holds between them.
        m_Input->SetJoystickPosition(1, 1, 0.0f);
        m_Input->ProcessInput(0.016f);
        // Strength is judged by size while the sign is kept: with joystick 1 back at 0, the -0.2
        // of joystick 2 is the strongest left.
        EXPECT_EQ(-0.2f, m_Input->GetJoystickPosition(0, 1));
        // Row 0 is a result, not a source. The 0.9 written here marks the joysticks as changed,
        // and the merge then replaces it with -0.2.
        m_Input->SetJoystickPosition(0, 1, 0.9f);
        m_Input->ProcessInput(0.016f);
        m_Input->ProcessInput(0.016f);
        EXPECT_EQ(-0.2f, m_Input->GetJoystickPosition(0, 1));
    }

    TEST_F(InputManagerTest, JoystickAxesCanBeWorkedOutOutsideTheFramePass)
    {
        m_Input->SetJoystickPosition(3, 0, 0.5f);
        // No delta time is passed and no frame pass runs: joystick axes depend only on the stick's
        // position.
        m_Input->ProcessJoystickAxes();
        EXPECT_EQ(0.5f, m_Input->GetJoystickPosition(0, 0));
        EXPECT_NEAR((0.5f - 0.19f) / 0.81f, m_Input->GetAxis("Horizontal"), 1e-6);
        m_Input->SetJoystickPosition(3, 0, 0.0f);
        m_Input->ProcessJoystickAxes();
        EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal"));
    }

    // Axes whose source is idle are passed over; each must still come back to rest and leave it again.
    TEST_F(InputManagerTest, AxesReturnToRestWithTheirSourceAndLeaveItAgain)
    {
        // The second round starts from axes that have already come to rest, so it shows that they
        // can leave rest again.
        for (int round = 0; round < 2; ++round)
        {
            m_Input->SetJoystickPosition(3, 0, 0.5f);
            m_Input->SetMouseDelta(Vector2f(4, 0));
            m_Input->ProcessInput(0.016f);
            EXPECT_NEAR((0.5f - 0.19f) / 0.81f, m_Input->GetAxis("Horizontal"), 1e-6) << round;
            EXPECT_NEAR(0.4f, m_Input->GetAxis("Mouse X"), 1e-6) << round;
            m_Input->InputEndFrame();
            // The frame's end cleared the mouse delta but not the joystick, which keeps its
            // position until it is written again.
            m_Input->SetJoystickPosition(3, 0, 0.0f);
            // The first pass has to bring the axes back to 0; the second runs with every source
            // idle and must leave them there.
            for (int frame = 0; frame < 2; ++frame)
            {
                m_Input->ProcessInput(0.016f);
                EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal")) << round << frame;
                EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal")) << round << frame;
                EXPECT_EQ(0.0f, m_Input->GetAxis("Mouse X")) << round << frame;
                EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Mouse X")) << round << frame;
            }
        }
        // An axis changed through the list handed out leaves rest on the next pass.
        for (InputAxis& axis : m_Input->GetAxes())
            if (axis.type == kAxisKeyOrMouseButton && axis.gravity > 0 && axis.gravity < 100)
            {
                // A write through the reference is not noticed by itself. Calling GetAxes is what
                // cancels the at-rest mark, so the next pass visits this axis and lets it fall by
                // 0.016 * 3.
                axis.m_Value = 0.5f;
                break;
            }
        m_Input->ProcessInput(0.016f);
        EXPECT_NEAR(0.5f - 0.016f * 3, m_Input->GetAxis("Horizontal"), 1e-6);
    }

    // The frame's pass (the form that reads the time itself) returns early after idle frames; each
    // source that feeds the axes is still seen on the pass after it changes.
    TEST_F(InputManagerTest, AChangeAfterIdleFramesReachesTheAxes)
    {
        const int32_t right = StringToKey("right");
        struct Case
        {
            const char* name;
            void (*change)(InputManager&, int32_t right);
            const char* axis;
            // Raw values are compared because they do not depend on the frame time, which this
            // form of the pass takes from the time manager. Mouse and scroll deltas are scaled by
            // 0.1, so 4 gives 0.4 and 3 gives 0.3.
            float raw;
        };
        const Case cases[] = {
            {"held key", [](InputManager& in, int32_t key) { in.SetKeyState(key, true); }, "Horizontal", 1.0f},
            // Pressed and released before the pass: the press still counts for this frame.
            {"tapped key",
                [](InputManager& in, int32_t key) {
                    in.SetKeyState(key, true);
                    // The key is no longer held and the held count is back to 0. The pass still
                    // runs because of the edge mark, and GetKey still answers true from the
                    // pressed-this-frame set.
                    in.SetKeyState(key, false);
                },
                "Horizontal", 1.0f},
            {"joystick", [](InputManager& in, int32_t) { in.SetJoystickPosition(2, 0, 1.0f); }, "Horizontal", 1.0f},
            {"mouse", [](InputManager& in, int32_t) { in.SetMouseDelta(Vector2f(0, 4)); }, "Mouse Y", 0.4f},
            {"scroll", [](InputManager& in, int32_t) { in.SetMouseScrollDelta(Vector2f(0, 3)); }, "Mouse ScrollWheel",
                0.3f},
        };
        for (const Case& c : cases)
        {
            // Enough frames for every axis to be found at rest, so that the pass after the change
            // has an early return to get past.
            for (int frame = 0; frame < 3; ++frame)
            {
                m_Input->ProcessInput();
                m_Input->InputEndFrame();
            }
            c.change(*m_Input, right);
            m_Input->ProcessInput();
            EXPECT_NEAR(c.raw, m_Input->GetAxisRaw(c.axis), 1e-6) << c.name;
            m_Input->InputEndFrame();
            // Back to rest once the source is.
            m_Input->ResetInputAxes();
            // The key and joystick cases never undo their change, so the reset itself must drop
            // held keys and stick positions for the raw value to be 0 here.
            m_Input->ProcessInput();
            EXPECT_EQ(0.0f, m_Input->GetAxisRaw(c.axis)) << c.name;
            m_Input->InputEndFrame();
        }
        // A key released alone after a hold: the count of held keys is back to 0 and the pass idles.
        Hold("right", true);
        m_Input->ProcessInput();
        m_Input->InputEndFrame();
        Hold("right", false);
        m_Input->ProcessInput();
        EXPECT_EQ(0.0f, m_Input->GetAxisRaw("Horizontal"));
        m_Input->InputEndFrame();
        Hold("left", true);
        m_Input->ProcessInput();
        EXPECT_EQ(-1.0f, m_Input->GetAxisRaw("Horizontal"));
    }

    // The axes pass and the frame's end are passed over while their word is false; every write
    // that feeds the axes or lasts one frame sets it, so the frame after idle frames still sees it.
    TEST_F(InputManagerTest, TheFrameWordIsSetByEveryChangeAfterIdleFrames)
    {
        // The word is static, so it is shared by every manager in the process, not owned by this
        // one.
        const bool& work = *InputManager::GetFrameWorkWord();
        // One frame as the loop runs it: both steps read the word when they come up.
        auto loopFrame = [&] {
            // The word is tested again before the second step, since each step is gated on its
            // own. It is the frame's end that turns the word off, so a pass that runs is followed
            // by its end.
            if (work)
                m_Input->ProcessInput(0.016f);
            if (work)
                m_Input->InputEndFrame();
        };
        struct Case
        {
            const char* name;
            void (*change)(InputManager&);
            const char* axis;
            float raw;
        };
        const Case cases[] = {
            {"held key", [](InputManager& in) { in.SetKeyState(StringToKey("right"), true); }, "Horizontal", 1.0f},
            {"tapped key",
                [](InputManager& in) {
                    in.SetKeyState(StringToKey("right"), true);
                    in.SetKeyState(StringToKey("right"), false);
                },
                "Horizontal", 1.0f},
            {"joystick", [](InputManager& in) { in.SetJoystickPosition(2, 0, 1.0f); }, "Horizontal", 1.0f},
            {"mouse", [](InputManager& in) { in.SetMouseDelta(Vector2f(0, 4)); }, "Mouse Y", 0.4f},
            {"scroll", [](InputManager& in) { in.SetMouseScrollDelta(Vector2f(0, 3)); }, "Mouse ScrollWheel", 0.3f},
            {"typed text", [](InputManager& in) { in.GetInputString() += "a"; }, "Horizontal", 0.0f},
            {"axis handed out",
                [](InputManager& in) {
                    for (InputAxis& axis : in.GetAxes())
                        if (axis.GetName() == "Horizontal")
                            axis.m_Value = 0.5f;
                },
                "Horizontal", 0.0f},
        };
        for (const Case& c : cases)
        {
            for (int frame = 0; frame < 3; ++frame)
                loopFrame();
            // An assertion that stops the test: if the word were still true, the check after the
            // change would prove nothing.
            ASSERT_FALSE(work) << c.name;
            c.change(*m_Input);
            EXPECT_TRUE(work) << c.name;
            m_Input->ProcessInput(0.016f);
            EXPECT_NEAR(c.raw, m_Input->GetAxisRaw(c.axis), 1e-6) << c.name;
            m_Input->InputEndFrame();
            // GetInputString sets the word even for a read, because the caller gets a reference it
            // may write through. The loop below therefore has to run the word down again.
            EXPECT_TRUE(m_Input->GetInputString().empty()) << c.name;
            EXPECT_FALSE(m_Input->GetKeyDown(StringToKey("right"))) << c.name;
            m_Input->ResetInputAxes();
            // The limit of 200 keeps the test from hanging if the word never turns false; the next
            // case's assertion would then report it.
            for (int frame = 0; frame < 200 && work; ++frame)
                loopFrame();
            // If the word turned false too early, the passes would stop and the axis would stay at
            // some other value.
            EXPECT_EQ(0.0f, m_Input->GetAxis(c.axis)) << c.name << ": idle again only at rest";
        }
        // Text input switched on sets the word of the two text-field steps.
        InputManager::NoteTextFieldIdle();
        // Switching text input off leaves the word as it was; only switching it on sets it.
        m_Input->SetTextFieldInput(false);
        EXPECT_FALSE(*InputManager::GetTextFieldWorkWord());
        m_Input->SetTextFieldInput(true);
        EXPECT_TRUE(*InputManager::GetTextFieldWorkWord());
        m_Input->SetTextFieldInput(false);
    }

    TEST_F(InputManagerTest, KeyTransitionsLastOneFrame)
    {
        const int32_t space = StringToKey("space");
        m_Input->SetKeyState(space, true);
        // A second press within the same frame must not be counted as another held key, or the
        // count would not return to 0 on the single release.
        m_Input->SetKeyState(space, true);
        EXPECT_TRUE(m_Input->GetKeyDown(space));
        EXPECT_TRUE(m_Input->GetAnyKeyThisFrame());
        EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
        m_Input->InputEndFrame();
        EXPECT_FALSE(m_Input->GetKeyDown(space));
        EXPECT_TRUE(m_Input->GetKey(space));
        m_Input->SetKeyState(space, true);  // a repeated down is no new press
        EXPECT_FALSE(m_Input->GetKeyDown(space));
        m_Input->SetKeyState(space, false);
        EXPECT_TRUE(m_Input->GetKeyUp(space));
        // False at once because the press belongs to an earlier frame. A key pressed and released
        // within one frame would still read as held until the frame's end.
        EXPECT_FALSE(m_Input->GetKey(space));
        m_Input->InputEndFrame();  // a release alone is cleared at the frame's end too
        EXPECT_FALSE(m_Input->GetKeyUp(space));
        m_Input->InputEndFrame();
        EXPECT_FALSE(m_Input->GetKeyUp(space));
        // The range check has to come before the lookup, since testing a bitset past its end
        // throws.
        EXPECT_FALSE(m_Input->GetKey(-1));
        EXPECT_FALSE(m_Input->GetKey(kKeyCodeCount));

        m_Input->SetMouseDelta(Vector2f(4, -2));
        m_Input->ProcessInput(0.016f);
        EXPECT_NEAR(0.4f, m_Input->GetAxis("Mouse X"), 1e-6);
        EXPECT_NEAR(-0.2f, m_Input->GetAxis("Mouse Y"), 1e-6);
        m_Input->ResetInputAxes();
        EXPECT_EQ(0.0f, m_Input->GetAxis("Mouse X"));
        // The reset clears the delta as well as the axis; otherwise the next pass would bring
        // "Mouse X" back to 0.4.
        EXPECT_EQ(0.0f, m_Input->GetMouseDelta().x);
    }

    TEST_F(InputManagerTest, StoredAxesOfBothVersions)
    {
        // The expected number of default axes; adding or removing a default changes it.
        ASSERT_EQ(18u, m_Input->GetAxes().size());
        m_Input->GetAxes().resize(2);
        m_Input->GetAxes()[1].SetName("Custom");
        m_Input->GetAxes()[1].positiveButton = StringToKey("joystick 2 button 3");
        m_Input->GetAxes()[1].negativeButton = 9999;  // out of range: written as ""

        // Version 2: exactly the stored axes; keys stored by name.
        TypeTree current;
        ASSERT_TRUE(GenerateTypeTree(m_Input, 0, current));
        // Node 0 is the root, the manager itself. Its version tells the two stored forms apart
        // when they are read.
        EXPECT_EQ(2, current.data->nodes[0].version);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*m_Input);
        // The edited axes are dropped before the read, so the values checked below must come from
        // the bytes.
        m_Input->Reset();
        ReadConverting(current, bytes);
        ASSERT_EQ(2u, m_Input->GetAxes().size());
        // This refers into the axis list, so it must not be used after the second read replaces
        // the list's contents.
        const InputAxis& custom = m_Input->GetAxes()[1];
        EXPECT_STREQ("Custom", custom.GetName().c_str());
        EXPECT_EQ(StringToKey("joystick 2 button 3"), custom.positiveButton);
        // 9999 has no name and is written as "", which reads back as key 0.
        EXPECT_EQ(0, custom.negativeButton);
        // A new axis starts with the hash of the empty name, so this fails if reading fills in the
        // name and leaves the hash behind.
        EXPECT_EQ(HashAxisName("Custom", 6), custom.GetNameHash());
        EXPECT_EQ(1.0f, [&] {
            // The stored name stands for code 3 + 2 * 20 + 330 = 373. Pressing it shows that the
            // axis read back works and does not merely compare equal.
            m_Input->SetKeyState(StringToKey("joystick 2 button 3"), true);
            m_Input->ProcessInput(1.0f);
            return m_Input->GetAxisRaw("Custom");
        }());

        // Version 1: the stored axes plus "Submit", "Submit", "Cancel".
        InputManagerVersion1* old = ObjectModelTests::NewTestObject<InputManagerVersion1>();
        old->axes.push_back(InputAxis(core::string("Only")));
        TypeTree oldTree;
        ASSERT_TRUE(GenerateTypeTree(old, 0, oldTree));
        const dynamic_array<uint8_t> oldBytes = WriteStreamed(*old);
        Object::DestroyObject(old);
        ReadConverting(oldTree, oldBytes);
        // One stored axis plus the three added ones. The two axes from the read before are gone,
        // so reading replaces the list and does not append to it.
        ASSERT_EQ(4u, m_Input->GetAxes().size());
        EXPECT_STREQ("Only", m_Input->GetAxes()[0].GetName().c_str());
        EXPECT_STREQ("Submit", m_Input->GetAxes()[1].GetName().c_str());
        EXPECT_STREQ("Submit", m_Input->GetAxes()[2].GetName().c_str());
        EXPECT_STREQ("Cancel", m_Input->GetAxes()[3].GetName().c_str());
        EXPECT_EQ(StringToKey("escape"), m_Input->GetAxes()[3].positiveButton);
    }

    TEST_F(InputManagerTest, TheStateIsTheLoadedManagerElseADoNothingOneThatDropsChanges)
    {
        // The manager slot is shared with other tests, so its content is kept and put back at the
        // end. The checks between are EXPECT, which lets the restore run even when one fails.
        Object* previous = GetManagerFromContext(kInputManager);
        SetManagerInContext(kInputManager, nullptr);
        IInputState& none = GetInputState();
        const int32_t space = StringToKey("space");
        // These changes go to the do-nothing state; the checks after them show that none was kept.
        none.SetKeyState(space, true);
        none.SetTextFieldInput(true);
        none.SetShouldQuit(true);
        none.RequestQuit(3);
        none.ProcessInput();
        EXPECT_FALSE(none.IsRegistered());
        EXPECT_FALSE(none.GetKey(space));
        EXPECT_FALSE(none.GetKeyDown(space));
        EXPECT_FALSE(none.GetTextFieldInput());
        EXPECT_FALSE(none.ShouldQuit());
        EXPECT_FALSE(none.ShouldTerminate());
        EXPECT_FALSE(none.MouseFromTouchesPending());
        EXPECT_EQ(0.0f, none.GetMousePosition().x);
        EXPECT_EQ(0.0f, none.GetMousePosition().y);

        SetManagerInContext(kInputManager, m_Input);
        // The state is asked for again because the earlier reference stays with the do-nothing
        // object and does not switch over when a manager is loaded.
        IInputState& loaded = GetInputState();
        EXPECT_TRUE(loaded.IsRegistered());
        // IInputState is the second base of the manager, so its address can differ from the
        // object's; the cast makes the two comparable.
        EXPECT_EQ(static_cast<IInputState*>(m_Input), &loaded);
        loaded.SetKeyState(space, true);
        EXPECT_TRUE(m_Input->GetKeyDown(space));
        // The slot must let go of this manager before TearDown destroys it, or it would be left
        // pointing at a dead object.
        SetManagerInContext(kInputManager, previous);
    }
}
