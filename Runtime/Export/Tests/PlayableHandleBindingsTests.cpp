// Playable handles as scripts pass them: valid while the node's version matches (bit 0 of the
// handle's version ignored), stale once the playable is gone, and the null handle refused apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"

using namespace BindingsTests;

namespace
{
    // A playable that reports whatever script class it is given, so the type query can be seen to
    // ask the playable instead of returning a fixed class.
    struct TypedPlayableProbe : Playable
    {
        explicit TypedPlayableProbe(ScriptingClassPtr behaviourClass) : m_Class(behaviourClass) {}
        ScriptingClassPtr GetScriptClass() const override { return m_Class; }
        ScriptingClassPtr m_Class;
    };

    class PlayableHandleBindingsTest : public BindingsTest
    {
    protected:
        static uint8_t IsValid(HPlayable handle)
        {
            return ICall<uint8_t (*)(const HPlayable*)>("LudexEngine.Playables.PlayableHandle::IsValid_Injected")(
                &handle);
        }
        // Raises an exception for a handle that is not valid, so such calls are wrapped in Raised.
        static ScriptingObjectPtr TypeOf(HPlayable handle)
        {
            return ICall<ScriptingObjectPtr (*)(const HPlayable*)>(
                "LudexEngine.Playables.PlayableHandle::GetPlayableType_Injected")(&handle);
        }
    };
}

TEST_F(PlayableHandleBindingsTest, HandlesAreValidUntilTheirPlayableGoes)
{
    // Held by pointer so that the playable can be destroyed in the middle of the test while copies
    // of its handle live on.
    auto playable = std::make_unique<Playable>();
    const HPlayable handle = playable->GetHandle();
    // Sets bit 0 of the version: 4 would become 5, for example, and the handle must still count as
    // the same one.
    const HPlayable marked{handle.node, handle.version | 1u};
    for (const HPlayable& h : {handle, marked})
    {
        EXPECT_EQ(1, IsValid(h));
        EXPECT_EQ(ScriptingApi::ClassToTypeObject(Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll",
                      "LudexEngine.Playables", "Playable")),
            TypeOf(h));
    }
    TypedPlayableProbe typed(TestClass("Calculator"));
    EXPECT_EQ(ScriptingApi::ClassToTypeObject(TestClass("Calculator")), TypeOf(typed.GetHandle()));

    playable.reset();
    const char* invalid =
        "NullReferenceException: The Playable is invalid. It has either been Disposed or was never created.";
    // The last handle has no node but a version other than zero. It counts as invalid, not as
    // null, and so gets the same message as the stale ones.
    for (const HPlayable& h : {handle, marked, HPlayable{nullptr, 4}})
    {
        EXPECT_EQ(0, IsValid(h));
        EXPECT_EQ(invalid, Describe(Raised([&] { TypeOf(h); })));
    }
    // A new playable may reuse the node; the old handle stays stale.
    Playable next;
    const HPlayable reused = next.GetHandle();
    EXPECT_EQ(1, IsValid(reused));
    // Even if both handles point to the same node, the version kept in the old one no longer
    // matches.
    EXPECT_EQ(0, IsValid(handle));
}

TEST_F(PlayableHandleBindingsTest, TheNullHandleIsInvalidAndRefusedAsNull)
{
    // Node and version are both zero here, and that pair alone is refused with
    // ArgumentNullException; {nullptr, 4} above was not.
    const HPlayable null{nullptr, 0};
    EXPECT_EQ(0, IsValid(null));
    ScriptingExceptionPtr raised = Raised([&] { TypeOf(null); });
    EXPECT_EQ("ArgumentNullException", ClassNameOf(raised));
    EXPECT_NE(std::string::npos, MessageOf(raised).find("The Playable is null.")) << MessageOf(raised);
}
