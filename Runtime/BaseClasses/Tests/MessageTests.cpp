// Message identifiers, the registry's numbering and conflict reports, and the handler tables:
// inheritance, the bit matrix, parameter checks and the script forwarder.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Testing/LogCapture.h"

using namespace ObjectModelTests;

TEST(MessageRegistry, EngineMessagesAreNumberedWithTheMaskedOnesFirst)
{
    EnsureObjectModelStarted();
    const MessageIdentifierArray& all = MessageIdentifier::GetRegisteredMessages();
    ASSERT_EQ(size_t(kEngineMessageCount), all.size());
    EXPECT_EQ(11, MessageIdentifier::GetMaskedMessageCount());
    const char* masked[] = {"OnAnimatorIK", "OnAnimatorMove", "OnCollisionEnter", "OnCollisionEnter2D",
        "OnCollisionExit", "OnCollisionExit2D", "OnCollisionStay", "OnCollisionStay2D", "OnDidVelocityChange",
        "OnTriggerStay", "OnWillRenderObject"};
    // The masked messages take IDs 0 to 10 in name order, so a component's mask needs just 11 bits
    // for them.
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_STREQ(masked[i], all[i]->name);
        EXPECT_TRUE(all[i]->HasOption(MessageIdentifier::kMessageInComponentMask));
    }
    // An ID is also the index in the array, which lets a message be found from its ID without a
    // search.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(int32_t(i), all[i]->messageID);
    // The first message without the mask option follows directly after the masked IDs 0 to 10.
    EXPECT_EQ(11, kForceRecreateCollider.messageID);
    EXPECT_STREQ("kOnTilemapTileChanged", all[60]->name);
    EXPECT_STREQ("kOnTilemapTilePreChange", all[61]->name);

    EXPECT_STREQ("float", kOnJointBreak.parameterType->className);
    EXPECT_STREQ("Collision2D", kOnCollisionStay2D.parameterType->className);
    EXPECT_EQ(TypeOf<Component>(), kOnDidAddComponent.parameterType);
    EXPECT_STREQ("TerrainChangedFlags", kOnTerrainChanged.scriptParameterTypeName);
    EXPECT_EQ(nullptr, kOnTransformParentChanged.parameterType);
    // The addresses are compared, because the lookup has to return the registered identifier
    // itself and not an equal copy.
    EXPECT_EQ(&kOnPreCull, &GetMessageHandler().GetMessageForID(kOnPreCull.messageID));
}

TEST(MessageRegistry, ConflictingDefinitionsAreReportedAndBothKept)
{
    EnsureObjectModelStarted();
    // The two Foo identifiers differ in their options alone. The two Bar identifiers differ in
    // both the parameter type and the script type name.
    MessageIdentifier a("Foo", MessageIdentifier::kMessageToScripts, TypeOf<int>());
    MessageIdentifier b("Foo", MessageIdentifier::kMessageInComponentMask, TypeOf<int>());
    MessageIdentifier c("Bar", 0, TypeOf<int>());
    MessageIdentifier d("Bar", 0, TypeOf<float>(), "Flags");
    MessageIdentifierArray registry(kMemTempAlloc);
    registry.push_back(&a);
    registry.push_back(&b);
    registry.push_back(&c);
    registry.push_back(&d);

    LogCapture capture;
    // The result matches the number of identifiers with the mask option, which here is b alone.
    EXPECT_EQ(1, MessageIdentifier::BuildRegistry(registry));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // Foo gives one report. Bar gives two with the same text, one for each way in which its
    // definitions differ, so the line is what tells them apart.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("There are conflicting options of the message: Foo", entries[0].message);
    EXPECT_EQ(91, entries[0].line);
    EXPECT_EQ("Runtime/BaseClasses/MessageIdentifier", entries[0].file);
    EXPECT_EQ(
        "There are conflicting definitions of the message: Bar. The parameter of one message has to be the same across all definitions of that message.",
        entries[1].message);
    EXPECT_EQ(76, entries[1].line);
    EXPECT_EQ(84, entries[2].line);
    EXPECT_EQ(entries[1].message, entries[2].message);

    // Masked messages come first, then the rest by name: b gets 0, the Bar pair gets 1 and 2, and
    // a gets 3. A conflict drops neither definition.
    EXPECT_EQ(0, b.messageID);
    EXPECT_EQ(3, a.messageID);
    // The Bar names are equal, so the sort may put either one first.
    EXPECT_TRUE((c.messageID == 1 && d.messageID == 2) || (c.messageID == 2 && d.messageID == 1));
}

namespace
{
    // The handlers below append to this string, so one comparison checks which of them ran and in
    // what order.
    std::string g_MessageCalls;
    MessageArgument g_SeenArgument;

    void ShapeAlpha(void*, int32_t, MessageArgument& arg)
    {
        g_MessageCalls += "shape-alpha(" + std::to_string(arg.GetData<int>()) + ")";
    }
    void SquareAlpha(void*, int32_t, MessageArgument&)
    {
        g_MessageCalls += "square-alpha";
    }
    void ShapeGamma(void*, int32_t, MessageArgument&)
    {
        g_MessageCalls += "shape-gamma";
    }
    void CircleGamma(void*, int32_t, MessageArgument&)
    {
        g_MessageCalls += "circle-gamma";
    }
    void Script(void*, int32_t id, MessageArgument&)
    {
        g_MessageCalls += "script" + std::to_string(id);
    }
    // Keeps a copy of the argument so that a test can see what the handler passed when it merely
    // asked whether a message would be handled.
    bool ScriptCanHandle(void*, int32_t, MessageArgument& arg)
    {
        g_SeenArgument = arg;
        return true;
    }

    // Starts the object model when made: identifiers made before its start would join the engine's
    // registry, and stay there once the test has destroyed them.
    struct ObjectModelStartedFirst
    {
        ObjectModelStartedFirst() { EnsureObjectModelStarted(); }
    };

    class MessageHandlerTest : public ::testing::Test
    {
    protected:
        // This has to stay the first member: members are constructed in the order they are
        // declared, and the identifiers below must be made after the object model has started.
        ObjectModelStartedFirst started;
        MessageIdentifier alpha{"Alpha", 0, TypeOf<int>()};
        MessageIdentifier beta{"Beta", MessageIdentifier::kMessageToScripts};
        MessageIdentifier gamma{"Gamma", 0, TypeOf<float>()};
        MessageIdentifierArray registry{kMemTempAlloc};
        MessageHandler handler;

        void SetUp() override
        {
            EnsureObjectModelStarted();
            registry.push_back(&gamma);
            registry.push_back(&beta);
            registry.push_back(&alpha);
            // The handler gets a registry of its own, so the IDs here are numbered apart from the
            // engine's messages.
            handler.BeginRegistration(TypeOf<Object>(), &registry);
            handler.RegisterMessageCallback(TypeOf<TestShape>(), alpha, ShapeAlpha, TypeOf<int>());
            handler.RegisterMessageCallback(TypeOf<TestSquare>(), alpha, SquareAlpha, TypeOf<int>());
            handler.RegisterMessageCallback(TypeOf<TestShape>(), gamma, ShapeGamma, nullptr);
            // Gamma carries a float, so the int given here is a deliberate mismatch. The shape's
            // handler above names no type, which avoids the check.
            handler.RegisterMessageCallback(TypeOf<TestCircle>(), gamma, CircleGamma, TypeOf<int>());
            handler.SetScriptMessageForwarder(TypeOf<TestLoner>(), Script, ScriptCanHandle);
            g_MessageCalls.clear();
        }

        bool Handles(const ClassDescriptor* type, const MessageIdentifier& m) const
        {
            return handler.WillHandleMessage(type->runtimeTypeIndex, m.messageID);
        }
    };
}

TEST_F(MessageHandlerTest, HandlersAreInheritedAndOwnRegistrationsWin)
{
    // The fixture's mismatched circle handler makes Initialize log an error in this test too, so
    // the log is captured.
    LogCapture capture;
    handler.Initialize();
    // Registration began at Object, so the table has a row for each class in its tree, including
    // those without a handler.
    EXPECT_EQ(int32_t(TypeOf<Object>()->descendantCount), handler.GetClassCount());
    EXPECT_EQ(3, handler.GetMessageCount());

    EXPECT_FALSE(Handles(TypeOf<Object>(), alpha));
    EXPECT_TRUE(Handles(TypeOf<TestShape>(), alpha));
    EXPECT_TRUE(Handles(TypeOf<TestCircle>(), alpha));
    EXPECT_TRUE(Handles(TypeOf<TestCube>(), alpha));
    // The loner's script forwarder doesn't take alpha either, because alpha lacks the
    // kMessageToScripts option.
    EXPECT_FALSE(Handles(TypeOf<TestLoner>(), alpha));
    // The inherited entry brings its parameter type along.
    EXPECT_EQ(TypeOf<int>(),
        handler.GetForwarder(TypeOf<TestCube>()->runtimeTypeIndex).parameterTypes[alpha.messageID]);

    TestCircle* circle = NewTestObject<TestCircle>();
    TestCube* cube = NewTestObject<TestCube>();
    MessageArgument seven(7, TypeOf<int>());
    EXPECT_TRUE(handler.SendMessage(circle, alpha, seven));
    EXPECT_TRUE(handler.SendMessage(cube, alpha, seven));
    // The circle has no alpha handler of its own and uses the shape's, which prints the 7 it was
    // sent. The cube gets the nearer handler, from the square.
    EXPECT_EQ("shape-alpha(7)square-alpha", g_MessageCalls);
    Object::DestroyObject(circle);
    Object::DestroyObject(cube);
}

TEST_F(MessageHandlerTest, ParameterMismatchIsReportedAndClearsTheBit)
{
    LogCapture capture;
    handler.Initialize();
    // The shape's handler has no parameter type, so it never mismatches.
    EXPECT_TRUE(Handles(TypeOf<TestShape>(), gamma));
    EXPECT_TRUE(Handles(TypeOf<TestCube>(), gamma));
    // The circle's own handler had already replaced the inherited one, so clearing its bit leaves
    // it with no gamma handler; it does not fall back to the shape's.
    EXPECT_FALSE(Handles(TypeOf<TestCircle>(), gamma));

    // The handler's type comes first in the text and the message's type second.
    const std::string expected = "The message: Gamma in the class with type index: " +
        std::to_string(TypeOf<TestCircle>()->runtimeTypeIndex) +
        " uses a parameter type that is different from the message's parameter type: int != float.";
    ASSERT_EQ(1u, capture.Count());
    EXPECT_EQ(expected, capture.Entries()[0].message);
    EXPECT_EQ("Runtime/BaseClasses/MessageHandler", capture.Entries()[0].file);
    EXPECT_EQ(205, capture.Entries()[0].line);
    EXPECT_EQ(LogType_Error, capture.Entries()[0].type);
}

TEST_F(MessageHandlerTest, ScriptForwarderReceivesOnlyScriptMessages)
{
    handler.Initialize();
    // Beta is the one message here with the kMessageToScripts option, so it is the one that
    // reaches the forwarder.
    EXPECT_TRUE(Handles(TypeOf<TestLoner>(), beta));
    EXPECT_FALSE(Handles(TypeOf<TestLoner>(), gamma));
    EXPECT_FALSE(Handles(TypeOf<TestShape>(), beta));

    TestLoner* loner = NewTestObject<TestLoner>();
    MessageArgument none;
    EXPECT_TRUE(handler.SendMessage(loner, beta, none));
    EXPECT_FALSE(handler.SendMessage(loner, gamma, none));
    EXPECT_EQ("script" + std::to_string(beta.messageID), g_MessageCalls);

    // The copy is filled with values that aren't empty first, so the checks below prove that
    // HasMessageCallback passed a blank argument and that the query really ran.
    g_SeenArgument = MessageArgument(5, TypeOf<int>());
    g_SeenArgument.scriptObject = reinterpret_cast<ScriptingObjectPtr>(&g_MessageCalls);
    EXPECT_TRUE(handler.HasMessageCallback(loner, loner->GetRuntimeTypeIndex(), beta));
    EXPECT_EQ(nullptr, g_SeenArgument.parameterType);
    EXPECT_EQ(0u, g_SeenArgument.value);
    EXPECT_EQ(nullptr, g_SeenArgument.scriptObject);
    EXPECT_FALSE(handler.HasMessageCallback(loner, loner->GetRuntimeTypeIndex(), gamma));
    Object::DestroyObject(loner);

    handler.Cleanup();
    EXPECT_EQ(0, handler.GetClassCount());
    EXPECT_EQ(0, handler.GetMessageCount());
    // The old class and message indices now lie outside the empty table, and the lookup answers
    // false for them.
    EXPECT_FALSE(Handles(TypeOf<TestLoner>(), beta));
}
