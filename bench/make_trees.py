#!/usr/bin/env python3
# make_trees.py DIR TREE...: the benchmarks' source trees, the same bytes in
# every run (a fixed seed for the sizes):
#   large: about 1.5 GiB in 40 files of 38-39 MiB
#   small: 20,000 files of 1-8 KiB in 500 folders of 25 groups
import os
import random
import sys


def make_large(root):
    rng = random.Random(7)
    large = os.path.join(root, "large")
    os.makedirs(large)
    chunk = os.urandom(1 << 20)
    for i in range(40):
        with open(os.path.join(large, "video_%02d.bin" % i), "wb") as f:
            for _ in range(38):
                f.write(chunk)
            f.write(chunk[: rng.randrange(1 << 20)])


def make_small(root):
    rng = random.Random(7)
    small = os.path.join(root, "small")
    blob = os.urandom(8192)
    for d in range(500):
        folder = os.path.join(small, "group_%03d" % (d // 25), "folder_%03d" % d)
        os.makedirs(folder)
        for i in range(40):
            with open(os.path.join(folder, "document_%02d.txt" % i), "wb") as f:
                f.write(blob[: rng.randrange(1024, 8192)])


if __name__ == "__main__":
    makers = {"large": make_large, "small": make_small}
    for tree in sys.argv[2:]:
        makers[tree](sys.argv[1])
