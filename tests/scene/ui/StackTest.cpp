// Stack: sizes over the children (largest minimum and preferred, smallest positive maximum),
// kept until an invalidation, and every child laid over the whole area.

#include "scene/ui/Stack.hpp"

#include "scene/ui/LayoutTestSupport.hpp"

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using uitest::SizedWidget;

TEST(Stack, anEmptyStackIsSizedOnlyByItsParent)
{
    Stack stack;
    EXPECT_EQ(stack.getWidth(), 150.0f);
    EXPECT_EQ(stack.getHeight(), 150.0f);
    EXPECT_EQ(stack.getPrefWidth(), 0.0f);
    EXPECT_EQ(stack.getMinHeight(), 0.0f);
    EXPECT_EQ(stack.getMaxWidth(), 0.0f);
    EXPECT_EQ(stack.getTouchable(), Touchable::childrenOnly);
}

TEST(Stack, sizesComeFromTheChildren)
{
    Actor plain;
    plain.setSize(30, 40);
    SizedWidget a(10, 60);
    a.minWidth = 25;
    a.maxWidth = 80;
    SizedWidget b(-5, 20);
    b.maxWidth = 50;
    b.maxHeight = 70;
    SizedWidget c(5, 5);
    Stack stack{&plain, &a, &b, &c};
    EXPECT_EQ(stack.getPrefWidth(), 30.0f);
    EXPECT_EQ(stack.getPrefHeight(), 60.0f);
    EXPECT_EQ(stack.getMinWidth(), 30.0f);
    EXPECT_EQ(stack.getMinHeight(), 60.0f);
    EXPECT_EQ(stack.getMaxWidth(), 50.0f); // the smallest positive maximum
    EXPECT_EQ(stack.getMaxHeight(), 70.0f);

    Stack lone{&plain};
    EXPECT_EQ(lone.getMinWidth(), 30.0f);
    EXPECT_EQ(lone.getPrefHeight(), 40.0f);
    EXPECT_EQ(lone.getMaxWidth(), 0.0f);

    SizedWidget negative(-5, -5);
    Stack low{&negative};
    EXPECT_EQ(low.getPrefWidth(), 0.0f);
}

TEST(Stack, sizesAreKeptUntilTheStackIsInvalidated)
{
    SizedWidget a(10, 10);
    Stack stack;
    stack.add(&a);
    EXPECT_EQ(stack.getPrefWidth(), 10.0f);
    a.prefWidth = 90; // not announced
    EXPECT_EQ(stack.getPrefWidth(), 10.0f);

    SizedWidget b(20, 5);
    stack.addActor(&b); // adding invalidates
    EXPECT_EQ(stack.getPrefWidth(), 90.0f);
    a.prefWidth = 40;
    a.invalidateHierarchy(); // so does a change coming up from a child
    EXPECT_EQ(stack.getPrefWidth(), 40.0f);
}

TEST(Stack, everyChildGetsTheWholeAreaInChildOrder)
{
    SizedWidget small(20, 20);
    small.maxWidth = 10;
    Actor plain;
    Stack stack{&small, &plain};
    stack.setBounds(5, 5, 100, 60);
    stack.validate();
    for (Actor* child : {static_cast<Actor*>(&small), &plain})
    {
        EXPECT_EQ(child->getX(), 0.0f);
        EXPECT_EQ(child->getY(), 0.0f);
        EXPECT_EQ(child->getWidth(), 100.0f);
        EXPECT_EQ(child->getHeight(), 60.0f);
    }
    EXPECT_EQ(small.layouts, 1);
    EXPECT_EQ(stack.getChildren().items[1], &plain); // the last given is on top
}

} // namespace
} // namespace zid
