#pragma once
// The settings window's and the picker's limits and fixed sizes.
namespace vorn {
namespace settings_limits {

/// The longest device name, full name and handle a field takes.
constexpr int name_length_max = 64;
/// A chosen picture is scaled down to fit this square before it is sent.
constexpr int avatar_side_max = 512;
/// The profile picture's size on the page.
constexpr int avatar_side = 64;
/// A picture file larger than this is not read.
constexpr long long picture_file_bytes_max = 50ll << 20;
/// A picked area narrower or lower than this is taken for a click and
/// ignored.
constexpr int picker_side_min = 8;

}  // namespace settings_limits
}  // namespace vorn
