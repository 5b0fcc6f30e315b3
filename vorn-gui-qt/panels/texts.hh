#pragma once
// The panels' fixed texts: what the user reads in the tray panel, its menus,
// the main panel, the send view, the lists and their popups. They are
// marked for translation under the context below and read through `text`.
#include <QCoreApplication>
#include <QString>

namespace vorn {
namespace panel_texts {

/// The translation context of the texts below.
constexpr const char* context = "vorn::panels";

/// The text, translated.
inline QString text(const char* source) { return QCoreApplication::translate(context, source); }

// --- the tray panel and its menus -----------------------------------------
constexpr const char* window_title = QT_TRANSLATE_NOOP("vorn::panels", "Tolvane");
constexpr const char* action_open = QT_TRANSLATE_NOOP("vorn::panels", "Open Tolvane");
constexpr const char* action_send_files = QT_TRANSLATE_NOOP("vorn::panels", "Send files…");
constexpr const char* action_settings = QT_TRANSLATE_NOOP("vorn::panels", "Settings…");
constexpr const char* action_screenshot =
    QT_TRANSLATE_NOOP("vorn::panels", "Send a part of the screen");
constexpr const char* action_paste = QT_TRANSLATE_NOOP("vorn::panels", "Send the copied picture");
constexpr const char* action_report = QT_TRANSLATE_NOOP("vorn::panels", "Report a problem…");
constexpr const char* action_about = QT_TRANSLATE_NOOP("vorn::panels", "About Tolvane");
constexpr const char* action_web_page =
    QT_TRANSLATE_NOOP("vorn::panels", "Your account on the web");
constexpr const char* action_sign_out = QT_TRANSLATE_NOOP("vorn::panels", "Sign out");
constexpr const char* action_quit = QT_TRANSLATE_NOOP("vorn::panels", "Quit Tolvane");
/// The disabled entry of the main menu: the program and its version.
constexpr const char* version_entry = "Tolvane %1";
// The main menu's update entry, in the update checker's states.
constexpr const char* action_update_check = QT_TRANSLATE_NOOP("vorn::panels", "Check for updates…");
/// %1: the version; %2: the share downloaded, in percent.
constexpr const char* action_update_downloading =
    QT_TRANSLATE_NOOP("vorn::panels", "Downloading Tolvane %1 (%2%)");
/// %1: the version.
constexpr const char* action_update_install =
    QT_TRANSLATE_NOOP("vorn::panels", "Install Tolvane %1");

// The problem-report dialog.
constexpr const char* report_title = QT_TRANSLATE_NOOP("vorn::panels", "Report a problem");
constexpr const char* report_label =
    QT_TRANSLATE_NOOP("vorn::panels", "What went wrong? Tolvane sends this with its log.");
constexpr const char* report_preset = QT_TRANSLATE_NOOP("vorn::panels", "");
constexpr const char* report_sent =
    QT_TRANSLATE_NOOP("vorn::panels", "Thank you. The report and the log were sent.");
constexpr const char* report_not_sent =
    QT_TRANSLATE_NOOP("vorn::panels", "The report could not be sent: %1");
constexpr const char* report_not_sent_plain =
    QT_TRANSLATE_NOOP("vorn::panels", "The report could not be sent.");

// The file dialog of "Send files…".
constexpr const char* pick_caption = QT_TRANSLATE_NOOP("vorn::panels", "Choose files to send");

// Notifications of the tray panel.
constexpr const char* notice_title = QT_TRANSLATE_NOOP("vorn::panels", "Tolvane");
constexpr const char* first_run_title = QT_TRANSLATE_NOOP("vorn::panels", "Tolvane is running");
constexpr const char* first_run_text = QT_TRANSLATE_NOOP(
    "vorn::panels", "Click the icon in the notification area to send files and links.");
constexpr const char* no_pasted_picture =
    QT_TRANSLATE_NOOP("vorn::panels", "There is no copied picture to send.");
/// %1: the picture file's path.
constexpr const char* picture_not_written =
    QT_TRANSLATE_NOOP("vorn::panels", "The picture could not be saved for sending: %1");
/// The file name of a sent picture: the date and time, then a number
/// that keeps two pictures of one second apart.
constexpr const char* picture_name = "Picture %1 %2.png";
constexpr const char* picture_time_format = "yyyy-MM-dd HH.mm.ss";

// Files handed over by the file manager or a second start.
/// %1: the path as given.
constexpr const char* path_not_absolute =
    QT_TRANSLATE_NOOP("vorn::panels", "“%1” is not a full path: it was not added.");
constexpr const char* path_missing =
    QT_TRANSLATE_NOOP("vorn::panels", "“%1” does not exist: it was not added.");
constexpr const char* path_not_carried =
    QT_TRANSLATE_NOOP("vorn::panels", "The name “%1” cannot be read as text: it was not added.");
constexpr const char* path_not_sendable = QT_TRANSLATE_NOOP(
    "vorn::panels",
    "“%1” is neither a file nor a folder (a pipe, socket or device): it was not added.");
/// %1: the folder, %2: what in it cannot be sent.
constexpr const char* folder_not_sendable = QT_TRANSLATE_NOOP(
    "vorn::panels",
    "“%1” was not added: it holds what cannot be sent (a pipe, socket or device, or a folder "
    "that cannot be read): %2.");
/// Ends the list of what cannot be sent when it names only some; %1: how many more.
constexpr const char* and_more = QT_TRANSLATE_NOOP("vorn::panels", "and %1 more");

// --- the main panel -------------------------------------------------------
constexpr const char* transfers_tab = QT_TRANSLATE_NOOP("vorn::panels", "Transfers");
constexpr const char* links_tab = QT_TRANSLATE_NOOP("vorn::panels", "Links");
constexpr const char* settings_tip = QT_TRANSLATE_NOOP("vorn::panels", "Menu");
constexpr const char* send_tip = QT_TRANSLATE_NOOP("vorn::panels", "Send files");
constexpr const char* link_tip = QT_TRANSLATE_NOOP("vorn::panels", "Share files as a link");
/// The main panel's and the send view's names for assistive tools.
constexpr const char* main_panel_name = QT_TRANSLATE_NOOP("vorn::panels", "Transfers and links");
constexpr const char* send_view_name = QT_TRANSLATE_NOOP("vorn::panels", "Send files");

// --- the send view --------------------------------------------------------
constexpr const char* people_tab = QT_TRANSLATE_NOOP("vorn::panels", "People");
constexpr const char* link_page_tab = QT_TRANSLATE_NOOP("vorn::panels", "Link");
constexpr const char* cancel_tip = QT_TRANSLATE_NOOP("vorn::panels", "Cancel");
constexpr const char* send_button_tip = QT_TRANSLATE_NOOP("vorn::panels", "Send");
constexpr const char* link_button_tip = QT_TRANSLATE_NOOP("vorn::panels", "Create the link");
constexpr const char* note_placeholder = QT_TRANSLATE_NOOP("vorn::panels", "Add a message");
constexpr const char* search_placeholder =
    QT_TRANSLATE_NOOP("vorn::panels", "Name or e-mail address");
constexpr const char* drop_title = QT_TRANSLATE_NOOP("vorn::panels", "Drop files here");
constexpr const char* drop_detail = QT_TRANSLATE_NOOP("vorn::panels", "or click to choose them");
constexpr const char* summary_hint =
    QT_TRANSLATE_NOOP("vorn::panels", "Click to add files, or drop them");
constexpr const char* summary_empty = QT_TRANSLATE_NOOP("vorn::panels", "No files");
/// %1: what is listed (folders, files or both), %2: the total size.
constexpr const char* summary_format = "%1, %2";
constexpr const char* one_folder = QT_TRANSLATE_NOOP("vorn::panels", "1 folder");
/// %1: the number of folders.
constexpr const char* folders = QT_TRANSLATE_NOOP("vorn::panels", "%1 folders");
constexpr const char* one_file = QT_TRANSLATE_NOOP("vorn::panels", "1 file");
/// %1: the folders, %2: the files.
constexpr const char* folders_and_files = QT_TRANSLATE_NOOP("vorn::panels", "%1 and %2");
/// The size of a file or folder while it is being counted.
constexpr const char* counting = QT_TRANSLATE_NOOP("vorn::panels", "counting…");
/// A row while what it holds is being checked and counted.
constexpr const char* checking = QT_TRANSLATE_NOOP("vorn::panels", "checking…");
/// The size of a folder whose check ran out of time; %1: what was counted.
constexpr const char* at_least = QT_TRANSLATE_NOOP("vorn::panels", "%1 or more");
constexpr const char* check_gave_up = QT_TRANSLATE_NOOP(
    "vorn::panels",
    "This folder holds too much to check in time; the transfer says so if part of it "
    "cannot be sent.");
/// A file row's remove button, for assistive tools; %1: the file's name.
constexpr const char* remove_file_name = QT_TRANSLATE_NOOP("vorn::panels", "Remove %1");
constexpr const char* send_failed_title = QT_TRANSLATE_NOOP("vorn::panels", "Not sent");
/// %1: the recipients that were not reached, one per line.
constexpr const char* send_failed =
    QT_TRANSLATE_NOOP("vorn::panels", "The files could not be sent to %1.");
constexpr const char* nothing_to_send_title = QT_TRANSLATE_NOOP("vorn::panels", "Not sent yet");
constexpr const char* no_files =
    QT_TRANSLATE_NOOP("vorn::panels", "Add the files to send first: drop them or click below.");
constexpr const char* nobody_chosen = QT_TRANSLATE_NOOP(
    "vorn::panels", "Choose who gets the files: type a name or an address and tick it.");
constexpr const char* link_failed_title = QT_TRANSLATE_NOOP("vorn::panels", "No link");
constexpr const char* link_failed =
    QT_TRANSLATE_NOOP("vorn::panels", "The link could not be made.");
/// %1: what failed, %2: the engine's reason.
constexpr const char* failure_with_reason = "%1 %2";
constexpr const char* recipient_separator = ", ";

// --- the transaction list ----------------------------------------------------
constexpr const char* accept_tip = "Accept";
constexpr const char* reject_tip = "Decline";
constexpr const char* online_tip = QT_TRANSLATE_NOOP("vorn::panels", "Online now");
constexpr const char* pause_tip = QT_TRANSLATE_NOOP("vorn::panels", "Pause");
constexpr const char* resume_tip = QT_TRANSLATE_NOOP("vorn::panels", "Resume");
constexpr const char* cancel_transfer_tip = QT_TRANSLATE_NOOP("vorn::panels", "Cancel");
/// %1: the number of files (a transfer's, the send view's).
constexpr const char* file_count = QT_TRANSLATE_NOOP("vorn::panels", "%1 files");
/// The files' tool tip: %1 the names, one a line, %2 the size.
constexpr const char* files_tip = "%1\n%2";
/// %1: the transfer's size.
constexpr const char* files_size = QT_TRANSLATE_NOOP("vorn::panels", "Size: %1");
constexpr const char* older_format = "d MMM";
constexpr const char* today_format = "HH:mm";
// The tool tips of a transfer's status picture.
constexpr const char* tip_new = QT_TRANSLATE_NOOP("vorn::panels", "Waiting for the service");
constexpr const char* tip_created = QT_TRANSLATE_NOOP("vorn::panels", "Getting ready");
constexpr const char* tip_waiting = QT_TRANSLATE_NOOP("vorn::panels", "Waiting to be accepted");
constexpr const char* tip_waiting_upload =
    QT_TRANSLATE_NOOP("vorn::panels", "Waiting for the upload");
constexpr const char* tip_accepted = QT_TRANSLATE_NOOP("vorn::panels", "Accepted, starting");
constexpr const char* tip_transferring = QT_TRANSLATE_NOOP("vorn::panels", "Under way");
constexpr const char* tip_stored_pending =
    QT_TRANSLATE_NOOP("vorn::panels", "Kept by the service until the recipient joins Tolvane");
constexpr const char* tip_stored =
    QT_TRANSLATE_NOOP("vorn::panels", "Kept by the service until it is accepted");
constexpr const char* tip_finished = QT_TRANSLATE_NOOP("vorn::panels", "Done");
// A finished transfer, by the way it went.
constexpr const char* tip_sent = QT_TRANSLATE_NOOP("vorn::panels", "Sent");
/// %1: the folder the files were received in.
constexpr const char* tip_received_in = QT_TRANSLATE_NOOP("vorn::panels", "Received in %1");
constexpr const char* tip_received_elsewhere =
    QT_TRANSLATE_NOOP("vorn::panels", "Received on another device");
constexpr const char* tip_failed = QT_TRANSLATE_NOOP("vorn::panels", "Failed");
/// A failed row's state with the engine's reason; %1: the state, %2: the reason.
constexpr const char* failed_because = "%1: %2";
constexpr const char* tip_canceled = QT_TRANSLATE_NOOP("vorn::panels", "Canceled");
/// A row whose files the recipient's device refused, with the engine's
/// words of why; %1: why (naming the folder on the recipient's side).
constexpr const char* tip_refused_here = QT_TRANSLATE_NOOP("vorn::panels", "Not received: %1");
constexpr const char* tip_refused_there =
    QT_TRANSLATE_NOOP("vorn::panels", "Refused by the other side: %1");
constexpr const char* tip_rejected = QT_TRANSLATE_NOOP("vorn::panels", "Declined");
constexpr const char* tip_deleted = QT_TRANSLATE_NOOP("vorn::panels", "Removed");
constexpr const char* tip_paused = QT_TRANSLATE_NOOP("vorn::panels", "Paused");
constexpr const char* tip_quota = QT_TRANSLATE_NOOP("vorn::panels", "Over the storage limit");
constexpr const char* tip_unknown = QT_TRANSLATE_NOOP("vorn::panels", "In an unknown state");
constexpr const char* tip_uploading = QT_TRANSLATE_NOOP("vorn::panels", "Sending");
constexpr const char* tip_downloading = QT_TRANSLATE_NOOP("vorn::panels", "Receiving");
/// A running transfer's state with the share done: %1 the state, %2 the
/// percentage.
constexpr const char* tip_share = QT_TRANSLATE_NOOP("vorn::panels", "%1, %2% done");
// The popups of a transfer's changes on this device.
constexpr const char* popup_done_title = QT_TRANSLATE_NOOP("vorn::panels", "Transfer done");
/// %1: the peer, %2: the files.
constexpr const char* popup_sent = QT_TRANSLATE_NOOP("vorn::panels", "%1 has %2.");
/// %1: the files, %2: the peer, %3: the folder they are in.
constexpr const char* popup_received =
    QT_TRANSLATE_NOOP("vorn::panels", "%1 from %2 arrived in %3.");
constexpr const char* popup_declined_title = QT_TRANSLATE_NOOP("vorn::panels", "Declined");
/// %1: the peer.
constexpr const char* popup_declined = QT_TRANSLATE_NOOP("vorn::panels", "%1 declined your files.");
constexpr const char* popup_canceled_title = QT_TRANSLATE_NOOP("vorn::panels", "Canceled");
/// %1: the peer.
constexpr const char* popup_canceled =
    QT_TRANSLATE_NOOP("vorn::panels", "The transfer with %1 was canceled.");
constexpr const char* popup_not_received_title = QT_TRANSLATE_NOOP("vorn::panels", "Not received");
/// %1: the files, %2: the peer, %3: why this device refused them.
constexpr const char* popup_not_received =
    QT_TRANSLATE_NOOP("vorn::panels", "%1 from %2 could not be received: %3");
constexpr const char* popup_refused_title = QT_TRANSLATE_NOOP("vorn::panels", "Refused");
/// %1: the peer, %2: the files, %3: why the peer's device refused them.
constexpr const char* popup_refused =
    QT_TRANSLATE_NOOP("vorn::panels", "%1's device refused %2: %3");
constexpr const char* popup_failed_title = QT_TRANSLATE_NOOP("vorn::panels", "Transfer failed");
/// %1: the files, %2: the peer.
constexpr const char* popup_sent_failed =
    QT_TRANSLATE_NOOP("vorn::panels", "%1 could not reach %2.");
constexpr const char* popup_received_failed =
    QT_TRANSLATE_NOOP("vorn::panels", "%1 from %2 did not arrive.");
constexpr const char* popup_stored_title = QT_TRANSLATE_NOOP("vorn::panels", "Stored");
constexpr const char* popup_stored =
    QT_TRANSLATE_NOOP("vorn::panels", "The service keeps your files until they are accepted.");
/// %1: the number of files (what was sent, what arrived).
constexpr const char* sent_count = QT_TRANSLATE_NOOP("vorn::panels", "%1 files");
constexpr const char* received_count = QT_TRANSLATE_NOOP("vorn::panels", "%1 files");
constexpr const char* transactions_placeholder_first =
    QT_TRANSLATE_NOOP("vorn::panels", "No transfers yet");
constexpr const char* transactions_placeholder_second =
    QT_TRANSLATE_NOOP("vorn::panels", "Drop files on Tolvane");
constexpr const char* placeholder_link = QT_TRANSLATE_NOOP("vorn::panels", "How does it work?");

// --- the link list ---------------------------------------------------------
constexpr const char* links_placeholder_first = QT_TRANSLATE_NOOP("vorn::panels", "No links yet");
constexpr const char* links_placeholder_second =
    QT_TRANSLATE_NOOP("vorn::panels", "Share files by a link");
constexpr const char* copy_tip = QT_TRANSLATE_NOOP("vorn::panels", "Copy the address");
constexpr const char* open_tip = QT_TRANSLATE_NOOP("vorn::panels", "Open in the browser");
constexpr const char* delete_tip = QT_TRANSLATE_NOOP("vorn::panels", "Delete the link");
constexpr const char* copied_tip = QT_TRANSLATE_NOOP("vorn::panels", "Copied");
/// %1: the size, %2: the date.
constexpr const char* link_done = "%1 · %2";
/// %1: the upload's percentage.
constexpr const char* link_progress = QT_TRANSLATE_NOOP("vorn::panels", "Uploading: %1%");
constexpr const char* link_tick = QT_TRANSLATE_NOOP("vorn::panels", "Uploading: %1%");
constexpr const char* link_badge = "%1";
constexpr const char* link_today_format = "HH:mm";
constexpr const char* link_older_format = "d MMM";
constexpr const char* copy_title = QT_TRANSLATE_NOOP("vorn::panels", "Link ready");
constexpr const char* copy_text =
    QT_TRANSLATE_NOOP("vorn::panels", "Its address is on the clipboard: paste it anywhere.");

// The storage notice shown after a link was deleted.
constexpr const char* storage_title = QT_TRANSLATE_NOOP("vorn::panels", "Link deleted");
/// %1: the storage the account has.
constexpr const char* storage_text =
    QT_TRANSLATE_NOOP("vorn::panels", "Your links can take up to %1.");
constexpr const char* storage_unknown =
    QT_TRANSLATE_NOOP("vorn::panels", "Its space is free again.");
constexpr const char* storage_link =
    QT_TRANSLATE_NOOP("vorn::panels", "Manage your storage online");
/// The page of the service's web site the notice's link opens.
constexpr const char* storage_page = "storage";

// The about window.
constexpr const char* about_title = QT_TRANSLATE_NOOP("vorn::panels", "About Tolvane");
/// %1: the version.
constexpr const char* about_version = QT_TRANSLATE_NOOP("vorn::panels", "Version %1");
/// %1: the signed-in account.
constexpr const char* about_account = QT_TRANSLATE_NOOP("vorn::panels", "Signed in as %1");
constexpr const char* about_web = QT_TRANSLATE_NOOP("vorn::panels", "Open your account's page");

// The question when a transfer is accepted while the download folder is
// missing. %1: the folder.
constexpr const char* missing_folder_title =
    QT_TRANSLATE_NOOP("vorn::panels", "The download folder is missing");
constexpr const char* missing_folder_text = QT_TRANSLATE_NOOP(
    "vorn::panels",
    "The folder where Tolvane saves received files, %1, does not exist. Make it again or "
    "choose another folder; the transfer waits until then.");
constexpr const char* missing_folder_make = QT_TRANSLATE_NOOP("vorn::panels", "Make it again");
constexpr const char* missing_folder_choose =
    QT_TRANSLATE_NOOP("vorn::panels", "Choose another folder…");
/// %1: the folder.
constexpr const char* missing_folder_refused =
    QT_TRANSLATE_NOOP("vorn::panels", "Tolvane cannot save received files in %1.");

}  // namespace panel_texts
}  // namespace vorn
