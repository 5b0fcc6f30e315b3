#pragma once
// The transfer machines the transactions create, one header for them all:
// sending to a person, receiving from a person, the link, the reception
// through the storage only, and the built-in sender's reception.
#include "engine/machine/peer/peer_receive_machine.hh"
#include "engine/machine/peer/peer_send_machine.hh"
#include "engine/machine/simulated_receive_machine.hh"
#include "engine/machine/store/cloud_receive_machine.hh"
#include "engine/machine/store/link_send_machine.hh"
#include "engine/machine/transfer_machine.hh"
