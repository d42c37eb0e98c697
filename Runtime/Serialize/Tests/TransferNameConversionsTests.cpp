/*
 * Checks the table that maps a class and a current field name to the set of names the field had
 * before. Two tests look at the shared table from TransferNameConversions::Get, which needs
 * EnsureStarted first; the other builds a table of its own. Lookups go through Find, which gives
 * null when nothing is registered for the pair, and Contains then tests for one old name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/Tests/SerializeTestObjects.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

TEST(TransferNameConversions, EngineRenamesAreRegisteredPerClass)
{
    SerializeTests::EnsureStarted();
    TransferNameConversions* table = TransferNameConversions::Get();
    ASSERT_NE(table, nullptr);

    const TransferNameConversions::OldNames* mesh = table->Find("MeshFilter", "m_Mesh");
    EXPECT_TRUE(TransferNameConversions::Contains(mesh, "m_LodMesh"));
    // The set holds old names only; the current name is not among them.
    EXPECT_FALSE(TransferNameConversions::Contains(mesh, "m_Mesh"));

    const TransferNameConversions::OldNames* velocity = table->Find("PhysicsManager",
        "m_DefaultSolverVelocityIterations");
    // Stops the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->size(), 2u);
    EXPECT_TRUE(TransferNameConversions::Contains(velocity, "m_SolverVelocityIterationCount"));
    EXPECT_TRUE(TransferNameConversions::Contains(velocity, "m_SolverVelocityIterations"));

    // A rename belongs to its class only.
    EXPECT_EQ(table->Find("RenderSettings", "m_BounceThreshold"), nullptr);
    EXPECT_EQ(table->Find("MonoBehaviour", "m_ScriptingClassIdentifier")->count("m_EditorClassIdentifier"), 1u);
    EXPECT_TRUE(TransferNameConversions::Contains(table->Find("Camera", "orthographic"), "is ortho graphic"));

    // The colour rename is kept both ways: the table's own row, and the name the light reads.
    EXPECT_TRUE(TransferNameConversions::Contains(table->Find("Light", "m_ColorFilter"), "m_Color"));
    EXPECT_TRUE(TransferNameConversions::Contains(table->Find("Light", "m_Color"), "m_ColorFilter"));
    EXPECT_TRUE(TransferNameConversions::Contains(table->Find("Light", "m_BounceIntensity"), "m_IndirectIntensity"));
}

TEST(TransferNameConversions, AddingTwiceKeepsOneNameAndCopiesAreOwned)
{
    TransferNameConversions table(true);
    char oldName[] = "m_Old";
    table.Add("MyClass", oldName, "m_New");
    // The same text at another address: a single entry afterwards shows that names are compared by
    // content.
    table.Add("MyClass", "m_Old", "m_New");
    // Five characters and the terminator fill the 6-byte buffer exactly.
    std::strcpy(oldName, "xxxxx");  // the table kept its own copy
    const TransferNameConversions::OldNames* names = table.Find("MyClass", "m_New");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->size(), 1u);
    EXPECT_TRUE(TransferNameConversions::Contains(names, "m_Old"));
    // Both parts of the key must match: a known class with another field finds nothing, nor does a
    // known field with another class.
    EXPECT_EQ(table.Find("MyClass", "m_Other"), nullptr);
    EXPECT_EQ(table.Find("OtherClass", "m_New"), nullptr);
}

// The rename goes into the shared table and is not removed, so tests that run later in the same
// process see it too.
TEST(TransferNameConversions, DerivedClassRenamesUseEachConcreteClassName)
{
    SerializeTests::EnsureStarted();
    // The test class tree: Object <- TestShape <- {TestCircle, TestSquare <- TestCube}, TestAbstractShape.
    AddFieldRenameConversionForDerivedClasses("TestShape", "m_OldRadius", "m_Radius");
    TransferNameConversions* table = TransferNameConversions::Get();
    // TestCube sits two levels below TestShape, so this also covers classes that are not direct
    // children.
    for (const char* name : {"TestShape", "TestCircle", "TestSquare", "TestCube"})
        EXPECT_TRUE(TransferNameConversions::Contains(table->Find(name, "m_Radius"), "m_OldRadius")) << name;
    EXPECT_EQ(table->Find("TestAbstractShape", "m_Radius"), nullptr);
    EXPECT_EQ(table->Find("TestLoner", "m_Radius"), nullptr);
}
