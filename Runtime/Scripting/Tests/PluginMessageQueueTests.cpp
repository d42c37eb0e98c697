// The queue of messages that native plug-ins post to scripts: delivery, console lines for missing
// targets, and the conversion of arguments to managed values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    struct DeliveredPluginMessage
    {
        std::string object;
        std::string method;
        std::string text;
    };
    std::vector<DeliveredPluginMessage> g_PluginDelivered;
    // Methods named "Missing" are on no script.
    bool RecordPluginDelivery(GameObject& gameObject, const char* method, ScriptingObjectPtr argument)
    {
        // Returning false tells the queue that no script has the method, which leads to the "does
        // not have receiver" line.
        if (std::strcmp(method, "Missing") == 0)
            return false;
        // A marker for a null argument, so the test can tell it apart from an empty string.
        std::string text = "(null)";
        if (argument != nullptr)
            text = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(argument)).c_str();
        // Recorded before the chained post below, so "Chain" stands ahead of the message it
        // causes.
        g_PluginDelivered.push_back({gameObject.GetName(), method, text});
        // A script that posts while the queue drains.
        if (std::strcmp(method, "Chain") == 0)
            PostPluginMessage("Ads", "Posted", "from script");
        return true;
    }

    class PluginMessageQueueTest : public BridgeTests::ScriptingBridgeTest
    {
    protected:
        void SetUp() override
        {
            ScriptingBridgeTest::SetUp();
            // Empties the shared queue while the recorder is not yet installed, so messages left
            // by other tests are not counted here.
            PluginMessageQueue::Get().DispatchAll();
            g_PluginDelivered.clear();
            PluginMessageQueue::SetScriptMessageSender(&RecordPluginDelivery);
        }
        void TearDown() override
        {
            PluginMessageQueue::SetScriptMessageSender(nullptr);
            m_Scene.DestroyAll();
            ScriptingBridgeTest::TearDown();
        }

        static int32_t UnboxInt(ScriptingObjectPtr boxed)
        {
            // Reads the boxed value without a type check, so the object must really hold an
            // int32_t.
            return *static_cast<int32_t*>(ScriptingApi::ObjectUnbox(boxed));
        }

        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(PluginMessageQueueTest, DeliversInPostingOrderAndReportsMissingTargets)
{
    GameObject& ads = m_Scene.Add("Ads");
    m_Scene.Add("Banner", &ads);
    GameObject& off = m_Scene.Add("Off");
    m_Scene.ActivateRoots();
    // The object stays in the scene but is inactive, and the queue then reports it as not found,
    // just like a name that does not exist.
    off.SetActive(false);

    // Seven posts cover a plain name, a path, an inactive object, an unknown name, a missing
    // method, a method that posts in turn, and a null name. Three of them are delivered.
    PostPluginMessage("Ads", "OnReady", "first");
    PostPluginMessage("/Ads/Banner", "OnShown", nullptr);
    PostPluginMessage("Off", "OnReady", "x");
    PostPluginMessage("Nowhere", "OnReady", "x");
    PostPluginMessage("Ads", "Missing", "x");
    PostPluginMessage("Ads", "Chain", "second");
    PostPluginMessage(nullptr, "OnReady", "x");
    EXPECT_EQ(7u, PluginMessageQueue::Get().GetQueuedCount());
    EXPECT_TRUE(g_PluginDelivered.empty()) << "nothing is delivered before the drain";

    LogCapture capture;
    ProcessPluginMessages();
    // The three deliverable posts and the one that "Chain" adds during the drain.
    ASSERT_EQ(4u, g_PluginDelivered.size());
    EXPECT_EQ("Ads/OnReady/first",
        g_PluginDelivered[0].object + "/" + g_PluginDelivered[0].method + "/" + g_PluginDelivered[0].text);
    // A null text arrives as the empty string.
    EXPECT_EQ("Banner/OnShown/",
        g_PluginDelivered[1].object + "/" + g_PluginDelivered[1].method + "/" + g_PluginDelivered[1].text);
    EXPECT_EQ("Chain", g_PluginDelivered[2].method);
    // Posted by the script during the drain: delivered in the same drain.
    EXPECT_EQ("Posted/from script", g_PluginDelivered[3].method + "/" + g_PluginDelivered[3].text);
    // The lines keep the posting order of the failures. The null object name prints as empty text,
    // which leaves two spaces in the last line.
    EXPECT_EQ(
        "SendMessage: object Off not found!\n"
        "SendMessage: object Nowhere not found!\n"
        "SendMessage: object Ads does not have receiver for function Missing!\n"
        "SendMessage: object  not found!\n",
        capture.ConsoleText());
    EXPECT_EQ(0u, PluginMessageQueue::Get().GetQueuedCount());

    // Dropped either way: the next drain has nothing.
    g_PluginDelivered.clear();
    ProcessPluginMessages();
    EXPECT_TRUE(g_PluginDelivered.empty());
}

TEST_F(PluginMessageQueueTest, ArgumentsConvertToManagedValues)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    PluginMessageArgument value;
    // Neither of these two type values produces an object; both convert to null.
    for (int32_t type : {0, 1})
    {
        value.type = type;
        EXPECT_EQ(nullptr, PluginMessageArgument::ToScriptObject(value)) << type;
    }
    // The type alone selects which field is read, so the same object is reused below and the
    // values left from earlier steps do not matter.
    value.type = PluginMessageArgument::kInt;
    value.intValue = -7;
    ScriptingObjectPtr boxedInt = PluginMessageArgument::ToScriptObject(value);
    EXPECT_EQ(common.int32, ScriptingApi::ObjectClass(boxedInt));
    EXPECT_EQ(-7, UnboxInt(boxedInt));
    value.type = PluginMessageArgument::kFloat;
    value.floatValue = 2.5f;
    ScriptingObjectPtr boxedFloat = PluginMessageArgument::ToScriptObject(value);
    EXPECT_EQ(common.single, ScriptingApi::ObjectClass(boxedFloat));
    EXPECT_EQ(2.5f, *static_cast<float*>(ScriptingApi::ObjectUnbox(boxedFloat)));
    value.type = PluginMessageArgument::kString;
    EXPECT_EQ("", Str(PluginMessageArgument::ToScriptObject(value))) << "an absent text is the empty string";

    // An array of {int, text}; copies are deep.
    PluginMessageArgument array;
    array.type = PluginMessageArgument::kArray;
    array.ResizeElements(2);
    array.elements[0].type = PluginMessageArgument::kInt;
    array.elements[0].intValue = 3;
    array.elements[1].type = PluginMessageArgument::kString;
    array.elements[1].text.Assign("three");
    // Copied before the text is changed. The result must still say "three", which fails if the
    // copy shares its elements with the source.
    PluginMessageArgument copy(array);
    array.elements[1].text.Assign("changed");
    ScriptingArrayPtr converted = static_cast<ScriptingArrayPtr>(PluginMessageArgument::ToScriptObject(copy));
    ASSERT_EQ(2, ScriptingApi::ArrayLength(converted));
    // Elements of the converted array are object references, so the address is that of a
    // reference, which is read first and then unboxed.
    EXPECT_EQ(3, UnboxInt(*static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(converted, 0))));
    EXPECT_EQ("three", Str(*static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(converted, 1))));

    // Nested eleven deep: the innermost level is null, the tenth still an array.
    PluginMessageArgument nested;
    PluginMessageArgument* level = &nested;
    // Each round turns the current level into an array of one element and steps into that element,
    // giving eleven arrays inside each other.
    for (int depth = 1; depth <= 11; ++depth)
    {
        level->type = PluginMessageArgument::kArray;
        level->ResizeElements(1);
        level = &level->elements[0];
    }
    ScriptingObjectPtr current = PluginMessageArgument::ToScriptObject(nested);
    // Walks down the ten arrays that must exist. The tenth step reads the only element of the
    // tenth array, where the eleventh would be, and that is the null checked after the loop.
    for (int depth = 1; depth <= 10; ++depth)
    {
        ASSERT_NE(nullptr, current) << depth;
        current = *static_cast<ScriptingObjectPtr*>(
            Scripting::GetArrayElementAddress(static_cast<ScriptingArrayPtr>(current), 0));
    }
    EXPECT_EQ(nullptr, current);
    // The depth counter comes back down: a plain value converts again.
    EXPECT_NE(nullptr, PluginMessageArgument::ToScriptObject(copy));
}
