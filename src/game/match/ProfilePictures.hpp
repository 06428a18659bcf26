#pragma once

// The players' pictures of an online match: each picture identifier turned into a stored
// picture, and the two match textures made from them. Main thread only; blocks while it
// downloads.
//
// A download is two blocking HTTPS requests with a client of its own: a POST of the address query
// to the web service's "/getinfo", then a GET of the address it answers. Both are https only
// (certificate chain and host verified), follow no redirect, and may take CONNECT_MILLIS to
// connect and TOTAL_MILLIS in all, so a match start waits at most four times TOTAL_MILLIS. The
// picture is kept in the picture store (game/PictureStore.hpp) only after it decoded; a picture
// already stored costs no request.
//
// Every failure logs one line under "Error" ("Couldn't download profile picture " and the
// identifier, then ": " and the reason when a request or the store failed rather than answered
// with another status) and gives UNKNOWN.

#include "game/PictureStore.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyloftball
{

class ProfilePictures
{
public:
    // The identifier meaning "no picture": never fetched, drawn as the member's number.
    static constexpr std::u16string_view UNKNOWN = PictureStore::UNKNOWN;
    static constexpr std::u16string_view LOG_TAG = u"Error";
    static constexpr std::u16string_view FAILURE = u"Couldn't download profile picture ";
    static constexpr std::string_view NOT_HTTPS = "not an https address";
    static constexpr int32_t CONNECT_MILLIS = 2000;
    static constexpr int32_t TOTAL_MILLIS = 4000;
    // The longest address answer taken.
    static constexpr size_t MAX_ADDRESS_BYTES = 8 * 1024;

    // The identifier when its picture is stored (fetching it first when it is not), else UNKNOWN.
    static std::u16string downloadProfilePic(std::u16string_view identifier);
    // The set-up's picture step: both identifiers downloaded (Skyloftball::profilePic and
    // profilePic2 become the results), then Skyloftball::img the host's picture and img2 the
    // guest's, each made from the store; none for UNKNOWN or a stored file that does not decode
    // (which the store removes).
    static void loadMatchPictures();

    // The store the game's pictures live in: the user's cache folder (or the one configure gave);
    // null when no folder can be named.
    static PictureStore* pictureStore();
    // Replaces the store's folder and the CA file the requests trust (empty: the system's), in
    // place of what the game's settings give. Tests use it.
    static void configure(std::filesystem::path folder, std::string caFile);
    // Back to the settings, read again at the next use.
    static void resetConfiguration();
};

} // namespace skyloftball
