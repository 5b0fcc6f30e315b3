#pragma once
// The interface's model of one shared link.
#include <cstdint>

#include <QDateTime>
#include <QString>
#include <QUrl>

#include "engine/facade/records.hh"
#include "vorn-gui-qt/hub/models/model.hh"

namespace vorn {

/// LinkModel is the interface's view of one link (files uploaded to be
/// shared by address): the engine's latest record, its name, counter, size,
/// status and progress, and its public address. When a link made on this
/// device becomes ready it says so (`ready_here`) and puts the address on
/// the clipboard, once.
///
/// The engine's record carries the address in two optional texts: `note`,
/// the public address the service gives (present once the link can be
/// shared), and `label`, the link's key, from which the address is built
/// with the account's host and template when the service's text is not a
/// whole address.
///
/// Interface thread only.
class LinkModel : public Model {
  Q_OBJECT

 public:
  /// Who wrote a record: the engine, or the interface guessing the
  /// outcome of an action before the engine confirms it.
  enum class Origin { engine, guess };
  /// What `apply` changed, announced afterwards by `announce`.
  struct Change {
    bool applied = false;
    bool status_changed = false;
    bool deleted = false;
    bool ready_here = false;
    bool counter_changed = false;
  };

  LinkModel(ModelHub* hub, const engine::LinkTransaction& record);
  /// From the engine's record of `id` (not the null id); an id the engine
  /// does not know gives an empty record under that id.
  LinkModel(ModelHub* hub, std::uint32_t id);
  ~LinkModel() override;

  /// Takes `record` and works out what to announce; emits nothing. A record
  /// of another id is dropped with a log line. A guessed deletion shows at
  /// once but `deleted` waits for the engine; until then the engine's
  /// records keep the deleted status shown. A link the engine reported
  /// deleted announces nothing more.
  Change apply(const engine::LinkTransaction& record, Origin origin);
  /// Emits the signals of `change`, in the order status, deleted, ready,
  /// counter; the first ready link puts its address on the clipboard.
  void announce(const Change& change);
  /// Forgets a guessed deletion that the engine refused.
  void cancel_deletion() { deletion_requested_ = false; }

  QString name() const;
  std::uint32_t counter() const { return static_cast<std::uint32_t>(record_.count); }
  std::int64_t size() const { return record_.size; }
  std::int32_t status() const { return record_.state; }
  bool is_deleted() const;
  bool has_failed() const;
  bool is_done() const;
  /// The upload's progress while uploading; 1 when done, else 0.
  float progress() const;
  /// The device that made the link.
  QString device_id() const;
  /// The public address; empty until the link can be shared. Without
  /// `with_owner_suffix` (what is copied for others) it carries no session
  /// value or address of the user; with it, it is the address as the owner
  /// opens it in the browser (ModelHub::owner_address).
  QUrl url(bool with_owner_suffix = false) const;
  const QDateTime& created() const { return created_; }
  const engine::LinkTransaction& record() const { return record_; }

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void status_changed();
  void counter_changed();
  void deleted();
  void ready_here(std::uint32_t id);

 private:
  // The address for everyone: the service's, else built from the key.
  QUrl public_url() const;

  engine::LinkTransaction record_;
  QDateTime created_;
  bool deletion_requested_ = false;
  bool address_copied_ = false;
};

}  // namespace vorn
