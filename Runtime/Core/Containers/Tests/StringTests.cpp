/*
 * Exercises core::string in its three states: text held inline, text in an owned heap block, and a
 * reference to text outside. Comparing c_str() pointers before and after an operation shows
 * whether the storage was kept, replaced or shared. Tests that ask an allocator about a block use
 * texts of more than 15 characters, since shorter ones stay inside the string object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"

namespace
{
    BaseAllocator* DefaultAllocator()
    {
        return GetMemoryManager().GetAllocator(kMemDefault);
    }
}

TEST(CoreString, InlineUpToFifteenCharactersOwnedBeyond)
{
    core::string fifteen("123456789012345");
    EXPECT_TRUE(fifteen.is_inline());
    EXPECT_EQ(fifteen.size(), 15u);
    EXPECT_STREQ(fifteen.c_str(), "123456789012345");

    core::string sixteen("1234567890123456", kMemDefault);
    EXPECT_FALSE(sixteen.is_inline());
    EXPECT_TRUE(DefaultAllocator()->Contains(sixteen.c_str()));
    // 16 characters and the terminator make 17 bytes; capacity() leaves the terminator out and
    // reports 16.
    EXPECT_EQ(DefaultAllocator()->GetPtrSize(sixteen.c_str()), 17u);  // exact growth
    EXPECT_EQ(sixteen.capacity(), 16u);
}

TEST(CoreString, AssignKeepsBlockWhenShorterReplacesWhenLonger)
{
    // With 28 characters this is past the inline limit, so there is a heap block whose address can
    // be followed.
    core::string s("a fairly long string of text");
    const char* block = s.c_str();
    s.assign("short");
    EXPECT_EQ(s.c_str(), block);  // the owned block is kept even for an inline-sized text
    EXPECT_EQ(s, "short");
    s.assign("this text is definitely longer than the first one was");
    EXPECT_NE(s.c_str(), block);
    EXPECT_EQ(s, "this text is definitely longer than the first one was");
}

TEST(CoreString, AssigningOwnSuffixShiftsInPlace)
{
    core::string s("prefix-and-the-rest-of-it");
    const char* block = s.c_str();
    // Source and destination overlap: the text after "prefix-" moves to the front of the same
    // buffer. Of the 100 characters asked for, only the remaining 18 exist.
    s.assign(s.c_str() + 7, 100);  // length clamps to the string's size
    EXPECT_EQ(s.c_str(), block);
    EXPECT_EQ(s, "and-the-rest-of-it");
    core::string small("abcdef");
    // The same overlap with inline text, where a count within range is taken as given.
    small.assign(small.c_str() + 2, 2);
    EXPECT_EQ(small, "cd");
}

TEST(CoreString, ReferenceStateSharesWithoutAllocating)
{
    static const char kText[] = "static text that is long enough to need a block";
    core::string ref = core::string_ref(kText);
    EXPECT_TRUE(ref.is_reference());
    EXPECT_EQ(ref.c_str(), kText);

    // Counted after ref exists, so the comparison covers just the copy and the assignment.
    const int before = DefaultAllocator()->GetAllocationCount();
    core::string copy(ref);
    core::string assigned;
    assigned = ref;
    EXPECT_EQ(DefaultAllocator()->GetAllocationCount(), before);
    EXPECT_EQ(copy.c_str(), kText);
    EXPECT_EQ(assigned.c_str(), kText);

    // Writing makes a private copy; the outside text is never written.
    copy[0] = 'S';
    EXPECT_NE(copy.c_str(), kText);
    EXPECT_EQ(copy[0], 'S');
    EXPECT_EQ(kText[0], 's');
    copy.append("!");
    EXPECT_TRUE(copy.ends_with("block!"));
}

TEST(CoreString, LabelsFollowTheRules)
{
    core::string fromText("text");
    EXPECT_EQ(fromText.get_memory_label(), kMemString);
    core::string labelled("a string long enough to be on the heap", kMemBaseObject);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(labelled.c_str()));
    core::string copy(labelled);  // NOLINT(performance-unnecessary-copy-initialization): the copy is under test
    // A copy takes the label of its source, not the kMemString default that a string made from
    // plain text gets.
    EXPECT_EQ(copy.get_memory_label(), kMemBaseObject);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(copy.c_str()));
}

TEST(CoreString, EditingOperations)
{
    core::string s("hello");
    s += ' ';
    s += "world";
    s.append(3, '!');
    EXPECT_EQ(s, "hello world!!!");
    s.insert(5, ",");
    EXPECT_EQ(s, "hello, world!!!");
    // Without a count, erase cuts to the end: from 15 - 2 = 13 on, the last two exclamation marks
    // go.
    s.erase(s.size() - 2);
    EXPECT_EQ(s, "hello, world!");
    s.replace(0, 5, "goodbye");
    EXPECT_EQ(s, "goodbye, world!");
    EXPECT_EQ(s.find("world"), 9u);
    EXPECT_EQ(s.find('z'), core::string::npos);
    EXPECT_EQ(s.rfind('o'), 10u);
    EXPECT_EQ(s.substr(9, 5), "world");
    // A start beyond the end gives an empty string here, where std::string would throw.
    EXPECT_EQ(s.substr(100), "");
    // The source is the string being grown, from 15 to 30 characters, so its old text must stay
    // readable until it has been copied.
    s.append(s);  // appending to itself
    EXPECT_EQ(s, "goodbye, world!goodbye, world!");
    // The inserted "world" is taken from the string itself, whose text shifts right by 5 to make
    // room; the characters must be those from before the shift.
    s.insert(0, s.c_str() + 9, 5);
    EXPECT_EQ(s.substr(0, 14), "worldgoodbye, ");
    s.resize(3);
    EXPECT_EQ(s, "wor");
    s.resize(5, 'x');
    EXPECT_EQ(s, "worxx");
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
    core::string a("abc"), b("abd");
    EXPECT_LT(a, b);
    EXPECT_EQ(a + b, "abcabd");
    EXPECT_EQ("x" + a, "xabc");
}

TEST(CoreString, GrowthAcrossStatesKeepsText)
{
    core::string s;
    std::string expected;
    // Adding one character at a time crosses the inline limit at the 16th and then the later
    // growth steps; comparing after each one shows the step that loses text.
    for (int i = 0; i < 200; ++i)
    {
        s.push_back(static_cast<char>('a' + i % 26));
        expected.push_back(static_cast<char>('a' + i % 26));
        ASSERT_EQ(std::string(s.c_str()), expected);
    }
    // Growing may leave spare room; afterwards the capacity has to equal the 200 characters held.
    s.shrink_to_fit();
    EXPECT_EQ(s.capacity(), 200u);
    core::string moved(std::move(s));
    EXPECT_EQ(moved.size(), 200u);
    EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): the moved-from string is left empty
}
