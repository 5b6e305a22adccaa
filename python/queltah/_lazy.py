"""Modules imported where first used: `import queltah` loads no large
package, numpy included."""

import importlib


class LazyModule:
    """Stands for a module and imports it at its first attribute access;
    each attribute is then kept, so that later accesses cost what a module's
    own do."""

    def __init__(self, name):
        self.__dict__["_name"] = name

    def __getattr__(self, attribute):
        value = getattr(importlib.import_module(self._name), attribute)
        self.__dict__[attribute] = value
        return value

    def __repr__(self):
        return f"<lazy module {self._name!r}>"


numpy = LazyModule("numpy")
