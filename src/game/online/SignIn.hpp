#pragma once

// The Enter Code check of the main menu's sign-in. The sign-in code file choosers (scenes 9 and
// 10) are the online client's (OnlineClient.hpp).

#include "game/base/ReplyListener.hpp"
#include "scene/utils/ChangeListener.hpp"

#include <string>
#include <utility>

namespace skyloftball
{

// The change listener of the main menu's Enter Code button: checks the text of
// Skyloftball::LUMCodeTextField as it is at the press (an empty field too). Its reply holds that
// text, so later typing changes nothing of the pending check. Main thread.
class EnterCodeListener : public zid::ChangeListener
{
public:
    // The reply: the rule of the file route, with the code typed.
    class Reply : public FileSignInReplyListener
    {
    public:
        explicit Reply(std::u16string code_)
            : FileSignInReplyListener(std::u16string(FileSignInReplyListener::LABEL), std::move(code_))
        {
        }
    };

    void changed(ChangeEvent& event, zid::Actor* actor) override;
};

} // namespace skyloftball
