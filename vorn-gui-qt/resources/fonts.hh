#pragma once
// Registering the bundle's fonts with Qt's font database.

namespace vorn {

/// The results of QFontDatabase::addApplicationFont for the three fonts
/// the application registers at start: an identifier, or -1 when loading
/// failed.
struct BundleFonts {
  int lucida_grande = -1;
  int source_sans = -1;
  int montserrat = -1;

  bool all_loaded() const { return lucida_grande >= 0 && source_sans >= 0 && montserrat >= 0; }
};

/// Registers ":/font/LucidaGrande", ":/font/SourceSans" and
/// ":/font/Montserrat", in that order (":/font/Montserrat-bold" stays
/// unregistered); a font that fails is logged as a warning and the rest go
/// on. Needs the QGuiApplication; called once per process.
BundleFonts register_bundle_fonts();

/// The same in two steps, for a start that shows its first window early:
/// the application family (":/font/SourceSans", which the first windows
/// use) now, and the other two with register_other_fonts.
int register_application_font();
void register_other_fonts(BundleFonts& fonts);

}  // namespace vorn
