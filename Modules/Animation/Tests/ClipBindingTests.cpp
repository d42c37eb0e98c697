// Clip bindings and events in the streamed and converting transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Calls the value's own Transfer, without a named root around it, so the first byte belongs to
    // the first member. CompleteWriting has to come before the return, as the cached writer may
    // still hold data.
    template<class T>
    dynamic_array<uint8_t> WriteBindings(T& value)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        value.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The counterpart of WriteBindings: it has to call Transfer in the same bare way, or the
    // members would be read at the wrong places.
    template<class T>
    void ReadBindings(const dynamic_array<uint8_t>& bytes, T& value)
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        value.Transfer(read);
    }

    // Looks at direct children only and returns an empty iterator, which tests as false, when the
    // name is missing.
    TypeTreeIterator BindingNode(const TypeTreeIterator& parent, const char* name)
    {
        for (TypeTreeIterator c = parent.Children(); c; c = c.Next())
            if (std::string(c.Name()) == name)
                return c;
        return TypeTreeIterator();
    }
}

TEST(ClipBindings, BindingsStreamAsFixedRecordsAndEventsRoundTrip)
{
    AnimationClipBindingConstant constant;
    constant.genericBindings.resize(3);
    constant.genericBindings[1].path = 0xDEADBEEF;
    constant.genericBindings[1].typeID = 95;
    constant.genericBindings[2].isObjectReference = true;
    constant.genericBindings[2].customType = 7;
    dynamic_array<uint8_t> bytes = WriteBindings(constant);
    // A four-byte count, three records of 28 bytes and the four-byte count of the empty mapping:
    // 92 in all. Fixed-size records put that last count at offset 88.
    ASSERT_EQ(4u + 3 * 28 + 4, bytes.size());
    int32_t mappingCount = -1;
    std::memcpy(&mappingCount, bytes.data() + 4 + 3 * 28, 4);
    EXPECT_EQ(0, mappingCount);

    AnimationClipBindingConstant back;
    ReadBindings(bytes, back);
    ASSERT_EQ(3u, back.genericBindings.size());
    EXPECT_EQ(0xDEADBEEFu, back.genericBindings[1].path);
    EXPECT_EQ(95, back.genericBindings[1].typeID);
    EXPECT_TRUE(back.genericBindings[2].isObjectReference);
    EXPECT_EQ(7, back.genericBindings[2].customType);
    EXPECT_TRUE(back.pptrCurveMapping.empty());

    AnimationEvent event;
    event.time = 0.75f;
    event.functionName = "OnLand";
    event.data = "x";
    event.intParameter = -3;
    event.messageOptions = 1;
    dynamic_array<uint8_t> eventBytes = WriteBindings(event);
    // A string takes a four-byte length plus its characters padded to four: "OnLand" needs 4 + 8 =
    // 12 and "x" needs 4 + 4 = 8. The first 4 is the time.
    EXPECT_EQ(4u + 12 + 8 + 12 + 12, eventBytes.size());
    AnimationEvent eventBack;
    ReadBindings(eventBytes, eventBack);
    EXPECT_EQ(0.75f, eventBack.time);
    EXPECT_EQ("OnLand", eventBack.functionName);
    EXPECT_EQ("x", eventBack.data);
    EXPECT_EQ(-3, eventBack.intParameter);
    EXPECT_EQ(1, eventBack.messageOptions);
}

TEST(ClipBindings, VersionOneBindingsNameTheirClassByID)
{
    AnimationClipBindingConstant constant;
    constant.genericBindings.resize(3);
    // A known class ID, the value for no class and an ID that no class has: all three must come
    // back as the same number.
    const int32_t ids[3] = {95, -1, 987654};
    for (int i = 0; i < 3; ++i)
        constant.genericBindings[i].typeID = ids[i];
    const dynamic_array<uint8_t> bytes = WriteBindings(constant);

    TypeTree tree;
    {
        // The tree is built from the current layout first and then edited, so everything but the
        // edited fields matches the bytes written above.
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", AnimationClipBindingConstant::GetTypeString(), &constant, 0);
        constant.Transfer(builder);
        builder.EndTransfer();
    }
    TypeTreeIterator element = BindingNode(BindingNode(BindingNode(tree.Root(), "genericBindings"), "Array"), "data");
    ASSERT_TRUE(element);
    EXPECT_EQ(2, element.GetNode().version);
    // The old form: the same bytes, the class field named "classID" of type "Type*".
    element.GetNodeMutable().version = 1;
    TypeTreeIterator classField = BindingNode(element, "typeID");
    ASSERT_TRUE(classField);
    classField.SetName("classID");
    classField.SetType("Type*");

    AnimationClipBindingConstant back;
    MemoryCacheReader source(bytes);
    SafeBinaryRead read;
    read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
    read.InitRead(source);
    // BeginTransfer has to find the root before the members can be converted, and it is closed
    // again by EndTransfer.
    ASSERT_EQ(1, read.BeginTransfer("Base", AnimationClipBindingConstant::GetTypeString(), nullptr, true));
    back.Transfer(read);
    read.EndTransfer();
    ASSERT_EQ(3u, back.genericBindings.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ids[i], back.genericBindings[i].typeID) << "unknown IDs survive through the placeholder class";
}
