// ReadOnlyCollection`1: a view that reads through to its list, its refusals, and the runtime's
// generic instance.
#include <gtest/gtest.h>

#include "Managed/Corlib/CorlibCollections.h"

using ByteList = System::Collections::Generic::List<uint8_t>;
using ByteView = System::Collections::ObjectModel::ReadOnlyCollection<uint8_t>;

namespace
{
    // Answers the class name of a managed exception, or "(none)" when the action returns normally.
    template<typename Action>
    const char* RaisedClass(Action&& action)
    {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            return ostrel_api_class_name(exception.Get()->klass);
        }
        return "(none)";
    }
}

TEST(ReadOnlyCollectionTest, ReadsThroughToItsListAndRefusesBadIndices)
{
    // There is no fixture here, so the test starts the runtime itself before its first allocation.
    ASSERT_TRUE(ostrel_api_init("CorlibTests"));
    ByteList* list = ostrel::New<ByteList>();
    list->Add(7);
    ByteView* view = ostrel::New<ByteView>(list);
    // Added after the view was made; the count of 2 and the 9 at index 1 show that the view holds
    // the list and not a copy.
    list->Add(9);
    ASSERT_EQ(2, view->get_Count());
    EXPECT_EQ(9, view->get_Item(1));
    EXPECT_TRUE(view->Contains(7));
    EXPECT_FALSE(view->Contains(8));
    // Index 2 equals the count, the first one past the end.
    EXPECT_STREQ("ArgumentOutOfRangeException", RaisedClass([&] { view->get_Item(2); }));
    EXPECT_STREQ("ArgumentOutOfRangeException", RaisedClass([&] { view->get_Item(-1); }));
    // The constructor refuses a null list, so the error comes up here and not at a later read.
    EXPECT_STREQ("ArgumentNullException", RaisedClass([] { ostrel::New<ByteView>(nullptr); }));

    OstrelClass* klass = ostrel::ClassOf<ByteView>();
    EXPECT_STREQ("ReadOnlyCollection`1", ostrel_api_class_name(klass));
    EXPECT_STREQ("System.Collections.ObjectModel", ostrel_api_class_namespace(klass));
    EXPECT_TRUE(ostrel_api_class_is_generic_instance(klass));
}
