"""measure-loops as make test runs it."""
import json
import os
import subprocess

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "measure-loops")


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True)


def test_json_and_a_lost_goal_fail_the_baseline_check(tmp_path):
    measured = run("--json", "--jobs", "1", "leaves")
    assert measured.returncode == 0, measured.stderr
    [entry] = json.loads(measured.stdout)
    met = sorted(name for name, ok in entry["goals"].items() if ok)
    missed = sorted(name for name, ok in entry["goals"].items() if not ok)
    # Whatever leaves meets today; a goal it misses (or one that does not exist) is lost.
    gone = missed[0] if missed else "no such goal"

    kept, lost = tmp_path / "kept.json", tmp_path / "lost.json"
    kept.write_text(json.dumps({"leaves": met}))
    lost.write_text(json.dumps({"leaves": met + [gone]}))
    assert run("--jobs", "1", "--baseline", str(kept), "leaves").returncode == 0
    failed = run("--jobs", "1", "--baseline", str(lost), "leaves")
    assert failed.returncode == 1
    assert "leaves: %s no longer within goal" % gone in failed.stderr


def test_an_unknown_loop_is_refused():
    result = run("no-such-loop")
    assert result.returncode == 2
    assert "no-such-loop" in result.stderr
