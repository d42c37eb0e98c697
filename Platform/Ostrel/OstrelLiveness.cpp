// Object-graph walks that report the live objects of a class.
#include <unordered_set>
#include <vector>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- object-graph walks ------------------------------------------------------------------------------

struct OstrelLivenessState
{
    Class* filter;
    // Largest batch handed to report at once; zero or less sets no limit, and the matches wait for
    // the flush at the end of the walk.
    int maxCount;
    OstrelLivenessReport report;
    void* userData;
    OstrelWorldCallback startWorld;
    std::unordered_set<const Class*> classes;  // to recognise objects among the words of a coroutine frame
    // Kept for the life of the state, so an object reached from one root is not reported again
    // from a later one.
    std::unordered_set<Object*> visited;
    // Explicit stack in place of recursion from object to object, so a long linked list does not
    // exhaust the thread's stack.
    std::vector<Object*> pending;
    std::vector<Object*> found;
};

// Report is not called for an empty batch. The array it receives is reused afterwards, so it is
// valid only during the call.
static void FlushLiveness(OstrelLivenessState* state)
{
    if (!state->found.empty())
        state->report(state->found.data(), int(state->found.size()), state->userData);
    state->found.clear();
}

static void VisitObject(OstrelLivenessState* state, Object* object);

// The address is that of the value itself. Field offsets count from the start of an object, header
// included, but an embedded value has no header, hence the subtraction: with a 16-byte header, a
// field at offset 24 lies at address + 8.
static void VisitValue(OstrelLivenessState* state, const Type& type, const char* address)
{
    if (IsReferenceKind(type.kind))
        VisitObject(state, *reinterpret_cast<Object* const*>(address));
    else if (type.kind == kTypeValueType && type.klass != nullptr && type.klass->hasReferences)
        for (Class* c = type.klass; c != nullptr && c->IsValueType(); c = c->parent)
            for (const Field& field : c->fields)
                if (!(field.flags & (FA_Static | FA_Literal)))
                    VisitValue(state, field.type, address + field.offset - sizeof(Object));
}

static void VisitObject(OstrelLivenessState* state, Object* object)
{
    // Objects are marked when queued, not when scanned, so cycles end and a shared object is
    // queued once.
    if (object != nullptr && state->visited.insert(object).second)
        state->pending.push_back(object);
}

// A coroutine's locals live in its frame, which has no declared layout: every word that is the
// start of a managed object counts as a reference, as the collector counts it.
static void VisitCoroutineFrame(OstrelLivenessState* state, void* frame)
{
    if (frame == nullptr)
        return;
    size_t size = GC_size(frame);
    // The bound admits whole words only: a 40-byte block with 8-byte words is read at offsets 0 to
    // 32.
    for (size_t offset = 0; offset + sizeof(void*) <= size; offset += sizeof(void*))
    {
        void* word = *reinterpret_cast<void**>(static_cast<char*>(frame) + offset);
        // GC_base gives the start of the heap block holding an address, or null outside the heap.
        // The test therefore drops plain numbers and interior pointers before the word is
        // dereferenced.
        if (word == nullptr || GC_base(word) != word)
            continue;
        Object* candidate = static_cast<Object*>(word);
        // A heap block need not be a managed object, so its first word is only compared with the
        // known class pointers and not followed until it matches.
        if (state->classes.count(candidate->klass) != 0)
            VisitObject(state, candidate);
    }
}

static void DrainLiveness(OstrelLivenessState* state)
{
    while (!state->pending.empty())
    {
        Object* object = state->pending.back();
        state->pending.pop_back();
        Class* klass = object->klass;
        // The filter decides only what is reported; the references of objects that do not match
        // are followed too, as they may lead to ones that do.
        if (state->filter == nullptr || ostrel_api_class_is_subclass_of(klass, state->filter, true))
        {
            state->found.push_back(object);
            // With a maxCount of 100 and 250 matches, report gets 100, 100 and then 50 from the
            // caller's final flush.
            if (state->maxCount > 0 && int(state->found.size()) >= state->maxCount)
                FlushLiveness(state);
        }
        const char* base = reinterpret_cast<const char*>(object);
        if (klass == ClassSlot<CoroutineIterator>::value)
            VisitCoroutineFrame(state, static_cast<CoroutineIterator*>(object)->_frame.value);
        if (klass->IsArray())
        {
            ArrayHeader* array = static_cast<ArrayHeader*>(object);
            Class* element = klass->elementClass;
            size_t size = size_t(ostrel_api_class_value_size(element, nullptr));
            for (int64_t i = 0; i < array->length; ++i)
                VisitValue(state, element->byval, base + sizeof(ArrayHeader) + size * size_t(i));
            continue;
        }
        // Inherited fields are visited through the parent chain. Offsets apply directly here,
        // because base points at the object's header.
        for (Class* c = klass; c != nullptr; c = c->parent)
            for (const Field& field : c->fields)
                if (!(field.flags & (FA_Static | FA_Literal)))
                    VisitValue(state, field.type, base + field.offset);
    }
}

// Pair each call with ostrel_api_liveness_end, which frees the state and calls startWorld. The
// walks in between can share one state.
OstrelLivenessState* ostrel_api_liveness_begin(OstrelClass* filter, int maxCount, OstrelLivenessReport report,
    void* userData, OstrelWorldCallback stopWorld, OstrelWorldCallback startWorld)
{
    if (stopWorld != nullptr)
        stopWorld();
    OstrelLivenessState* state = new OstrelLivenessState();
    state->filter = filter;
    state->maxCount = maxCount;
    state->report = report;
    state->userData = userData;
    state->startWorld = startWorld;
    const auto guard = LockReachably(R().lock);
    state->classes.insert(R().allClasses.begin(), R().allClasses.end());
    return state;
}

void ostrel_api_liveness_from_root(OstrelObject* root, OstrelLivenessState* state)
{
    VisitObject(state, root);
    DrainLiveness(state);
    FlushLiveness(state);
}

void ostrel_api_liveness_from_statics(OstrelLivenessState* state)
{
    // Static storage holds the bare value, as VisitValue expects. All the roots are queued before
    // the single drain.
    for (Class* klass : std::vector<Class*>(R().allClasses))
        for (const Field& field : klass->fields)
            if (field.staticAddress != nullptr)
                VisitValue(state, field.type, static_cast<const char*>(field.staticAddress));
    DrainLiveness(state);
    FlushLiveness(state);
}

void ostrel_api_liveness_end(OstrelLivenessState* state)
{
    if (state == nullptr)
        return;
    // Copied out first, because the callback runs after the state is deleted.
    OstrelWorldCallback startWorld = state->startWorld;
    delete state;
    if (startWorld != nullptr)
        startWorld();
}
