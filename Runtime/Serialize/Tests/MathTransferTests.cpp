// The shared stored forms of Vector4f, Matrix4x4f and FastPropertyName in the streamed, type tree
// and converting transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

namespace
{
    // Fields are stored in the order Transfer names them. m_After comes last on purpose: it reads
    // back correctly only if the vector, matrix and name before it consumed exactly the bytes they
    // wrote.
    struct MathValuesHolder
    {
        LUDEX_DECLARE_SERIALIZE(MathValuesHolder)
        Vector4f m_Vector;
        Matrix4x4f m_Matrix;
        FastPropertyName m_Name;
        int32_t m_After = 0;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Vector, "m_Vector");
            transfer.Transfer(m_Matrix, "m_Matrix");
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_After, "m_After");
        }
    };

    // Copies the value's in-memory bytes without padding or alignment, so the expected streams
    // built with it are in the byte order of the machine running the test.
    template<class T>
    void AppendValue(dynamic_array<uint8_t>& bytes, T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (uint8_t b : raw)
            bytes.push_back(b);
    }

    MathValuesHolder SampleMathValues()
    {
        MathValuesHolder holder;
        holder.m_Vector = Vector4f(1.5f, -2.0f, 3.25f, 4.0f);
        // All sixteen elements differ, so a swapped row and column cannot go unnoticed: row 1,
        // column 2 is index 9 and holds 9.5, while row 2, column 1 is index 6 and holds 6.5.
        for (int i = 0; i < 16; ++i)
            holder.m_Matrix.m_Data[i] = float(i) + 0.5f;  // storage index i = row + 4 * column
        holder.m_Name.Init("_MathTransferColor");
        holder.m_After = 0x01020304;
        return holder;
    }
}

TEST(MathTransfer, StreamedFormListsTheMatrixRowByRowAndTheNameAsText)
{
    MathValuesHolder source = SampleMathValues();
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(source);

    dynamic_array<uint8_t> golden(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
        AppendValue(golden, source.m_Vector[i]);
    // The stream runs along rows although memory runs down columns. The second stored float is
    // therefore row 0, column 1, which is index 4 with value 4.5, not index 1 with 1.5.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            AppendValue(golden, float(row + 4 * column) + 0.5f);
    const std::string name = "_MathTransferColor";  // 18 bytes, padded to 20
    AppendValue(golden, int32_t(name.size()));
    for (char c : name)
        golden.push_back(uint8_t(c));
    // Two zero bytes bring the 18 characters to a multiple of four, so m_After starts aligned. The
    // whole stream is 16 + 64 + 4 + 20 + 4 = 108 bytes.
    golden.push_back(0);
    golden.push_back(0);
    AppendValue(golden, source.m_After);
    // The sizes must match before the comparison, because memcmp reads bytes.size() bytes from
    // both buffers.
    ASSERT_EQ(bytes.size(), golden.size());
    EXPECT_EQ(std::memcmp(bytes.data(), golden.data(), bytes.size()), 0);

    MathValuesHolder read;
    TransferTests::ReadStreamed(read, bytes);
    EXPECT_EQ(read.m_Vector, source.m_Vector);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(read.m_Matrix.m_Data[i], source.m_Matrix.m_Data[i]) << i;
    EXPECT_EQ(read.m_Name, source.m_Name);
    EXPECT_EQ(read.m_After, source.m_After);

    // An unset name is stored as "<noninit>", the text the registry reads back as unset.
    MathValuesHolder unset = SampleMathValues();
    unset.m_Name = FastPropertyName();
    MathValuesHolder back;
    TransferTests::ReadStreamed(back, TransferTests::WriteStreamed(unset));
    EXPECT_FALSE(back.m_Name.IsValid());
    EXPECT_STREQ(back.m_Name.GetName(), "<noninit>");
    // The nine characters of "<noninit>" need a different padding from the sample name, so this
    // also checks that the reader skips it properly.
    EXPECT_EQ(back.m_After, source.m_After);
}

TEST(MathTransfer, TypeTreeMarksTheVectorNodeAndNamesTheMatrixFields)
{
    MathValuesHolder source = SampleMathValues();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuilder builder(tree, 0);
    // The root node is opened before Transfer runs and closed after it, so the holder's fields
    // become children of "Base", where TreeChild looks for them below.
    builder.BeginTransfer("Base", "MathValuesHolder", &source, 0);
    source.Transfer(builder);
    builder.EndTransfer();

    const TypeTreeIterator vector = TransferTests::TreeChild(tree.Root(), "m_Vector");
    ASSERT_TRUE(vector);
    EXPECT_STREQ(vector.Type(), "Vector4f");
    EXPECT_EQ(vector.GetNode().metaFlags & 0x200000u, 0x200000u);
    EXPECT_EQ(vector.GetNode().byteSize, 16);
    const char* components[] = {"x", "y", "z", "w"};
    int i = 0;
    for (TypeTreeIterator c = vector.Children(); c; c = c.Next(), ++i)
    {
        EXPECT_STREQ(c.Name(), components[i]);
        EXPECT_STREQ(c.Type(), "float");
        EXPECT_EQ(c.GetNode().byteSize, 4);
    }
    // The loop alone would also pass with too few children, so the count is checked separately.
    EXPECT_EQ(i, 4);

    const TypeTreeIterator matrix = TransferTests::TreeChild(tree.Root(), "m_Matrix");
    ASSERT_TRUE(matrix);
    EXPECT_STREQ(matrix.Type(), "Matrix4x4f");
    EXPECT_EQ(matrix.GetNode().metaFlags & 0x200000u, 0u);
    ASSERT_EQ(matrix.ChildCount(), 16u);
    i = 0;
    for (TypeTreeIterator c = matrix.Children(); c; c = c.Next(), ++i)
    {
        // Children follow the stored row-by-row order, with the row digit first: child 6 gives 6 /
        // 4 = 1 and 6 % 4 = 2, hence "e12".
        EXPECT_EQ(std::string(c.Name()), "e" + std::to_string(i / 4) + std::to_string(i % 4));
        EXPECT_STREQ(c.Type(), "float");
        EXPECT_EQ(c.GetNode().byteSize, 4);
    }

    const TypeTreeIterator name = TransferTests::TreeChild(tree.Root(), "m_Name");
    ASSERT_TRUE(name);
    const TypeTreeIterator array = name.Children();
    ASSERT_TRUE(array);
    EXPECT_STREQ(array.Name(), "Array");
    EXPECT_EQ(array.GetNode().metaFlags & 1u, 1u);
    const TypeTreeIterator data = TransferTests::TreeChild(array, "data");
    ASSERT_TRUE(data);
    EXPECT_STREQ(data.Type(), "char");
    EXPECT_EQ(data.GetNode().byteSize, 1);
}

// A stored tree written by hand: the vector without "w", the matrix's fields as doubles.
TEST(MathTransfer, ConvertingReadKeepsAbsentFieldsAndConvertsDoubles)
{
    TypeTree tree(kMemTempAlloc);
    tree.Root().SetName("Base");
    tree.Root().SetType("MathValuesHolder");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const TypeTreeIterator vector = TransferTests::AddTreeNode(tree, tree.Root(), "m_Vector", "Vector4f", 12);
    // Nodes and bytes are added in step, since the tree is the only description of how the bytes
    // are laid out. Three floats give the 12 bytes declared for the vector.
    for (const char* field : {"x", "y", "z"})
    {
        TransferTests::AddTreeNode(tree, vector, field, "float", 4);
        AppendValue(bytes, 7.0f);
    }
    const TypeTreeIterator matrix = TransferTests::AddTreeNode(tree, tree.Root(), "m_Matrix", "Matrix4x4f", 128);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const std::string field = "e" + std::to_string(row) + std::to_string(column);
            TransferTests::AddTreeNode(tree, matrix, field.c_str(), "double", 8);
            // Quarters are exact in both float and double, so the converted values can be compared
            // for equality. Row 2, column 3 is stored as 23.25.
            AppendValue(bytes, double(row * 10 + column) + 0.25);
        }
    // No m_Name node is added, so m_After directly follows the matrix, both in the tree and in the
    // bytes.
    TransferTests::AddTreeNode(tree, tree.Root(), "m_After", "int", 4);
    AppendValue(bytes, int32_t(42));

    MathValuesHolder holder;
    // The -9 in w appears nowhere in the stored data. Finding it after the read shows that a field
    // missing from the tree leaves the member as it was.
    holder.m_Vector = Vector4f(0.0f, 0.0f, 0.0f, -9.0f);
    LogCapture log;
    ASSERT_EQ(1, TransferTests::ReadThroughTree(holder, tree, bytes));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(holder.m_Vector, Vector4f(7.0f, 7.0f, 7.0f, -9.0f));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(holder.m_Matrix.Get(row, column), float(row * 10 + column) + 0.25f) << row << column;
    EXPECT_FALSE(holder.m_Name.IsValid());  // not stored: kept
    EXPECT_EQ(holder.m_After, 42);
}
