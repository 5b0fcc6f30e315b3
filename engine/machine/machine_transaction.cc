/*
 * Stores the folder and names the three barriers.
 */
#include "engine/machine/machine_transaction.hh"

namespace engine {
namespace machine {

// Label "send" yields "send yes", "send no" and "send flag"; std::string cannot be built from
// null, hence the tests.
MachineTransaction::MachineTransaction(const boost::filesystem::path& directory_, const char* label)
    : directory(directory_),
      yes_barrier(label ? std::string(label) + " yes" : std::string()),
      no_barrier(label ? std::string(label) + " no" : std::string()),
      flag_barrier(label ? std::string(label) + " flag" : std::string()) {}

MachineTransaction::~MachineTransaction() = default;

}  // namespace machine
}  // namespace engine
