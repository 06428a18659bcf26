#pragma once

// Platform flags and the modifier-key tests that text fields, selections, lists and trees consult.
// The flags follow the operating system detected for the native libraries and are computed once,
// at their first use. The key tests ask the input service for the keys held now, not the event
// being handled. Main thread only.

namespace zid
{

class Input;

class UIUtils
{
public:
    UIUtils() = delete;

    static bool isAndroid();
    static bool isMac();
    static bool isWindows();
    static bool isLinux();
    static bool isIos();

    // On a Mac a held super key (SYM), elsewhere a held control key. False without an input.
    static bool ctrl();
    // A held shift key. False without an input.
    static bool shift();

    // The tests themselves, for a given input and platform.
    static bool ctrl(Input& input, bool mac);
    static bool shift(Input& input);
};

} // namespace zid
