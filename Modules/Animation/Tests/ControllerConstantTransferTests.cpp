// The compiled controller tree in the streamed transfers, its record defaults, and data of older
// state and blend node versions through the converting reader.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Animation/kinetra/ControllerConstant.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace kinetra;
using namespace kinetra::controller;

namespace
{
    template<class T>
    struct RecordHolder
    {
        T* record;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(*record, "Base");
        }
    };

    // Streams one record to bytes by calling its Transfer directly, so the array holds the fields
    // of the record with no header before them. The size and offset checks below count from that
    // first byte.
    template<class T>
    dynamic_array<uint8_t> WriteRecord(T& record, RuntimeBaseAllocator& allocator)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        // Transfer takes nothing but the transfer object, so the allocator has to travel as its
        // user data.
        write.SetUserData(&allocator);
        write.GetCachedWriter().InitWrite(sink);
        record.Transfer(write);
        // Must run before the bytes are returned, as the cached writer may still hold the end of
        // the data.
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // Counterpart of WriteRecord. The record and what it points to live in the allocator: callers
    // never delete them, and the result is valid only as long as that allocator.
    template<class T>
    T* ReadRecord(const dynamic_array<uint8_t>& bytes, RuntimeBaseAllocator& allocator)
    {
        T* record = new (allocator.Allocate(sizeof(T), 8)) T();
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.SetUserData(&allocator);
        // The size is taken from the array, so the reader's range covers exactly what was written.
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        record->Transfer(read);
        return record;
    }

    // Running the constructor on the block matters: raw memory would lack the defaults, such as an
    // exit time of 0.9, that the tests leave untouched. Nothing frees the record singly; it goes
    // with the allocator.
    template<class T>
    T* NewControllerRecord(RuntimeBaseAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), 8)) T();
    }

    // For arrays that refer to records. The records are linked, not copied, so a change made to
    // one after linking is still seen through the array, and they must live as long as it does.
    template<class T>
    void LinkControllerRecords(BlobArray<OffsetPtr<T>>& array, std::initializer_list<T*> records,
        RuntimeBaseAllocator& allocator)
    {
        array.count = uint32_t(records.size());
        auto* pointers = static_cast<OffsetPtr<T>*>(allocator.Allocate(sizeof(OffsetPtr<T>) * records.size(), 8));
        uint32_t i = 0;
        // The slots are raw memory, so each pointer is constructed in its final place before Set
        // is called on it.
        for (T* record : records)
            (new (&pointers[i++]) OffsetPtr<T>())->Set(record);
        array.data.Set(pointers);
    }

    // For arrays that hold plain values: these are copied, so the initializer list may end with
    // the call. CreateBlobArray has to come first, as it provides the elements that the copy
    // fills.
    template<class T>
    void FillControllerArray(BlobArray<T>& array, std::initializer_list<T> values, RuntimeBaseAllocator& allocator)
    {
        CreateBlobArray(array, uint32_t(values.size()), allocator);
        std::copy(values.begin(), values.end(), array.begin());
    }
}

TEST(ControllerConstantTransfer, RecordsStartWithTheirDefaultsAndTransitionsStreamInTheirLayout)
{
    const TransitionConstant transition;
    EXPECT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(0, transition.m_InterruptionSource);
    EXPECT_EQ(1u, ConditionConstant().m_ConditionMode);
    const StateConstant state;
    EXPECT_EQ(1.0f, state.m_Speed);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues);
    // A new node names no clip. Index 0 is a real clip, which is why the walk node in the next
    // test sets it explicitly.
    EXPECT_EQ(kNoID, BlendTreeNodeConstant().m_ClipID);

    memory::ChainedAllocator chain(4096, kMemAnimation);
    TransitionConstant* t = NewControllerRecord<TransitionConstant>(chain);
    ConditionConstant* c = NewControllerRecord<ConditionConstant>(chain);
    c->m_EventThreshold = 2.5f;
    LinkControllerRecords(t->m_ConditionConstantArray, {c}, chain);
    t->m_HasExitTime = true;
    t->m_InterruptionSource = 3;
    t->m_CanTransitionToSelf = true;
    // By the layout below this is 60 bytes: the fields after the condition start at 20, the first
    // two flags sit at 48 and 49, and the interruption source at 52.
    const dynamic_array<uint8_t> bytes = WriteRecord(*t, chain);
    // Count, one 16-byte condition, seven 4-byte fields, two flags, padding, the interruption
    // source, two flags, padding.
    ASSERT_EQ(4u + 16 + 28 + 2 + 2 + 4 + 2 + 2, bytes.size());
    // The flag at offset 48 is m_HasExitTime, set above.
    EXPECT_EQ(1, bytes[4 + 16 + 28]);
    int32_t source = 0;
    // Copied out rather than read through a cast pointer, since a byte array promises no int32_t
    // object at that place.
    std::memcpy(&source, bytes.data() + 4 + 16 + 28 + 4, 4);
    EXPECT_EQ(3, source);
    TransitionConstant* back = ReadRecord<TransitionConstant>(bytes, chain);
    // ASSERT, because the next line indexes the array and must not run on an empty one.
    ASSERT_EQ(1u, back->m_ConditionConstantArray.count);
    EXPECT_EQ(2.5f, back->m_ConditionConstantArray[0]->m_EventThreshold);
    EXPECT_TRUE(back->m_CanTransitionToSelf && back->m_OrderedInterruption && back->m_HasExitTime);
}

TEST(ControllerConstantTransfer, AWholeControllerRoundTripsAndEmptyOnesGetTheirValueRecords)
{
    memory::ChainedAllocator chain(4096, kMemAnimation);
    ControllerConstant* empty = NewControllerRecord<ControllerConstant>(chain);
    // Neither value pointer was set on this controller, yet the stream holds both records in their
    // empty form: 12 bytes and then 24, 36 in all.
    const dynamic_array<uint8_t> emptyBytes = WriteRecord(*empty, chain);
    // Two zero counts, an empty value constant and a value array of six empty arrays.
    EXPECT_EQ(4u + 4 + 4 + 6 * 4, emptyBytes.size());
    ControllerConstant* emptyBack = ReadRecord<ControllerConstant>(emptyBytes, chain);
    EXPECT_FALSE(emptyBack->m_Values.IsNull() || emptyBack->m_DefaultValues.IsNull());

    ControllerConstant* root = NewControllerRecord<ControllerConstant>(chain);
    LayerConstant* layer = NewControllerRecord<LayerConstant>(chain);
    layer->m_BodyMask.word2 = 7;
    layer->m_LayerBlendingMode = 1;
    // A path hash and a weight for each element; the hash of the second one is looked up again
    // after reading.
    const skeleton::SkeletonMaskElement maskElements[2] = {{11, 0.5f}, {12, 1.0f}};
    layer->m_SkeletonMask.Set(skeleton::CreateSkeletonMask(2, maskElements, chain));
    StateMachineConstant* machine = NewControllerRecord<StateMachineConstant>(chain);
    StateConstant* idle = NewControllerRecord<StateConstant>(chain);
    StateConstant* run = NewControllerRecord<StateConstant>(chain);
    idle->m_NameID = 0x1111;
    run->m_NameID = 0x2222;
    run->m_Loop = true;
    TransitionConstant* toRun = NewControllerRecord<TransitionConstant>(chain);
    // An index into the state list linked further down as {idle, run}, so 1 means run.
    toRun->m_DestinationState = 1;
    ConditionConstant* speedAbove = NewControllerRecord<ConditionConstant>(chain);
    speedAbove->m_ConditionMode = kConditionGreater;
    // The same ID as the float value declared near the end of the tree, which is what ties the
    // condition to a value.
    speedAbove->m_EventID = 0xABCD;
    LinkControllerRecords(toRun->m_ConditionConstantArray, {speedAbove}, chain);
    LinkControllerRecords(idle->m_TransitionConstantArray, {toRun}, chain);
    BlendTreeConstant* tree = NewControllerRecord<BlendTreeConstant>(chain);
    BlendTreeNodeConstant* blend = NewControllerRecord<BlendTreeNodeConstant>(chain);
    // The 1D record has to be attached before its thresholds are filled, because the next line
    // goes through the pointer.
    blend->m_Blend1dData.Set(NewControllerRecord<Blend1dDataConstant>(chain));
    FillControllerArray(blend->m_Blend1dData->m_ChildThresholdArray, {0.0f, 1.0f}, chain);
    // Positions in the node list {blend, walk, sprint}, so the children are walk and sprint, with
    // the thresholds 0 and 1 in the same order.
    FillControllerArray(blend->m_ChildIndices, {1u, 2u}, chain);
    // Gets no blend data at all, so a 2D record found on this node after reading was supplied by
    // the transfer.
    BlendTreeNodeConstant* walk = NewControllerRecord<BlendTreeNodeConstant>(chain);
    walk->m_ClipID = 0;
    BlendTreeNodeConstant* sprint = NewControllerRecord<BlendTreeNodeConstant>(chain);
    sprint->m_ClipID = 1;
    sprint->m_Blend2dData.Set(NewControllerRecord<Blend2dDataConstant>(chain));
    FillControllerArray(sprint->m_Blend2dData->m_ChildPositionArray, {float2{1, 2}}, chain);
    LinkControllerRecords(tree->m_NodeArray, {blend, walk, sprint}, chain);
    LinkControllerRecords(run->m_BlendTreeConstantArray, {tree}, chain);
    // Refers to entry 0 of the tree list, the only tree of this state.
    FillControllerArray(run->m_BlendTreeConstantIndexArray, {0}, chain);
    SelectorStateConstant* entry = NewControllerRecord<SelectorStateConstant>(chain);
    entry->m_IsEntry = true;
    SelectorTransitionConstant* toIdle = NewControllerRecord<SelectorTransitionConstant>(chain);
    LinkControllerRecords(entry->m_TransitionConstantArray, {toIdle}, chain);
    LinkControllerRecords(machine->m_StateConstantArray, {idle, run}, chain);
    LinkControllerRecords(machine->m_AnyStateTransitionConstantArray, {NewControllerRecord<TransitionConstant>(chain)},
        chain);
    LinkControllerRecords(machine->m_SelectorStateConstantArray, {entry}, chain);
    machine->m_SynchronizedLayerCount = 1;
    LinkControllerRecords(root->m_LayerArray, {layer}, chain);
    LinkControllerRecords(root->m_StateMachineArray, {machine}, chain);
    root->m_Values.Set(CreateValueArrayConstant(kFloatType, 1, chain));
    root->m_Values->m_ValueArray[0].m_ID = 0xABCD;
    // Built from the value constant, which must therefore exist first: one float declared there
    // gives the one float slot written below.
    root->m_DefaultValues.Set(CreateValueArray(root->m_Values.Get(), chain));
    root->m_DefaultValues->m_FloatValues[0] = 0.25f;

    const dynamic_array<uint8_t> bytes = WriteRecord(*root, chain);
    // A separate allocator keeps the tree that is read apart from the memory of the one written.
    memory::ChainedAllocator other(4096, kMemAnimation);
    ControllerConstant* back = ReadRecord<ControllerConstant>(bytes, other);
    // Equal bytes cover every streamed field at once, but a field skipped by both directions would
    // pass too. The checks that follow therefore compare single values with what was put in.
    EXPECT_EQ(bytes, WriteRecord(*back, other)) << "the read tree writes the same bytes";
    ASSERT_EQ(1u, back->m_LayerArray.count);
    EXPECT_EQ(7u, back->m_LayerArray[0]->m_BodyMask.word2);
    EXPECT_EQ(12u, back->m_LayerArray[0]->m_SkeletonMask->m_Data[1].m_PathHash);
    const StateMachineConstant& sm = *back->m_StateMachineArray[0];
    ASSERT_EQ(2u, sm.m_StateConstantArray.count);
    const StateConstant& backIdle = *sm.m_StateConstantArray[0];
    EXPECT_EQ(1u, backIdle.m_TransitionConstantArray[0]->m_DestinationState);
    EXPECT_EQ(0xABCDu, backIdle.m_TransitionConstantArray[0]->m_ConditionConstantArray[0]->m_EventID);
    const StateConstant& backRun = *sm.m_StateConstantArray[1];
    EXPECT_TRUE(backRun.m_Loop);
    const BlendTreeConstant& backTree = *backRun.m_BlendTreeConstantArray[0];
    ASSERT_EQ(3u, backTree.m_NodeArray.count);
    EXPECT_EQ(1.0f, backTree.m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1]);
    EXPECT_FALSE(backTree.m_NodeArray[1]->m_Blend2dData.IsNull()) << "every node carries all three records";
    EXPECT_EQ(2.0f, backTree.m_NodeArray[2]->m_Blend2dData->m_ChildPositionArray[0].y);
    EXPECT_TRUE(sm.m_SelectorStateConstantArray[0]->m_IsEntry);
    EXPECT_EQ(0.25f, back->m_DefaultValues->m_FloatValues[0]);
}

namespace
{
    // A state stored at an older version, with the leaf infos of versions before 3.
    struct StoredState
    {
        // Gives the name of the real record, so the reader takes the stored data for a
        // StateConstant and applies its conversions.
        static const char* GetTypeString() { return "StateConstant"; }
        int32_t version = 2;
        StateConstant* state = nullptr;
        BlobArray<LeafInfoConstant> leafInfos;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The state writes its present fields first. The version is set after that, so the
            // older number is the last one given, and the leaf infos follow as an extra field.
            state->Transfer(transfer);
            transfer.SetVersion(version);
            transfer.Transfer(leafInfos, "m_LeafInfoArray");
        }
    };

    // An older node keeps its thresholds directly on itself, with no 1D record around them. The
    // clip has a value of its own to show that plain fields come through.
    struct StoredNode
    {
        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        BlobArray<float> thresholds;
        uint32_t clip = 4;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(clip, "m_ClipID");
            transfer.Transfer(thresholds, "m_ChildThresholdArray");
        }
    };

    // Describes Stored in a type tree, writes it to bytes, and lets the converting reader fill
    // Target from the two. Tree and bytes come from the same Transfer of Stored, so they agree on
    // the layout; Target is matched against the tree instead.
    template<class Stored, class Target>
    void ReadConverted(Stored& stored, Target& target, RuntimeBaseAllocator& allocator)
    {
        TypeTree tree;
        {
            // The inner scope ends the builder before the tree is used for reading.
            TypeTreeBuilder builder(tree, 0);
            builder.SetUserData(&allocator);
            builder.BeginTransfer("Base", Stored::GetTypeString(), &stored, 0);
            stored.Transfer(builder);
            builder.EndTransfer();
        }
        dynamic_array<uint8_t> bytes = WriteRecord(stored, allocator);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        read.SetUserData(&allocator);
        read.InitRead(source);
        // Opens the stored root under the name of Target; zero would mean it cannot be read as
        // that type. ASSERT leaves only this helper, which has to return void for it to compile.
        ASSERT_NE(0, read.BeginTransfer("Base", Target::GetTypeString(), nullptr, true));
        target.Transfer(read);
        read.EndTransfer();
    }
}

TEST(ControllerConstantTransfer, OlderStatesTakeClipIndicesFromLeafInfosAndOlderNodesTheirThresholds)
{
    memory::ChainedAllocator chain(4096, kMemAnimation);
    struct Case
    {
        const char* what;
        int32_t version;
        // The leaf info lists the IDs 0xA and 0xB with an index offset of 5. An ID becomes the
        // offset plus its place in the list: 5 + 0 = 5 and 5 + 1 = 6. From version 3 on the stored
        // number is kept.
        uint32_t firstClip, secondClip;
        float cycleOffset;
    } cases[] = {
        {"version 2: IDs become indices", 2, 5, 6, 0.25f},
        {"version 1: offset cleared too", 1, 5, 6, 0.0f},
        {"version 3: as stored", 3, 0xA, 0xB, 0.25f},
    };
    for (const Case& c : cases)
    {
        StateConstant* state = NewControllerRecord<StateConstant>(chain);
        // Not zero, so that the clearing done for version 1 can be told from a value that was
        // merely read.
        state->m_CycleOffset = 0.25f;
        BlendTreeConstant* tree = NewControllerRecord<BlendTreeConstant>(chain);
        BlendTreeNodeConstant* a = NewControllerRecord<BlendTreeNodeConstant>(chain);
        BlendTreeNodeConstant* b = NewControllerRecord<BlendTreeNodeConstant>(chain);
        a->m_ClipID = 0xA;
        b->m_ClipID = 0xB;
        LinkControllerRecords(tree->m_NodeArray, {a, b}, chain);
        LinkControllerRecords(state->m_BlendTreeConstantArray, {tree}, chain);
        StoredState stored;
        stored.version = c.version;
        // The same leaf infos are stored in every case, also for version 3, where the unchanged
        // IDs show that they are not applied.
        stored.state = state;
        CreateBlobArray(stored.leafInfos, 1, chain);
        FillControllerArray(stored.leafInfos[0].m_IDArray, {0xAu, 0xBu}, chain);
        stored.leafInfos[0].m_IndexOffset = 5;

        // The target itself is on the stack, but its arrays are allocated from chain, which
        // outlives the loop.
        StateConstant target;
        ReadConverted(stored, target, chain);
        ASSERT_EQ(1u, target.m_BlendTreeConstantArray.count) << c.what;
        const BlendTreeConstant& backTree = *target.m_BlendTreeConstantArray[0];
        EXPECT_EQ(c.firstClip, backTree.m_NodeArray[0]->m_ClipID) << c.what;
        EXPECT_EQ(c.secondClip, backTree.m_NodeArray[1]->m_ClipID) << c.what;
        EXPECT_EQ(c.cycleOffset, target.m_CycleOffset) << c.what;
    }

    StoredNode node;
    // Two thresholds stored on the node itself; the reader has to create a 1D record and move them
    // there.
    FillControllerArray(node.thresholds, {-1.0f, 0.5f}, chain);
    BlendTreeNodeConstant target;
    ReadConverted(node, target, chain);
    // Stays 4: the conversion to clip indices needs the leaf infos of a state, and a node read by
    // itself has none.
    EXPECT_EQ(4u, target.m_ClipID);
    // The following lines go through this pointer, so the test stops here if no record was made.
    ASSERT_FALSE(target.m_Blend1dData.IsNull());
    ASSERT_EQ(2u, target.m_Blend1dData->m_ChildThresholdArray.count);
    EXPECT_EQ(0.5f, target.m_Blend1dData->m_ChildThresholdArray[1]);
}
