"""The service's relay on a port the end-to-end run may fix
(TOLVANE_E2E_RELAY_PORT), so a restarted service is found where engines
left it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _load  # noqa: E402

real = _load.service_module('relay')


async def start(service):
    server, relay = await real.start_relay('127.0.0.1', _load.fixed_port('TOLVANE_E2E_RELAY_PORT'),
                                           service.tls_context())
    module = real.RelayModule(server, relay)
    module.attach(service)
    return module
