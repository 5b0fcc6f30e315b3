/*
 * Hands the bundle's font files to Qt's font database, all at once or in two steps. Both ways
 * register the bundle's resources before the first path is used and load through one helper, which
 * logs the outcome and returns Qt's identifier.
 */
#include "vorn-gui-qt/resources/fonts.hh"

#include <QFontDatabase>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/resources/bundle.hh"
#include "vorn-gui-qt/resources/texts.hh"

VIMO_LOG_COMPONENT("vorn.fonts");

namespace vorn {

namespace {

int add(const QString& path) {
  const int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) {
    VIMO_WARNING("cannot load the font %s", path.toStdString());
  } else {
    VIMO_LOG(3, "font %s: %s", path.toStdString(),
             QFontDatabase::applicationFontFamilies(id).join(QStringLiteral(", ")).toStdString());
  }
  return id;
}

}  // namespace

BundleFonts register_bundle_fonts() {
  register_resources();
  BundleFonts fonts;
  fonts.lucida_grande = add(resources::texts::font_lucida_grande);
  fonts.source_sans = add(resources::texts::font_source_sans);
  fonts.montserrat = add(resources::texts::font_montserrat);
  return fonts;
}

int register_application_font() {
  register_resources();
  return add(resources::texts::font_source_sans);
}

// Relies on register_application_font having registered the resources. It leaves source_sans
// alone: the caller stores that identifier, or all_loaded stays false.
void register_other_fonts(BundleFonts& fonts) {
  fonts.lucida_grande = add(resources::texts::font_lucida_grande);
  fonts.montserrat = add(resources::texts::font_montserrat);
}

}  // namespace vorn
