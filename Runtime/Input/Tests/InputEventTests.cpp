/*
 * Checks an input event's starting values and its ownership of the command name through copying,
 * assignment and self-assignment.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Input/InputEvent.h"

TEST(InputEvent, NewRecordIsIgnoreTypeOnItsDisplay)
{
    InputEvent e(2);
    EXPECT_EQ(11, e.type);
    EXPECT_EQ(2, e.displayIndex);
    EXPECT_EQ(0.0f, e.mousePosition.x);
    EXPECT_EQ(0.0f, e.delta.y);
    EXPECT_EQ(0, e.button);
    EXPECT_EQ(0, e.modifiers);
    EXPECT_EQ(0.0f, e.pressure);
    EXPECT_EQ(0, e.clickCount);
    EXPECT_EQ(0, e.character);
    EXPECT_EQ(0, e.keyCode);
    EXPECT_EQ(nullptr, e.commandName);
    EXPECT_EQ(0, e.flag);
}

TEST(InputEvent, CopiesOwnTheirCommandName)
{
    InputEvent plain(0);
    InputEvent plainCopy(plain);
    EXPECT_EQ(nullptr, plainCopy.commandName);

    InputEvent* named = new InputEvent(1);
    named->type = InputEvent::kKeyDown;
    named->keyCode = 32;
    named->flag = 1;
    named->SetCommandName("Copy");
    InputEvent copy(*named);
    // Freeing the source first shows that the copy holds its own string and not the source's
    // pointer.
    delete named;
    ASSERT_NE(nullptr, copy.commandName);
    EXPECT_EQ("Copy", std::string(copy.commandName));
    EXPECT_EQ(InputEvent::kKeyDown, copy.type);
    EXPECT_EQ(32, copy.keyCode);
    EXPECT_EQ(1, copy.flag);

    // Assigning an event without a name frees the old one and leaves null.
    copy = plain;
    EXPECT_EQ(nullptr, copy.commandName);
    // Assignment carries the other fields over too: the key-down type gives way to 11.
    EXPECT_EQ(11, copy.type);
}

TEST(InputEvent, SelfAssignmentKeepsTheCommandName)
{
    InputEvent e(0);
    e.SetCommandName("Paste");
    InputEvent& alias = e;
    // The alias makes this a true self-assignment; an operator that freed the old name before
    // copying it would read freed memory here.
    e = alias;
    ASSERT_NE(nullptr, e.commandName);
    EXPECT_EQ("Paste", std::string(e.commandName));
}
