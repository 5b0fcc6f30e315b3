/*
 * Checks how an icon, a colour picture plus a mask, becomes the premultiplied bitmap that menu
 * entries show. The theme functions are loaded from a ThemeLibrary first, and icon_to_bitmap then
 * works with them. make_menu_bitmap takes a library and has to show the plain bitmap resource when
 * loading from it fails. Small icons made by hand pin down the pixel arithmetic, and libraries
 * with one entry left out drive the fallback.
 */
#include "contextual/menu_bitmap.hh"

#include <gtest/gtest.h>

#include <algorithm>

#include "contextual/resources.hh"

namespace {

using namespace vorn::contextual;
using namespace vorn::contextual::platform;

/// A 4 by 2 picture of the given pixels, with a mask where `masked` is set.
Icon make_icon(const std::vector<Pixel>& colour, const std::vector<bool>& masked) {
  Icon icon;
  icon.colour = Bitmap{4, 2, 4, colour};
  icon.mask = Bitmap{4, 2, 4, std::vector<Pixel>(8, 0)};
  // An empty `masked` leaves the whole mask zero, so no pixel is masked. More than 8 entries would
  // write past the mask's pixels.
  for (std::size_t i = 0; i < masked.size(); ++i) icon.mask.pixels[i] = masked[i] ? 0xffffff : 0;
  return icon;
}

std::unique_ptr<Bitmap> convert(const Icon& icon, const ThemeLibrary& library) {
  ThemeFunctions functions;
  // Null stands for a failed load as well as for an icon that gives no bitmap.
  if (!load_theme_functions(functions, library)) return nullptr;
  return icon_to_bitmap(functions, &icon, icon.colour.width, icon.colour.height);
}

TEST(MenuBitmap, IconBecomesAPremultipliedBitmap) {
  // Premultiplying scales each colour channel by alpha/255: 0x80ff0000 becomes 0x80800000, and
  // 0x80808080 becomes 0x80404040, since 128 * 128 / 255 is about 64 (0x40). That last pixel is
  // masked and still kept, because the picture has alpha of its own. In the second icon every
  // alpha byte is 0, so the mask alone decides.
  const struct {
    const char* what;
    std::vector<Pixel> colour;
    std::vector<bool> masked;
    std::vector<Pixel> expected;
  } icons[] = {
      {"with alpha: kept, the mask does not count",
       {0xff102030, 0x80ff0000, 0x00abcdef, 0x40ffffff, 0xff000000, 0x01ffffff, 0x80808080,
        0xffffffff},
       {false, false, true, false, false, false, true, false},
       {0xff102030, 0x80800000, 0x00000000, 0x40404040, 0xff000000, 0x01010101, 0x80404040,
        0xffffffff}},
      {"without alpha: opaque where the mask is clear, clear where it is set",
       {0x102030, 0x405060, 0x000000, 0x708090, 0xffffff, 0x000000, 0x000000, 0x123456},
       {false, false, true, false, false, true, true, false},
       {0xff102030, 0xff405060, 0x00000000, 0xff708090, 0xffffffff, 0x00000000, 0x00000000,
        0xff123456}},
  };
  for (const auto& icon : icons) {
    SCOPED_TRACE(icon.what);
    const auto bitmap = convert(make_icon(icon.colour, icon.masked), built_in_theme_library());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels, icon.expected);
  }
}

TEST(MenuBitmap, NoBitmapWhenTheIconCannotBeDrawnOrIsMissing) {
  ThemeFunctions functions;
  ASSERT_TRUE(load_theme_functions(functions, built_in_theme_library()));
  Icon mismatched = make_icon(std::vector<Pixel>(8, 0xff000000), {});
  // The colour picture stays 4 wide, so the two parts of the icon no longer agree in size.
  mismatched.mask.width = 3;
  const Icon nothing;
  EXPECT_FALSE(icon_to_bitmap(functions, &mismatched, 4, 2));
  EXPECT_FALSE(icon_to_bitmap(functions, &nothing, 4, 2));
  EXPECT_FALSE(icon_to_bitmap(functions, nullptr, 4, 2));
  EXPECT_FALSE(icon_to_bitmap(functions, &mismatched, 0, 2));
}

TEST(MenuBitmap, MaskWithTooFewRowsIsUnexpected) {
  // The alpha bytes are 0, so the mask is needed; it has 4 pixels where the picture has 8.
  std::vector<Pixel> pixels(8, 0x00112233);
  const Bitmap short_mask{4, 1, 4, std::vector<Pixel>(4, 0)};
  EXPECT_EQ(convert_to_pargb32(pixels.data(), short_mask, Size{4, 2}, 4), E_UNEXPECTED);
}

TEST(MenuBitmap, AlphaOutsideThePictureDoesNotCount) {
  // Rows of 3 pixels, of which the picture uses 2.
  const std::vector<Pixel> pixels = {0x00ffffff, 0x00ffffff, 0xff000000,
                                     0x00ffffff, 0x00ffffff, 0xff000000};
  // The opaque pixel is the third of each row: outside a width of 2, inside a width of 3.
  EXPECT_FALSE(has_alpha(pixels.data(), Size{2, 2}, 3));
  EXPECT_TRUE(has_alpha(pixels.data(), Size{3, 2}, 3));
}

TEST(MenuBitmap, EntriesShowTheResourceBitmapWithoutEveryThemeFunction) {
  const auto resource = load_bitmap_resource(menu_bitmap_resource, 16, 16, true);
  ASSERT_TRUE(resource);
  const char* names[] = {"BeginBufferedPaint", "GetBufferedPaintBits", "EndBufferedPaint"};
  const ThemeLibrary& full = built_in_theme_library();
  for (const char* missing : names) {
    SCOPED_TRACE(missing);
    std::vector<ThemeLibrary::Entry> entries;
    // Comparing pointers is enough here, as `missing` is itself taken from `names`.
    for (const char* name : names)
      if (name != missing) entries.push_back({name, full.find(name)});
    const ThemeLibrary partial{entries.data(), static_cast<int>(entries.size())};
    ThemeFunctions functions;
    EXPECT_FALSE(load_theme_functions(functions, partial));
    // A failed load must not leave a half-filled table, even when BeginBufferedPaint itself was
    // found.
    EXPECT_EQ(functions.begin, nullptr);
    const auto bitmap = make_menu_bitmap(partial);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels, resource->pixels);
  }
}

TEST(MenuBitmap, EntriesShowTheIconWithSmoothEdgesWhenPaintingIsThere) {
  const auto bitmap = make_menu_bitmap(built_in_theme_library());
  const auto resource = load_bitmap_resource(menu_bitmap_resource, 16, 16, true);
  ASSERT_TRUE(bitmap && resource);
  EXPECT_EQ(bitmap->width, 16);
  EXPECT_EQ(bitmap->height, 16);
  // The resource is opaque or clear; the converted icon also has pixels in
  // between, at the disc's edge.
  auto partial = [](Pixel p) { return (p >> 24) != 0 && (p >> 24) != 0xff; };
  // An alpha of 0x80 counts as in between; 0x00 and 0xff do not.
  EXPECT_TRUE(std::any_of(bitmap->pixels.begin(), bitmap->pixels.end(), partial));
  EXPECT_FALSE(std::any_of(resource->pixels.begin(), resource->pixels.end(), partial));
  EXPECT_EQ(bitmap->at(0, 0), 0u);
  EXPECT_EQ(resource->at(0, 0), 0u);
}

}  // namespace
