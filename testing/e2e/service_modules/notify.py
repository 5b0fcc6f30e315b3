"""The service's notification channel on a port the end-to-end run may fix
(TOLVANE_E2E_NOTIFY_PORT), so a restarted service is found where engines
left it."""
import asyncio
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _load  # noqa: E402

real = _load.service_module('notify')


class FixedPortChannel(real.Channel):
    async def start(self, host):
        port = _load.fixed_port('TOLVANE_E2E_NOTIFY_PORT')
        if not port:
            return await super().start(host)
        self.server = await asyncio.start_server(self.serve, host, port,
                                                 limit=real.MAX_LINE_BYTES)
        self.ready_fields = {'notify_port': port}
        self.service.notification_address = (host, port, 1)
        self.service.subscribe(self.on_change)


async def start(service):
    real.Channel = FixedPortChannel
    return await real.start(service)
