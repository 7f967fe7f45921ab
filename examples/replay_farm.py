#!/usr/bin/env python3
"""A farm's camera logs replayed on dask: each log a task (``roicalc.replay`` streams it
in bounded memory), the summaries summed as ``roicalc replay`` sums them over the same logs.

    replay_farm.py LOG...                       # a cluster of this machine's cores
    replay_farm.py --scheduler tcp://HOST:8786 LOG...

On a cluster of machines: start ``dask scheduler`` on one, ``dask worker
tcp://HOST:8786`` on each (with roicalc installed there, from its wheel, and the logs at
the same paths, a shared folder), and give the scheduler's address. Prints the summed
summary as JSON; exits 0 where no call is inconsistent, 1 where some are, 2 where a log
could not be read.
"""
import argparse
import json
import sys

import dask.bag
import distributed

import roicalc

# The summary's counts that replay sums over logs; its digest is merged entry by entry.
DIGEST = "digest"


def summary_of(path):
    """One log replayed, on a worker: its summary and its exit status (2, with the
    messages, where the log could not be read)."""
    try:
        replayed = roicalc.replay(path)
        for _ in replayed:
            pass
        return {"summary": replayed.summary, "status": replayed.status, "messages": ""}
    except roicalc.ReplayError as e:
        return {"summary": None, "status": 2, "messages": str(e)}


def merged(a, b):
    """Two logs' summaries as one: the counts added, the digest's entries joined by method
    and first difference (their calls added), in replay's order."""
    if a is None or b is None:
        return a if b is None else b
    total = {k: v + b.get(k, 0) for k, v in a.items() if k != DIGEST}
    total.update({k: v for k, v in b.items() if k not in total and k != DIGEST})
    entries = {}
    for entry in a.get(DIGEST, []) + b.get(DIGEST, []):
        key = (entry["method"], entry["first_difference"])
        if key in entries:
            entries[key] = dict(entries[key], calls=entries[key]["calls"] + entry["calls"])
        else:
            entries[key] = dict(entry)
    total[DIGEST] = [entries[k] for k in sorted(entries)]
    return total


def farm(paths, client, timeout=None):
    """Every log replayed on the cluster the client is connected to: the summed summary
    and each log's result, in the order given (a TimeoutError past timeout seconds)."""
    bag = dask.bag.from_sequence(paths, npartitions=max(1, len(paths)))
    results = client.compute(bag.map(summary_of)).result(timeout=timeout)
    total = None
    for r in results:
        total = merged(total, r["summary"])
    return total, results


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("logs", nargs="+")
    parser.add_argument("--scheduler", help="a dask scheduler's address (default: a cluster "
                                            "of this machine's cores)")
    args = parser.parse_args(argv)
    if args.scheduler:
        client = distributed.Client(args.scheduler)
    else:
        cluster = distributed.LocalCluster(threads_per_worker=1, dashboard_address=None)
        client = distributed.Client(cluster)
    with client:
        total, results = farm(args.logs, client)
    for r in results:
        if r["messages"]:
            print(r["messages"], file=sys.stderr)
    print(json.dumps({"summary": total}))
    if any(r["status"] == 2 for r in results):
        return 2
    return 1 if total is not None and total["inconsistent"] > 0 else 0


if __name__ == "__main__":
    sys.exit(main())
