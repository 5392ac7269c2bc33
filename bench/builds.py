"""The builds a bench compares, each with a scratch folder of its own, and the
environment their runs get."""
import os
import tempfile


def build_folders(binary, baseline, prefix, place_picture):
    """[(name, binary)] for this build and, when given, the one before;
    their folders under a new scratch folder, each given P.BMP by
    place_picture(path)."""
    builds = [("this build", os.path.abspath(binary))]
    if baseline:
        builds.append(("before", os.path.abspath(baseline)))
    work = tempfile.mkdtemp(prefix=prefix)
    folders = {}
    for name, _ in builds:
        folders[name] = os.path.join(work, name.replace(" ", "-"))
        os.makedirs(folders[name])
        place_picture(os.path.join(folders[name], "P.BMP"))
    return builds, work, folders


def environment(extra):
    """The caller's environment without its VELTRIN_* settings and desktop, in
    the C locale, with `extra` on top."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("VELTRIN_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LC_ALL"] = "C"
    env.update(extra)
    return env
