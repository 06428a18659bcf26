#pragma once

// The game's side of a web-service request: a request label (kept in Skyloftball::loadingData
// while the request is in flight) and what happens on a reply or a failure. The online service
// client calls replied or failed on its worker thread; both only post one task to the main
// thread, which makes every change (the label's removal first). Owned by the request that carries
// it. The label bookkeeping (failed, removeLabel) and the file sign-in's reply change the main
// class's state and are defined with it.

#include <cstdint>
#include <string>
#include <string_view>

namespace skyloftball
{

class ReplyListener
{
public:
    explicit ReplyListener(std::u16string label_) : label(std::move(label_)) {}
    virtual ~ReplyListener() = default;

    const std::u16string& getLabel() const noexcept { return label; }

    // A reply with its status and body (any thread).
    virtual void replied(int32_t status, std::u16string_view body) = 0;
    // A request that ended without a reply: a failure or a cancellation (any thread). Posts the
    // removal of the label from loadingData.
    virtual void failed();

protected:
    // Main thread: removes one copy of the label from Skyloftball::loadingData.
    static void removeLabel(const std::u16string& label);

private:
    std::u16string label;
};

// The reply to the check of a code read from a sign-in code file: status 200 signs in with that
// code (the body is the user name), any other status signs out with a notice for the main menu.
class FileSignInReplyListener : public ReplyListener
{
public:
    // The label of the check; at most one is in flight at a time from scene 0.
    static constexpr std::u16string_view LABEL = u"username from enterCodeListener";
    // The body that means the account is locked, and the notice it gives.
    static constexpr std::u16string_view LOCKED_BODY = u"Your account is locked";
    static constexpr std::u16string_view LOCKED_NOTICE = u"Locked\nAccount";
    // The notice for a code the web service did not accept.
    static constexpr std::u16string_view REJECTED_NOTICE = u"Code Not\nAccepted";

    FileSignInReplyListener(std::u16string label_, std::u16string code_)
        : ReplyListener(std::move(label_)), code(std::move(code_))
    {
    }

    void replied(int32_t status, std::u16string_view body) override;

    const std::u16string& getCode() const noexcept { return code; }

private:
    std::u16string code;
};

} // namespace skyloftball
