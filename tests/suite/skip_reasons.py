"""Says why tests did not run, after ctest's own summary, which only names
them: run by ctest after the tests (CTEST_CUSTOM_POST_TEST) with the folder
in which skipped tests left their reasons, one file per test named after it.
Prints nothing when there is none, and never fails: it only explains.

With --clear, run before the tests (CTEST_CUSTOM_PRE_TEST), it empties the
folder. Where SKIP_REASONS_LISTING is set, the ctest is one started only to
list the tests, maybe while the suite runs: it neither takes away the
reasons the suite's own skipped tests have left nor adds to its listing.
"""

import os
import shutil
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
    if os.environ.get("SKIP_REASONS_LISTING"):
        return 0
    found = reasons(folder)
    if found:
        print("Why tests did not run:")
        for name, reason in found:
            print(f"\t{name}: {reason}")
    return 0


def clear(folder):
    if not os.environ.get("SKIP_REASONS_LISTING"):
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--clear":
        sys.exit(clear(sys.argv[2]))
    sys.exit(main(sys.argv[1]))
