#pragma once
// The texts of the introduction window. The page texts are shown as they
// stand; the button texts go through the window's translation.

namespace vorn {
namespace intro_texts {

constexpr const char* window_title = "Welcome to Tolvane";

// Buttons (translated in the context of vorn::IntroWindow).
constexpr const char* previous = "Previous";
constexpr const char* next = "Next";
constexpr const char* finish = "Get started";

// The features page.
constexpr const char* no_limits_title = "No limits";
constexpr const char* no_limits_text =
    "Send files of any size: whole folders, long videos, raw photos. Nothing is too big to send.";
constexpr const char* fast_title = "Fast, peer to peer";
constexpr const char* fast_text =
    "Files go straight from your computer to theirs whenever they can, at the full speed of your "
    "line.";
constexpr const char* unstoppable_title = "Unstoppable";
constexpr const char* unstoppable_text =
    "A lost connection, a sleeping laptop, a restart: the transfer picks up where it stopped, and "
    "nothing is sent twice.";
constexpr const char* secure_title = "Secure";
constexpr const char* secure_text =
    "Everything travels encrypted, and only the people you choose can receive it. Your files stay "
    "yours.";

// The animation pages, in the order they are shown.
constexpr const char* email_title = "Send to an e-mail address";
constexpr const char* email_text =
    "Drop files on Tolvane, type the address of the person you want to reach and press Send. If "
    "they already use Tolvane, the files go straight to their computer. If not, they get an "
    "e-mail with a link and download everything from their browser, without installing anything. "
    "The tray panel shows how every transfer is going.";
constexpr const char* contact_title = "Send to the people you know";
constexpr const char* contact_text =
    "Everyone you have sent files to becomes a contact. Start typing a name and pick them from "
    "the list, or pick several people at once: each of them receives the files. Contacts who are "
    "online receive them right away; the others find them waiting the next time they start "
    "Tolvane.";
constexpr const char* accept_title = "Accept what others send you";
constexpr const char* accept_text =
    "When someone sends you files, a notice appears at the top of your screen. Accept to "
    "download them into your downloads folder, or decline. Nothing arrives until you say yes.";
constexpr const char* self_title = "Send files to your own other computers";
constexpr const char* self_text =
    "Signed in on several computers? Each of them shows up as a recipient under your own name. "
    "Pick one and your files are waiting there when you get back to it: the easy way to carry "
    "work home.";
constexpr const char* link_title = "Share as a link";
constexpr const char* link_text =
    "Switch to the link page, drop your files, and Tolvane uploads them and copies a link to "
    "your clipboard. Paste it into a mail or a chat: whoever has the link can download the "
    "files, even when your computer is off.";

}  // namespace intro_texts
}  // namespace vorn
