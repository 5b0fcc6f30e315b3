/*
 * Keeps a procedure's name and anchors the destructor its owners delete through.
 */
#include "net/procedures/procedure.hh"

namespace net {

BaseProcedure::BaseProcedure(std::string name) : name_(std::move(name)) {}

BaseProcedure::~BaseProcedure() = default;

}  // namespace net
