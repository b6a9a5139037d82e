"""What the programs print and say, as the end-to-end tests expect it: the
plotter's dialogue and refusals, jogpad's screen, and the messages of the
console and of the simulated board's records on standard error."""

# fractrace's dialogue, up to the answer each prompt waits for.
PROMPTS = ("\nDragon Curve\n\n"
           "Input Dragon Curve order n (int 5): "
           "\nInput c (float 0.75 mm): "
           "\nInput stepper motor delay (int 0 ms): ")
N_PROMPT = PROMPTS.split("\nInput c")[0]
C_PROMPT = PROMPTS.split("\nInput stepper")[0]
CONFIRM = "\nStart milling or plotting (Y/n return)? "
DECLINED = "\n\nProgram terminated.\n\n"
NOT_FOUND = "File stepcfg2.txt not found.\n"
# The last line of both programs after an orderly end.
CLOSING = "\n     0.00000\n"

# jogpad's instructions and the count line before any key.
JOG_START = ("\nUse the keys a z and , . to run the stepper motors 100 steps at the time.\n\n"
             "Quit program by pressing p.\n\n"
             "       0        0\n\n")
NO_CONSOLE = "\n\nNo console to read keys from. Program terminated.\n\n"
CONSOLE_CLOSED = "Console text: standard output was closed; all of it was lost.\n"


def summary(n, c, delay, x=(200, 1.0, 1), y=(200, 1.0, 1)):
    return ("\n\n"
            "Dragon curve order:  %6d\n"
            "c:                    %9.3f mm\n"
            "Stepper motor delay: %6d delay units\n\n"
            "stepsx mmx dirx:     %6d %9.3f %3d\n"
            "stepsy mmy diry:     %6d %9.3f %3d\n" % ((n, c, delay) + x + y))


def dialogue(n, c, delay, x=(200, 1.0, 1), y=(200, 1.0, 1)):
    """Everything printed up to the confirmation prompt."""
    return PROMPTS + summary(n, c, delay, x, y) + CONFIRM


def refusal(sentence):
    return "\n\n" + sentence + " Program terminated.\n\n"


def counts(y, x):
    """A jogpad count line: the Y count first."""
    return f"{y:8d} {x:8d}\n"


def console_failed(reason):
    return f"Console text: writing standard output failed ({reason}); some of it was lost.\n"


def refused(what, target, why):
    """A record refused at the start (without its line end)."""
    return f"Board {what}: cannot write {target} ({why}); running without a {what}."


def stalled(target):
    """A trace given up when a signal ended the run while its reader was not reading."""
    return (f"Board trace: writing {target} failed (its reader was not reading when a signal "
            "ended the run); the trace is incomplete.\n")
