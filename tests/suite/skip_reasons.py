"""Says why tests did not run, after ctest's own summary, which only names
them: run by ctest after the tests (CTEST_CUSTOM_POST_TEST) with the folder
in which skipped tests left their reasons, one file per test named after it.
Prints nothing when there is none, and never fails: it only explains.
"""

import os
import sys


def reasons(folder):
    """(test name, reason) for every reason file in folder, by name."""
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return []
    found = []
    for name in names:
        try:
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                found.append((name, " ".join(f.read().split()) or "no reason given"))
        except OSError:
            pass
    return found


def main(folder):
    found = reasons(folder)
    if found:
        print("Why tests did not run:")
        for name, reason in found:
            print(f"\t{name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
