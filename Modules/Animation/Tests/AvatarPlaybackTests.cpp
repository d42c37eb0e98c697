// The animator's recorder: frame times, the ring, choosing the frame for a time, and a recorded pose
// stream played back frame for frame.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Animation/AvatarPlayback.h"
#include "Testing/LogCapture.h"

namespace AvatarPlaybackTests
{
    using kinetra::animation::AvatarMemory;
    using kinetra::controller::ControllerMemory;
    using kinetra::controller::StateMachineMemory;

    namespace
    {
        // Makes a pose that can be recognised by its number: x appears in the position as (x, 2x,
        // -x) and in the pivot's y. Pose(3) has position (3, 6, -3), so a frame played back tells
        // which recording it came from.
        AvatarMemory Pose(float x)
        {
            AvatarMemory memory;
            memory.m_AvatarX.t = kinetra::Float3(x, 2.0f * x, -x);
            memory.m_Pivot = kinetra::Float3(0.0f, x, 0.0f);
            return memory;
        }

        // A controller memory of two state machines and one layer weight, in a chain of blocks.
        struct TestControllerMemory
        {
            // Declared before the pointer so it exists when the constructor body takes the
            // controller memory and its arrays from it.
            kinetra::memory::ChainedAllocator allocator{4096, kMemAnimation};
            ControllerMemory* memory = nullptr;

            TestControllerMemory()
            {
                memory = new (allocator.Allocate(sizeof(ControllerMemory), 8)) ControllerMemory();
                // This makes just the array of two offset pointers; the loop below gives each its
                // own state machine memory.
                kinetra::CreateOffsetPtrArray<StateMachineMemory>(memory->m_StateMachineMemory, 2, nullptr, 8,
                    allocator);
                for (uint32_t s = 0; s < 2; ++s)
                    memory->m_StateMachineMemory[s].Set(
                        new (allocator.Allocate(sizeof(StateMachineMemory), 8)) StateMachineMemory());
                kinetra::CreateBlobArray(memory->m_LayerWeights, 1, allocator);
            }
            // Changes the second state machine and leaves the first at its defaults, so a recorded
            // copy is checked through the later of the two offset pointers.
            void Set(int32_t state, float weight)
            {
                memory->m_StateMachineMemory[1]->m_CurrentStateIndex = state;
                memory->m_LayerWeights[0] = weight;
            }
        };
    }

    TEST(AvatarPlayback, AFreshRecorderRefusesToRecordAndHasNothingToPlay)
    {
        // Init is not called, so there is no room for frames and both times stay at -1.
        AvatarPlayback recorder(kMemAnimation);
        EXPECT_EQ(-1.0f, recorder.GetCurrentTime());
        EXPECT_EQ(-1.0f, recorder.GetStopTime());
        LogCapture log;
        recorder.RecordFrame(Pose(1), nullptr, 0.02f);
        recorder.RecordFrame(Pose(2), nullptr, 0.02f);
        EXPECT_EQ(2u, log.Count()) << "one warning per frame";
        EXPECT_TRUE(log.Contains("Could not record Animator. Frame allocation has failed."));
        EXPECT_TRUE(recorder.GetFrames().empty());
        AvatarPlayback::Snapshot<AvatarMemory> avatar;
        AvatarPlayback::Snapshot<ControllerMemory> controller;
        // With no frames PlayFrame returns 0, leaves the snapshots empty and doesn't move the
        // current index.
        EXPECT_EQ(0.0f, recorder.PlayFrame(1.0f, avatar, controller));
        EXPECT_EQ(nullptr, avatar.memory);
        EXPECT_EQ(-1, recorder.GetCurrentIndex());
    }

    TEST(AvatarPlayback, ARingKeepsTheNewestFramesAndPlaysTheFrameCoveringATime)
    {
        AvatarPlayback recorder(kMemAnimation);
        recorder.Init(3);
        // The first frame is at time 0 and its step is not counted, so the five frames are at 0,
        // 0.02, 0.04, 0.06 and 0.08.
        for (int f = 0; f < 5; ++f)
            recorder.RecordFrame(Pose(float(f)), nullptr, 0.02f);
        // Frames 0 and 1 were overwritten by frames 3 and 4. The oldest frame left is pose 2 in
        // slot 2 and the newest is pose 4 in slot 1, so the start index is above the stop index.
        EXPECT_EQ(2, recorder.GetStartIndex());
        EXPECT_EQ(1, recorder.GetStopIndex());
        ASSERT_EQ(3u, recorder.GetFrames().size());
        EXPECT_FLOAT_EQ(0.06f, recorder.GetFrames()[0].time) << "frame 4 in slot 0";
        EXPECT_FLOAT_EQ(0.08f, recorder.GetFrames()[1].time) << "frame 5 in slot 1";
        EXPECT_FLOAT_EQ(0.04f, recorder.GetFrames()[2].time);
        EXPECT_FLOAT_EQ(0.08f, recorder.GetStopTime());

        // The frame chosen is the last one at or before the time: 0.05 and 0.07 fall back to 0.04
        // and 0.06. Times outside the recording are clamped, so 0 gives the oldest frame kept and
        // 1 the newest.
        const struct
        {
            float time;
            float frameTime;
            float poseX;
        } cases[] = {{0.0f, 0.04f, 2}, {0.05f, 0.04f, 2}, {0.06f, 0.06f, 3}, {0.07f, 0.06f, 3}, {0.08f, 0.08f, 4},
            {1.0f, 0.08f, 4}};
        for (const auto& c : cases)
        {
            AvatarPlayback::Snapshot<AvatarMemory> avatar;
            AvatarPlayback::Snapshot<ControllerMemory> controller;
            EXPECT_FLOAT_EQ(c.frameTime, recorder.PlayFrame(c.time, avatar, controller)) << c.time;
            ASSERT_NE(nullptr, avatar.memory);
            EXPECT_EQ(sizeof(AvatarMemory), avatar.size);
            EXPECT_EQ(c.poseX, avatar.memory->m_AvatarX.t.x) << c.time;
            // A frame recorded without controller memory plays back without it.
            EXPECT_EQ(nullptr, controller.memory);
            EXPECT_FLOAT_EQ(c.frameTime, recorder.GetCurrentTime());
        }
    }

    TEST(AvatarPlayback, APoseStreamPlaysBackFrameForFrame)
    {
        AvatarPlayback recorder(kMemAnimation);
        // Capacity 0 sets no limit that these 12 frames reach: none is dropped and the indices run
        // from 0 to 11. This differs from a recorder without Init, which refuses frames.
        recorder.Init(0);
        TestControllerMemory controller;
        const int kFrames = 12;
        for (int f = 0; f < kFrames; ++f)
        {
            controller.Set(f % 3, 0.1f * float(f));
            recorder.RecordFrame(Pose(float(f)), controller.memory, 0.5f);
        }
        EXPECT_EQ(0, recorder.GetStartIndex());
        EXPECT_EQ(kFrames - 1, recorder.GetStopIndex());
        EXPECT_FLOAT_EQ(0.5f * (kFrames - 1), recorder.GetStopTime());
        // Overwrites the live memory after the last recording. If a frame had kept a pointer to it
        // instead of a copy, playback would show state 99 and weight -1.
        controller.Set(99, -1.0f);

        // Back and forth: each frame's snapshots are what was recorded then, not the live memory.
        for (int f : {kFrames - 1, 0, 5, 4, 11, 7})
        {
            SCOPED_TRACE(f);
            AvatarPlayback::Snapshot<AvatarMemory> avatar;
            AvatarPlayback::Snapshot<ControllerMemory> played;
            // Frames are 0.5 apart, so the added 0.25 asks for a time halfway to the next one.
            // Frame 5 is requested at 2.75 and must return 2.5; the last is requested at 5.75,
            // past the end, and returns 5.5.
            EXPECT_FLOAT_EQ(0.5f * float(f), recorder.PlayFrame(0.5f * float(f) + 0.25f, avatar, played));
            ASSERT_NE(nullptr, avatar.memory);
            EXPECT_EQ(float(f), avatar.memory->m_AvatarX.t.x);
            EXPECT_EQ(2.0f * float(f), avatar.memory->m_AvatarX.t.y);
            EXPECT_EQ(float(f), avatar.memory->m_Pivot.y);
            ASSERT_NE(nullptr, played.memory);
            EXPECT_NE(0u, played.size);
            ASSERT_EQ(2u, played.memory->m_StateMachineMemory.count);
            EXPECT_EQ(f % 3, played.memory->m_StateMachineMemory[1]->m_CurrentStateIndex);
            EXPECT_FLOAT_EQ(0.1f * float(f), played.memory->m_LayerWeights[0]);
            // Playback hands out copies in which both state machines are flagged to reattach their
            // blend trees. The flag belongs to the copy, as the check on the live memory after the
            // loop shows.
            for (uint32_t s = 0; s < 2; ++s)
                EXPECT_EQ(1, played.memory->m_StateMachineMemory[s]->m_ReattachBlendTrees);
        }
        EXPECT_EQ(0, controller.memory->m_StateMachineMemory[0]->m_ReattachBlendTrees)
            << "the live memory is untouched";
    }

    TEST(AvatarPlayback, RecordingAfterPlayingBackContinuesFromThePlayedFrame)
    {
        // Runs with no set limit and with a ring of 8, which five frames don't fill, so the result
        // must not depend on the kind of storage.
        for (int32_t capacity : {0, 8})
        {
            SCOPED_TRACE(capacity);
            AvatarPlayback recorder(kMemAnimation);
            recorder.Init(capacity);
            for (int f = 0; f < 5; ++f)
                recorder.RecordFrame(Pose(float(f)), nullptr, 1.0f);
            AvatarPlayback::Snapshot<AvatarMemory> avatar;
            AvatarPlayback::Snapshot<ControllerMemory> controller;
            // Time 1.5 selects the frame at 1.0 and makes it the current one, from which recording
            // goes on.
            recorder.PlayFrame(1.5f, avatar, controller);
            // The new time is 1.0 + 0.25 = 1.25, not 4.25. The old frames at 2, 3 and 4 drop out
            // of the recording, which is why asking for 4.0 below gives 1.25.
            recorder.RecordFrame(Pose(10.0f), nullptr, 0.25f);
            EXPECT_FLOAT_EQ(1.25f, recorder.GetStopTime());
            // The new frame is the newest one; the frames recorded after the played one are not played.
            EXPECT_FLOAT_EQ(1.25f, recorder.PlayFrame(4.0f, avatar, controller));
            EXPECT_EQ(10.0f, avatar.memory->m_AvatarX.t.x);

            // Clear forgets the frames but not the set-up: recording works again without another
            // Init. The next frame starts at time 0 although its step is 1.0.
            recorder.Clear();
            EXPECT_EQ(-1.0f, recorder.GetCurrentTime());
            recorder.RecordFrame(Pose(7.0f), nullptr, 1.0f);
            EXPECT_EQ(0.0f, recorder.PlayFrame(3.0f, avatar, controller)) << "a cleared recorder starts again";
            EXPECT_EQ(7.0f, avatar.memory->m_AvatarX.t.x);
        }
    }
}
