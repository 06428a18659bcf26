#pragma once

// A group that lays every child over the others across its whole area: the first child at the
// bottom, the last on top. Its minimum and preferred sizes are the largest of its children's, its
// maximum the smallest positive maximum among them (0, none, when no child has one); they are
// computed in one pass after an invalidation and served from fields until the next one. Owns no
// child. Main thread only.

#include "scene/ui/WidgetGroup.hpp"

#include <initializer_list>

namespace zid
{

class Stack : public WidgetGroup
{
public:
    // 150 by 150 until a parent sizes it; transform off; children-only for touches.
    Stack();
    // Appends the actors in order: the first given is the bottom-most.
    explicit Stack(std::initializer_list<Actor*> actors);

    void invalidate() override;
    // Appends the actor on top.
    virtual void add(Actor* actor);
    // Gives every child the whole area and validates those with the layout protocol.
    void layout() override;
    float getPrefWidth() override;
    float getPrefHeight() override;
    float getMinWidth() override;
    float getMinHeight() override;
    float getMaxWidth() override;
    float getMaxHeight() override;

private:
    void computeSize();

    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    float minWidth = 0.0f;
    float minHeight = 0.0f;
    float maxWidth = 0.0f;
    float maxHeight = 0.0f;
    bool sizeInvalid = true;
};

} // namespace zid
