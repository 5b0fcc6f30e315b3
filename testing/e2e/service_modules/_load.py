"""Loads one of the local service's own modules under a private name."""
import importlib.util
import os

SERVICE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'service')


def service_module(name):
    path = os.path.join(SERVICE_DIR, name + '.py')
    spec = importlib.util.spec_from_file_location('service_' + name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def fixed_port(variable):
    """The port an end-to-end run asked for (0: the system chooses)."""
    return int(os.environ.get(variable, '0') or 0)
