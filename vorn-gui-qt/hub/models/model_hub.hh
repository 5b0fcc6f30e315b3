#pragma once
// What a model reads from the hub that owns it.
#include <cstdint>
#include <string>

class QByteArray;
class QPixmap;
class QString;
class QUrl;

namespace engine {
class Engine;
}

namespace vorn {

struct AccountValues;
class UserModel;

/// ModelHub is the hub as its models see it: the engine, who is signed in
/// on which device, the account's values and its own addresses, the other
/// users and their pictures. The models only read through it; vorn::State
/// is the one hub and implements it, so the models need not know the hub's
/// own class.
///
/// Interface thread only, like the models.
class ModelHub {
 public:
  /// The engine, the first argument of every facade entry.
  virtual engine::Engine* engine() const = 0;
  /// The model of user `id`, made when unknown.
  virtual UserModel& user(std::uint32_t id) = 0;
  /// The picture bytes of user `id`: empty until they arrived.
  virtual const QByteArray& avatar_bytes(std::uint32_t id) = 0;
  /// The picture of users without one.
  virtual const QPixmap& default_avatar() = 0;
  /// The signed-in user's id; the null id before sign-in.
  virtual std::uint32_t my_id() = 0;
  /// This device's identifier text.
  virtual std::string device_id() = 0;
  /// The account values the engine reported.
  virtual const AccountValues& account() const = 0;
  /// `address`, one of the account's own, as the signed-in user opens it:
  /// with the account's link suffix and address (with_owner_query); as it
  /// is while either is unknown.
  virtual QUrl owner_address(const QUrl& address) = 0;
  /// The folder received files go to now.
  virtual QString download_directory() const = 0;
  /// The address that transaction `id`, sent from here, was sent to, while
  /// the engine knows no user of it (the service has not answered for it
  /// yet); empty for other transactions.
  virtual QString addressed_to(std::uint32_t id) const = 0;

 protected:
  ModelHub() = default;
  ~ModelHub() = default;
  ModelHub(const ModelHub&) = delete;
  ModelHub& operator=(const ModelHub&) = delete;
};

}  // namespace vorn
