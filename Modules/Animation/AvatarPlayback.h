// An animator's recorder: per update a snapshot of its avatar memory and of its controller's
// memory, in a ring of a fixed number of frames or an unbounded array, and the frame covering a
// time handed back for playback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Modules/Animation/kinetra/ControllerMemory.h"
#include "Modules/Animation/kinetra/memory/Allocators.h"

class AvatarPlayback
{
public:
    // A self-contained copy of a memory block, owned by the recorder.
    template<class T>
    struct Snapshot
    {
        T* memory = nullptr;
        size_t size = 0;
    };
    struct Frame
    {
        Snapshot<kinetra::animation::AvatarMemory> avatar;
        Snapshot<kinetra::controller::ControllerMemory> controller;
        // Seconds from the first recorded frame.
        float time = 0.0f;
    };

    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Clears the recording and sets the ring size: -1 refuses recording, 0 grows without bound, n > 0
    // keeps the newest n frames.
    void Init(int32_t capacity);
    int32_t GetCapacity() const { return m_Capacity; }

    // One frame timeStep (speed × delta time) after the current one; the first frame is at 0.
    // Recording after playing back an earlier frame drops the frames after it.
    void RecordFrame(const kinetra::animation::AvatarMemory& avatar,
        const kinetra::controller::ControllerMemory* controller, float timeStep);
    // The frame covering the time (the oldest before it, the newest after it) becomes the current one;
    // its snapshots go out, the controller's state machines marked to attach their blend trees again.
    // 0 and no outputs when nothing is recorded.
    float PlayFrame(float time, Snapshot<kinetra::animation::AvatarMemory>& avatar,
        Snapshot<kinetra::controller::ControllerMemory>& controller);
    // -1 when there is no current frame.
    float GetCurrentTime() const;
    float GetStopTime() const;
    void Clear();

    int32_t GetStartIndex() const { return m_StartIndex; }
    int32_t GetStopIndex() const { return m_StopIndex; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    const std::vector<Frame>& GetFrames() const { return m_Frames; }

private:
    void FreeFrame(Frame& frame);
    int32_t Next(int32_t index) const { return m_Capacity > 0 ? (index + 1) % m_Capacity : index + 1; }

    std::vector<Frame> m_Frames;
    int32_t m_Capacity = -1;
    int32_t m_StartIndex = -1;
    int32_t m_StopIndex = -1;
    int32_t m_CurrentIndex = -1;
    kinetra::memory::HeapAllocator m_Allocator;
};
