// Named profiler markers. Code brackets measurable work with Begin and End; while nobody listens
// both cost one load and one test.
#pragma once

#include <cstdint>

class ProfilerMarker;

enum ProfilerMarkerEventType : uint16_t
{
    kProfilerMarkerEventBegin = 0,
    kProfilerMarkerEventEnd = 1,
};

typedef void (*ProfilerMarkerEventCallback)(const ProfilerMarker* marker, uint16_t eventType, uint16_t eventDataCount,
    const void* eventData, void* userData);

struct ProfilerMarkerCallbackNode
{
    ProfilerMarkerEventCallback function;
    void* userData;
    ProfilerMarkerCallbackNode* next;
};

struct ProfilerMarkerOwnedString
{
    ProfilerMarkerOwnedString* next;
    char text[1];
};

class ProfilerMarker
{
public:
    // Usually a static object: it joins the global list of static markers and gets its id when the
    // profiler manager starts, or at once when the manager already exists.
    ProfilerMarker(uint16_t category, const char* name, uint16_t flags = 0);
    ProfilerMarker(const ProfilerMarker&) = delete;
    ProfilerMarker& operator=(const ProfilerMarker&) = delete;

    void Begin() const
    {
        if (ProfilerMarkerCallbackNode* node = __atomic_load_n(&callbacks, __ATOMIC_ACQUIRE))
            Emit(node, kProfilerMarkerEventBegin);
    }
    void End() const
    {
        if (ProfilerMarkerCallbackNode* node = __atomic_load_n(&callbacks, __ATOMIC_ACQUIRE))
            Emit(node, kProfilerMarkerEventEnd);
    }

    int32_t GetId() const { return __atomic_load_n(&id, __ATOMIC_ACQUIRE); }
    uint16_t GetFlags() const { return flags; }
    uint16_t GetCategory() const { return category; }
    const char* GetName() const { return name; }
    ProfilerMarkerCallbackNode** GetCallbackListHead() { return &callbacks; }

    // Head of the global list of static markers, most recently constructed first.
    static ProfilerMarker* GetStaticListHead();
    ProfilerMarker* GetNextStatic() const { return nextStatic; }

private:
    friend class ProfilerManager;
    struct DynamicTag
    {
    };
    // A marker the manager creates and owns; it does not join the static list.
    ProfilerMarker(uint16_t category, const char* name, uint16_t flags, DynamicTag);

    void Emit(ProfilerMarkerCallbackNode* node, uint16_t eventType) const;

    ProfilerMarkerCallbackNode* callbacks;
    int32_t id;
    uint16_t flags;
    uint16_t category;
    const char* name;
    ProfilerMarkerOwnedString* ownedStrings;
    ProfilerMarker* nextStatic;
};
