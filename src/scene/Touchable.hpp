#pragma once

// Whether hit tests may return an actor and, for a group, its children.

namespace zid
{

enum class Touchable
{
    // The actor and its children can be hit.
    enabled,
    // Neither the actor nor its children can be hit.
    disabled,
    // Only the children of a group can be hit; the actor itself is not hit when touchability is
    // asked for.
    childrenOnly,
};

} // namespace zid
