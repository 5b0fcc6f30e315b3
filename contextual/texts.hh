#pragma once
// The extension's fixed texts: the menu entries, the client it starts, the
// file that says where the client is installed, and its messages.

namespace vorn {
namespace contextual {
namespace texts {

// One constant per text in both forms, so that the two never drift apart.
#define VORNMENU_TEXT(name, literal)    \
  constexpr const char* name = literal; \
  constexpr const wchar_t* name##_wide = L"" literal

// The menu entries: the text shown (with '&' before the mnemonic), the verb
// that names the command, the help text and the entry's name.
VORNMENU_TEXT(link_text, "&Copy Tolvane link");
VORNMENU_TEXT(link_verb, "GetALink");
VORNMENU_TEXT(link_help, "Copy Tolvane link");
VORNMENU_TEXT(link_name, "GetALink");
VORNMENU_TEXT(send_text, "&Send with Tolvane");
VORNMENU_TEXT(send_verb, "SendWithTolvane");
VORNMENU_TEXT(send_help, "Send with Tolvane");
VORNMENU_TEXT(send_name, "SendWithTolvane");

#undef VORNMENU_TEXT

/// The client's program, in the install directory.
constexpr const char* program_name = "Tolvane";
/// The client's options: send the paths, or make a share link of them.
constexpr const char* send_option = "--add";
constexpr const char* link_option = "--link";

/// The root-owned file whose one line is the directory the client is
/// installed in (the build may set another path: VORNMENU_INSTALL_FILE).
#ifdef VORNMENU_INSTALL_FILE
constexpr const char* install_file = VORNMENU_INSTALL_FILE;
#else
constexpr const char* install_file = "/etc/tolvane/install-dir";
#endif

/// The one line written (to the file manager's standard error) when the
/// install directory cannot be used; %s is the reason.
constexpr const char* entries_off = "Tolvane: the file manager's menu entries are off: %s\n";

// Reasons the install-directory file is refused; %s is its path.
constexpr const char* file_missing = "%s cannot be read: %s";
constexpr const char* file_not_regular = "%s is not a regular file";
constexpr const char* file_wrong_owner = "%s does not belong to user %s";
constexpr const char* file_writable = "%s may be changed by other users";
constexpr const char* file_too_long = "%s holds more than %s bytes";
constexpr const char* file_not_one_line = "%s holds more than one line";
constexpr const char* file_zero_byte = "%s holds a zero byte";
constexpr const char* file_empty = "%s is empty";
constexpr const char* directory_relative = "%s does not name an absolute directory";
constexpr const char* file_link = "%s is a symbolic link";
constexpr const char* path_not_plain = "%s names a folder by \"..\"";
// Reasons a folder on the way to a file is refused; the first %s is the
// file's path, the second the folder's.
constexpr const char* folder_missing = "%s cannot be reached: %s: %s";
constexpr const char* folder_link = "%s is reached through the symbolic link %s";
constexpr const char* folder_wrong_owner =
    "%s is in the folder %s, which belongs neither to root nor to user %s";
constexpr const char* folder_writable =
    "%s is in the folder %s, which may be changed by other users";
// Reasons the install directory or its program is refused; %s is its path.
constexpr const char* program_wrong_owner = "%s belongs neither to root nor to user %s";

// The file-manager glue.
/// Prefix of the menu items' names, which must be unique in the file manager.
constexpr const char* item_name_prefix = "Tolvane::";
/// The GObject type name of the menu provider.
constexpr const char* provider_type_name = "TolvaneMenuProvider";
/// Written when a command fails: the verb and the reason.
constexpr const char* command_failed = "Tolvane: \"%s\" failed: %s";
/// The reason of a failed command that carries no system error.
constexpr const char* command_failed_code = "error 0x%08x";

}  // namespace texts
}  // namespace contextual
}  // namespace vorn
