/*
 * Maps file names and kind numbers to pictures in two steps: an extension table gives a kind, and
 * a path table gives that kind's picture. The single provider is made on the first `instance` call
 * and loads the whole path table then, so later lookups read no files. It is released by a routine
 * that the application object runs as it goes down. Both tables must agree: a kind that the
 * extension table yields needs an entry in the path table.
 */
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"

#include <memory>

#include <QCoreApplication>
#include <QStringList>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.IconProvider");

namespace vorn {
namespace {

namespace k = picture_kinds;

// Keys are lower case and carry no dot, and the lookup compares them exactly, so "zip" is found
// but "ZIP" is not. The table is built on the first call and stays at one address, which lets the
// provider keep a reference to it.
const std::unordered_map<std::string, int>& extension_table() {
  static const std::unordered_map<std::string, int> table = {
      // archives
      {"zip", k::archive},
      {"rar", k::archive},
      {"7z", k::archive},
      {"tar", k::archive},
      {"gz", k::archive},
      {"bz2", k::archive},
      {"xz", k::archive},
      // catalogues
      {"cat", k::cat},
      // vector drawings
      {"ai", k::illustrator},
      {"eps", k::illustrator},
      {"svg", k::illustrator},
      // music
      {"mp3", k::music},
      {"wav", k::music},
      {"ogg", k::music},
      {"flac", k::music},
      {"aac", k::music},
      {"m4a", k::music},
      {"wma", k::music},
      {"aiff", k::music},
      {"aif", k::music},
      {"mid", k::music},
      {"midi", k::music},
      {"opus", k::music},
      // layered pictures
      {"psd", k::photoshop},
      {"psb", k::photoshop},
      // pictures
      {"jpg", k::picture},
      {"jpeg", k::picture},
      {"png", k::picture},
      {"gif", k::picture},
      {"bmp", k::picture},
      {"tif", k::picture},
      {"tiff", k::picture},
      {"ico", k::picture},
      {"webp", k::picture},
      {"heic", k::picture},
      {"heif", k::picture},
      {"raw", k::picture},
      {"cr2", k::picture},
      {"nef", k::picture},
      {"dng", k::picture},
      {"arw", k::picture},
      {"orf", k::picture},
      {"tga", k::picture},
      {"jfif", k::picture},
      // presentations
      {"ppt", k::powerpoint},
      {"pptx", k::powerpoint},
      {"odp", k::powerpoint},
      // text documents
      {"doc", k::document},
      {"docx", k::document},
      {"odt", k::document},
      {"rtf", k::document},
      {"txt", k::document},
      {"pdf", k::document},
      {"pages", k::document},
      {"md", k::document},
      {"tex", k::document},
      {"wpd", k::document},
      {"wps", k::document},
      {"dot", k::document},
      {"dotx", k::document},
      {"docm", k::document},
      {"epub", k::document},
      {"log", k::document},
      // videos
      {"mp4", k::video},
      {"avi", k::video},
      {"mkv", k::video},
      {"mov", k::video},
      {"wmv", k::video},
      {"flv", k::video},
      {"webm", k::video},
      {"m4v", k::video},
      {"mpg", k::video},
      {"mpeg", k::video},
      {"3gp", k::video},
      {"ogv", k::video},
      {"vob", k::video},
      {"ts", k::video},
      {"mts", k::video},
      {"m2ts", k::video},
      // spreadsheets and data
      {"xls", k::spreadsheet},
      {"xlsx", k::spreadsheet},
      {"xlsm", k::spreadsheet},
      {"ods", k::spreadsheet},
      {"csv", k::spreadsheet},
      {"tsv", k::spreadsheet},
      {"numbers", k::spreadsheet},
      {"html", k::spreadsheet},
      {"htm", k::spreadsheet},
      {"xml", k::spreadsheet},
      {"json", k::spreadsheet},
      {"yaml", k::spreadsheet},
      {"yml", k::spreadsheet},
      {"sql", k::spreadsheet},
      {"db", k::spreadsheet},
      {"ini", k::spreadsheet},
      {"cfg", k::spreadsheet},
  };
  return table;
}

}  // namespace

// `icon_for` and the fallback in `picture` read the loaded pictures with at(), which throws for a
// missing kind; the kinds they use must therefore stay listed here. Document, unknown file and
// spreadsheet name the same path, so the 18 kinds load 16 files.
const std::map<int, QString>& IconProvider::picture_paths() {
  static const std::map<int, QString> paths = {
      {k::archive, QStringLiteral(":/mimetypes/archive")},
      {k::cat, QStringLiteral(":/mimetypes/cat")},
      {k::folder, QStringLiteral(":/mimetypes/folder")},
      {k::illustrator, QStringLiteral(":/mimetypes/illustrator")},
      {k::music, QStringLiteral(":/mimetypes/music")},
      {k::photoshop, QStringLiteral(":/mimetypes/photoshop")},
      {k::picture, QStringLiteral(":/mimetypes/picture")},
      {k::powerpoint, QStringLiteral(":/mimetypes/powerpoint")},
      {k::document, QStringLiteral(":/mimetypes/document")},
      {k::unknown_file, QStringLiteral(":/mimetypes/document")},
      {k::video, QStringLiteral(":/mimetypes/video")},
      {k::spreadsheet, QStringLiteral(":/mimetypes/document")},
      {k::windows, QStringLiteral(":/os/windows@2x")},
      {k::linux_device, QStringLiteral(":/os/linux@2x")},
      {k::mac, QStringLiteral(":/os/mac@2x")},
      {k::ios, QStringLiteral(":/os/ios@2x")},
      {k::android, QStringLiteral(":/os/android@2x")},
      {k::unknown_device, QStringLiteral(":/os/unknown@2x")},
  };
  return paths;
}

namespace {

// Holding the pointer in a function lets both `instance` and the release routine reach it.
std::unique_ptr<IconProvider>& held_provider() {
  static std::unique_ptr<IconProvider> provider;
  return provider;
}

/// Pictures go with the application object, before static destruction.
void release_provider() { held_provider().reset(); }

}  // namespace

IconProvider* IconProvider::instance() {
  std::unique_ptr<IconProvider>& provider = held_provider();
  if (!provider) {
    // The constructor is private, so std::make_unique could not call it.
    provider.reset(new IconProvider);
    // Registered together with each creation. Once the routine has run, pointers and references
    // handed out earlier are no longer valid.
    qAddPostRoutine(release_provider);
  }
  return provider.get();
}

IconProvider::IconProvider() : extensions(extension_table()) {
  // Kinds that name the same file share one loaded picture.
  std::map<QString, QPixmap> loaded;
  for (const auto& [kind, path] : picture_paths()) {
    auto found = loaded.find(path);
    if (found == loaded.end()) {
      // Pixel pictures that users scale to what they show: a double-size
      // ("@2x") file keeps its pixels rather than counting half.
      QPixmap picture(path);
      picture.setDevicePixelRatio(1);
      // The pixel ratio is set before this copy is stored; QPixmap shares its data implicitly, so
      // kinds with the same path copy no pixels.
      found = loaded.emplace(path, picture).first;
      // A picture that fails to load is kept as a null pixmap: it is logged once per path, and
      // lookups of its kinds still succeed.
      if (found->second.isNull()) VIMO_LOG(1, "no picture at %s", path.toStdString());
    }
    pictures.emplace(kind, found->second);
  }
}

int IconProvider::kind_for(const QString& file_name) const {
  // "a.tar.gz" splits into "a", "tar" and "gz", and the last part gives archive. "README" is its
  // own last part and gives unknown_file. Keeping empty parts means the list is never empty, so
  // last() is valid even for an empty name, and "name." yields an empty extension.
  const QString extension = file_name.split(QLatin1Char('.'), Qt::KeepEmptyParts).last();
  const auto found = extensions.find(extension.toStdString());
  return found == extensions.end() ? k::unknown_file : found->second;
}

const QPixmap& IconProvider::icon_for(const QString& file_name) const {
  return pictures.at(kind_for(file_name));
}

const QPixmap& IconProvider::picture(int kind) const {
  const auto found = pictures.find(kind);
  if (found != pictures.end()) return found->second;
  // Reached for a number such as -1 or 18, which has no entry in the path table.
  VIMO_LOG(2, "picture kind %s unknown", kind);
  return pictures.at(k::unknown_device);
}

}  // namespace vorn
