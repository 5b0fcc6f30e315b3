#pragma once
// The common base of the interface's models of engine records.
#include <cstdint>
#include <ostream>

#include <QObject>

#include "vimo/core/printable.hh"

namespace vorn {

class ModelHub;

/// Model is the base of the interface's views of one engine record (a
/// user, a transaction, a link): the owning hub and the record's id, which
/// never changes. The hub creates, keeps and destroys every model; widgets
/// hold plain pointers and rely on the hub to outlive them.
///
/// Interface thread only.
class Model : public QObject, public vimo::Printable {
  Q_OBJECT

 public:
  Model(ModelHub* hub, std::uint32_t id);
  ~Model() override;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::uint32_t id() const { return id_; }
  /// "Model(<id>)"; derived models print more.
  void print(std::ostream& out) const override;

 protected:
  ModelHub* hub() const { return hub_; }

 private:
  ModelHub* const hub_;
  const std::uint32_t id_;
};

/// The key extractor of the hub's containers: a model's id.
struct ModelId {
  using result_type = std::uint32_t;
  std::uint32_t operator()(const Model& model) const { return model.id(); }
};

}  // namespace vorn
