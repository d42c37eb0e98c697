/*
 * Checks the size, capacity and ownership rules of dynamic_array through its public calls. The int
 * tests fix how capacity moves and compare allocator counts to show who frees the storage. The
 * string test runs the same edits on elements that have constructors and destructors, where a
 * bitwise slip would show as wrong text.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

TEST(DynamicArray, GrowAndReserveRules)
{
    dynamic_array<int> a;
    EXPECT_EQ(a.capacity(), 0u);
    // Growing doubles the capacity, but 0 doubled stays 0, so an empty array steps to 1.
    a.grow();
    EXPECT_EQ(a.capacity(), 1u);
    a.resize_buffer(5);
    a.grow();
    EXPECT_EQ(a.capacity(), 10u);

    struct Case
    {
        size_t capacity, request;
        bool exact;
        size_t expected;
    };
    // A request that is not exact gets the larger of itself and twice the capacity: 7 against 10
    // gives 10, 12 against 10 gives 12. An exact one gets 7. A request below the capacity never
    // shrinks it.
    const Case cases[] = {{5, 7, false, 10}, {5, 7, true, 7}, {5, 12, false, 12}, {5, 3, false, 5}};
    for (const Case& c : cases)
    {
        dynamic_array<int> b;
        b.resize_buffer(c.capacity);
        b.reserve(c.request, c.exact);
        EXPECT_EQ(b.capacity(), c.expected) << c.capacity << " " << c.request << " " << c.exact;
    }
}

TEST(DynamicArray, PushBackGrowsByDoublingAndUsesItsLabel)
{
    dynamic_array<int> a(kMemBaseObject);
    size_t lastCapacity = 0;
    for (int i = 0; i < 1000; ++i)
    {
        a.push_back(i);
        if (a.capacity() != lastCapacity)
        {
            EXPECT_TRUE(lastCapacity == 0 ? a.capacity() == 1 : a.capacity() == lastCapacity * 2);
            lastCapacity = a.capacity();
        }
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[i], i);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(a.data()));
    dynamic_array<int> defaults;
    defaults.push_back(1);
    EXPECT_EQ(defaults.get_memory_label(), kMemDynamicArray);
}

TEST(DynamicArray, ExternalMemoryIsCopiedOnGrowthAndNeverFreed)
{
    int external[4] = {1, 2, 3, 4};
    // The count is taken before the view exists and compared after its scope closes, so the view's
    // destructor is covered too.
    const int before = GetMemoryManager().GetAllocator(kMemDynamicArray)->GetAllocationCount();
    {
        dynamic_array<int> view;
        view.assign_external(external, external + 4);
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(view.size(), 4u);
        EXPECT_EQ(view.capacity(), 4u);
        EXPECT_EQ(view.data(), external);
    }
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDynamicArray)->GetAllocationCount(), before);

    dynamic_array<int> a;
    a.assign_external(external, external + 4);
    // The view is full at 4 of 4, so this push has to move to owned storage of twice the size.
    a.push_back(5);
    EXPECT_TRUE(a.owns_data());
    EXPECT_NE(a.data(), external);
    EXPECT_EQ(a.capacity(), 8u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], i + 1);
    a[0] = 100;
    EXPECT_EQ(external[0], 1);
}

TEST(DynamicArray, ResizeZeroFillsAndEditsKeepOrder)
{
    dynamic_array<int> a;
    a.resize_uninitialized(3);
    a[0] = 7;
    a[1] = 8;
    a[2] = 9;
    a.resize_initialized(6);
    EXPECT_EQ(a.capacity(), 6u);  // exact by default
    EXPECT_EQ(a[3] + a[4] + a[5], 0);
    a.insert(a.begin() + 1, 42);
    EXPECT_EQ(a, (dynamic_array<int>{7, 42, 8, 9, 0, 0, 0}));
    a.erase(a.begin(), a.begin() + 2);
    EXPECT_EQ(a, (dynamic_array<int>{8, 9, 0, 0, 0}));
    // The last element, 0, fills the hole left by 8 instead of the tail shifting down: {8, 9, 0,
    // 0, 0} becomes {0, 9, 0, 0}.
    a.erase_swap_back(a.begin());
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a.size(), 4u);
    a.insert(a.end(), a.begin(), a.end());  // inserting the array's own elements
    EXPECT_EQ(a.size(), 8u);
    a.clear_dealloc();
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 0u);
}

TEST(DynamicArray, NonTrivialElements)
{
    dynamic_array<core::string> a;
    for (int i = 0; i < 50; ++i)
        a.push_back(core::string("element number that needs a heap block ") + core::string(std::to_string(i).c_str()));
    a.push_back(a[0]);  // pushing an element of the array itself while it grows
    // Elements 11 and up move down one place here and back up with the insert at the front, so
    // number 11 ends at index 11 while number 9 ends at 10.
    a.erase(a.begin() + 10);
    a.insert(a.begin(), core::string("first"));
    EXPECT_EQ(a.size(), 51u);
    EXPECT_EQ(a[0], "first");
    EXPECT_EQ(a[1], "element number that needs a heap block 0");
    EXPECT_EQ(a[11], "element number that needs a heap block 11");
    EXPECT_EQ(a.back(), "element number that needs a heap block 0");
    dynamic_array<core::string> copy(a);
    a.clear();
    EXPECT_EQ(copy.size(), 51u);
    dynamic_array<core::string> moved(std::move(copy));
    EXPECT_EQ(moved[50], "element number that needs a heap block 0");
}
