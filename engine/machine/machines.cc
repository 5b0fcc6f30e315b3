// The umbrella header compiles on its own.
#include "engine/machine/machines.hh"
