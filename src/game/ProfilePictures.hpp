#pragma once

// The players' pictures of an online match: each picture identifier turned into a stored
// picture, and the two match textures made from them. Main thread only; blocks while it
// downloads.

#include <string>
#include <string_view>

namespace skyloftball
{

class ProfilePictures
{
public:
    // The identifier meaning "no picture": never fetched, drawn as the member's number.
    static constexpr std::u16string_view UNKNOWN = u"UnknownUser.png";

    // The identifier when its picture is stored (fetching it first when it is not), else UNKNOWN.
    static std::u16string downloadProfilePic(std::u16string_view identifier);
    // The set-up's picture step: both identifiers downloaded, then Skyloftball::img the host's
    // picture and img2 the guest's, none for a player without one.
    static void loadMatchPictures();
};

} // namespace skyloftball
