// The umbrella header compiles on its own.
#include "engine/transactions/machines.hh"
