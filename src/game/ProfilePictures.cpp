#include "game/ProfilePictures.hpp"

namespace skyloftball
{

// Not fetched yet: every player is drawn with its number.
std::u16string ProfilePictures::downloadProfilePic(std::u16string_view)
{
    return std::u16string(UNKNOWN);
}

void ProfilePictures::loadMatchPictures() {}

} // namespace skyloftball
