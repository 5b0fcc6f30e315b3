#include "engine/machine/store/upload.hh"

#include <chrono>
#include <cstdlib>

#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>

#include "engine/machine/machine_transaction.hh"
#include "engine/machine/store/store_limits.hh"
#include "engine/machine/store/upload_multipart.hh"
#include "engine/machine/store/upload_resumable.hh"
#include "engine/person_reasons.hh"
#include "engine/texts.hh"
#include "sched/core/background.hh"
#include "sched/exceptions.hh"
#include "vimo/archive/archive.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.transfer.TransactionUpload");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr const char* archive_extension = "zip";
constexpr const char* archive_suffix = ".zip";
constexpr const char* several_format = "%s files.zip";
constexpr const char* package_folder = "package";
constexpr const char* missing_reason = "a file to send is missing";
constexpr const char* unreadable_format = "cannot read the files: %s";

template <class T>
T setting(const char* name, T fallback, T minimum) {
  const std::string text = vimo::os::getenv(name, "");
  if (text.empty()) return fallback;
  try {
    const T value = boost::lexical_cast<T>(text);
    if (value >= minimum) return value;
  } catch (const boost::bad_lexical_cast&) {
  }
  VIMO_WARNING("%s=%s is not a number of at least %s: using %s", name, text, minimum, fallback);
  return fallback;
}
}  // namespace

UploadSettings UploadSettings::from_environment() {
  UploadSettings s;
  s.workers = setting<std::int32_t>(texts::env_upload_workers, s.workers, 1);
  s.part_size = setting<std::int64_t>(texts::env_upload_part_bytes, s.part_size, 0);
  s.package_threshold =
      setting<std::int64_t>(texts::env_package_stored_bytes, s.package_threshold, 0);
  return s;
}

UploadName upload_name(const std::vector<std::string>& paths) {
  if (paths.size() == 1) {
    const bfs::path p(paths.front());
    if (bfs::is_directory(p)) {
      const bfs::path f = p.filename();
      if (f.extension() == f) return {f.string().substr(1) + archive_suffix, true};
      return {bfs::path(f).replace_extension(archive_extension).string(), true};
    }
    return {p.filename().string(), false};
  }
  return {vimo::format_string(several_format, paths.size()), true};
}

TransactionUpload::TransactionUpload(MachineTransaction& transaction,
                                     std::vector<std::string> paths, std::uint64_t total_size,
                                     LocationSource source, UploadSettings settings,
                                     PackageWriter& writer)
    : transaction_(transaction),
      paths_(std::move(paths)),
      total_(total_size),
      source_(std::move(source)),
      settings_(settings),
      writer_(writer) {}

TransactionUpload::~TransactionUpload() = default;

float TransactionUpload::progress() const {
  if (complete_) return 1.0f;
  if (multipart_) return multipart_->progress();
  if (resumable_ && resumable_size_)
    return static_cast<float>(static_cast<double>(resumable_done_) /
                              static_cast<double>(resumable_size_));
  return 0.0f;
}

bfs::path TransactionUpload::target() {
  const UploadName name = upload_name(paths_);
  VIMO_LOG(3, "the object is %s", name.name);
  if (!name.packed) return bfs::path(paths_.front());
  std::vector<bfs::path> items(paths_.begin(), paths_.end());
  const bfs::path folder = transaction_.directory / package_folder;
  bfs::create_directories(folder);
  const bfs::path target = folder / name.name;
  boost::system::error_code ec;
  if (!bfs::exists(target, ec) || !transaction_.prepared) {
    if (transaction_.prepared) transaction_.set_prepared(false);
    writer_.write(items, target, total_ > static_cast<std::uint64_t>(settings_.package_threshold));
    transaction_.set_prepared(true);
  } else {
    VIMO_LOG(2, "reusing the package %s", target.string());
  }
  return target;
}

void TransactionUpload::send(const bfs::path& target) {
  auto location = source_(true);
  if (dynamic_cast<const server::SimpleLocation*>(location.get())) {
    resumable_ = true;
    ResumableUpload upload(
        upload_address(location.get()), target,
        [this] { return upload_address(source_(false).get()); },
        [this](std::uint64_t done, std::uint64_t size) {
          resumable_done_ = done;
          resumable_size_ = size;
        });
    location.reset();
    upload.run();
    return;
  }
  // The first location serves the client's first credentials; a refresh
  // asks again.
  auto first = std::make_shared<std::unique_ptr<server::TransferLocation>>(std::move(location));
  client_ = std::make_unique<StoreClient>([this, first](bool keep) {
    if (*first) return std::move(*first);
    return source_(keep);
  });
  client_->on_error = on_retry;
  multipart_ = std::make_unique<MultipartUpload>(
      *client_, target, transaction_.upload_session,
      [this](const boost::optional<std::string>& session) {
        transaction_.upload_session = session;
        transaction_.save();
      },
      settings_.part_size, settings_.workers);
  multipart_->run();
}

void TransactionUpload::run(const Cancel& cancel) {
  const auto start = std::chrono::steady_clock::now();
  Report report;
  vimo::SafeFinally end([&] {
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (multipart_) report.bytes = multipart_->bytes();
    if (on_end) on_end(report);
  });
  if (on_start) on_start();
  try {
    send(target());
    report.result = 0;
    complete_ = true;
  } catch (const sched::Terminate&) {
    report.result = 3;
    throw;
  } catch (const bfs::filesystem_error& e) {
    report.result = 2;
    report.error = reason_for_person();
    VIMO_WARNING("upload: %s", e.what());
    cancel(e.code() == boost::system::errc::no_such_file_or_directory
               ? std::string(missing_reason)
               : vimo::format_string(unreadable_format, e.code().message()));
  } catch (const FileChanged& e) {
    report.result = 2;
    report.error = reason_for_person();
    VIMO_WARNING("upload: %s", e.what());
    cancel(e.what());
  } catch (...) {
    report.result = 2;
    report.error = reason_for_person();
    throw;
  }
}

}  // namespace machine
}  // namespace engine
