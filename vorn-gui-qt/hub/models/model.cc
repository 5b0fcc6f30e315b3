/*
 * Starts each model without a QObject parent, so no parent object deletes it.
 */
#include "vorn-gui-qt/hub/models/model.hh"

namespace vorn {

Model::Model(ModelHub* hub, std::uint32_t id) : QObject(nullptr), hub_(hub), id_(id) {}

Model::~Model() = default;

void Model::print(std::ostream& out) const { out << "Model(" << id_ << ")"; }

}  // namespace vorn
