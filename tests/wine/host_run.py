"""How the test runners start capture-host: natively, or under Wine through
wine-run.sh, and the form of the paths that each build's host is handed.

Every runner declares the host's options with add_host_arguments and starts it
with host_command, so that the options, the path rule and the time a host may
take are written once."""

import os

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine-run.sh")

# Seconds a host may run before it is ended: a box that nobody answers fails the
# run instead of hanging it. Under Wine the first run also makes the prefix.
HOST_TIMEOUT = {"native": 120, "wine": 280}


def windows_form(path, mode):
    """The path as the plug-in takes it: with backslashes, on Wine's Z: drive under Wine."""
    text = os.path.abspath(path).replace("/", "\\")
    return "Z:" + text if mode == "wine" else text


def host_form(path, mode):
    """A path that capture-host opens itself (a script, a transcript)."""
    return windows_form(path, mode) if mode == "wine" else path


def add_host_arguments(parser, mode_required=False):
    parser.add_argument("--mode", choices=["native", "wine"], default="native", required=mode_required)
    parser.add_argument("--host", required=True)
    parser.add_argument("--plugin", default="", help="salvenor.dll, under Wine")
    parser.add_argument("--wine-run", default=WINE_RUN)


def make_absolute(args, *names):
    """Makes each named option that was given an absolute path."""
    for name in names:
        value = getattr(args, name)
        setattr(args, name, os.path.abspath(value) if value else "")


def host_command(args, host_args, timeout=None, wrapper=()):
    """The command that plays HOST_ARGS in args.mode, ended after TIMEOUT seconds
    (HOST_TIMEOUT without one); WRAPPER (valgrind, say) goes before a native host."""
    seconds = str(timeout or HOST_TIMEOUT[args.mode])
    plugin = ["--plugin", windows_form(args.plugin, args.mode)] if args.plugin else []
    if args.mode == "wine":
        return [args.wine_run, "--timeout", seconds, args.host] + plugin + host_args
    return ["timeout", "-k", "5", seconds] + list(wrapper) + [args.host] + plugin + host_args
