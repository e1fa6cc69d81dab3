#!/usr/bin/env python3
"""Second, independent working of the end-to-end cases in this directory.

Written from the program's rules, not from its code, as the aid for checking
the expected files by hand: it reads each case's `parameters` and `pedigree`,
takes the families' compatible groups as worked out by hand (GROUPS below,
with the reasoning beside each case), and from there computes the report,
the phases, the merging, the sharing test and every text the run must give.
It prints the intermediate values worth checking by hand (the random draws
and signs, the family scores, the statistics) and compares its texts with the
committed expected_* files.

    python3 hand_check.py            # check every case, print the workings
    python3 hand_check.py CASE ...   # only these cases

Exit status 0 when every expected file agrees with this working.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PARAGRAPH = ("Then following are the family No. and the number of compatable haplotype groups;\n"
             " Next line: the haplotype numbers of father and mother in each compatable group\n")
CLOSING = "DONE\n Press Enter to continue\n"


# What the golden test leaves in out.txt before each run.
EARLIER_OUTPUT = "an earlier report\n"

def hap(text):
    return tuple(int(c) for c in text.split())


# The families' final compatible groups (father's first, father's second,
# mother's first, mother's second haplotype; each parent's first is the one
# passed to child 1), as worked out by hand from the pedigrees. In every case
# below but `two_groups_merged`, parents and children are fully typed and no
# marker has father, mother and child 1 all heterozygous, so each family has
# exactly one group in every segment and at every join: the transmission
# table settles every marker from child 1 (worked per family in README.md),
# the later children fit the group exactly, and every EM run gives the
# membership counts / (4 F).
THREE_MARKER_GROUPS = [
    # family 101: A=000 B=110 / C=001 D=100; child 1 (0,0)(0,0)(0,1) took A and C
    [(hap("0 0 0"), hap("1 1 0"), hap("0 0 1"), hap("1 0 0"))],
    # family 102: E=111 A=000 / G=010 G=010; the child (0,1)(1,1)(0,1) took E and G
    [(hap("1 1 1"), hap("0 0 0"), hap("0 1 0"), hap("0 1 0"))],
    # family 103: D=100 C=001 / B=110 A=000; the child (1,1)(0,1)(0,0) took D and B
    [(hap("1 0 0"), hap("0 0 1"), hap("1 1 0"), hap("0 0 0"))],
]

# The pedigree of the reconstruction's "an ambiguous marker" run: family 1 is
# heterozygous (0,1) in father, mother and child at marker 1 and the father is
# also heterozygous at marker 2, so both orientations give a group; families
# 2 and 3 have one group each.
TWO_GROUPS = [
    [(hap("0 0"), hap("1 1"), hap("1 0"), hap("0 0")),
     (hap("1 0"), hap("0 1"), hap("0 0"), hap("1 0"))],
    [(hap("1 1"), hap("0 1"), hap("1 1"), hap("0 1"))],
    [(hap("0 0"), hap("0 0"), hap("0 0"), hap("0 0"))],
]

SINGLE_MARKER_GROUPS = [
    # father (0,1) mother (1,2) child (0,2): F1=0 F2=1 M1=2 M2=1
    [(hap("0"), hap("1"), hap("2"), hap("1"))],
    # father (0,0) mother (0,1) child (0,1): F1=0 F2=0 M1=1 M2=0
    [(hap("0"), hap("0"), hap("1"), hap("0"))],
]

GROUPS = {
    "three_markers_test": THREE_MARKER_GROUPS,
    "three_markers_no_test": THREE_MARKER_GROUPS,
    "three_markers_merged": THREE_MARKER_GROUPS,
    "three_markers_merged_no_test": THREE_MARKER_GROUPS,
    "all_rare": THREE_MARKER_GROUPS,
    "two_groups_merged": TWO_GROUPS,
    "two_groups_nothing_rare": TWO_GROUPS,
    "single_marker": SINGLE_MARKER_GROUPS,
    "repeated_position": THREE_MARKER_GROUPS,
}


# ---------------------------------------------------------------- input files

def read_parameters(path):
    lines = open(path).read().split("\n")

    def word(n, i=0):
        return lines[n - 1].split()[i]

    p = {
        "analysis_mode": int(word(3)),
        "data_file": word(5, 0),
        "output_file": word(5, 1),
        "trait_mode": int(word(7)),
        "M": int(word(9)),
        "replicate_count": int(word(15)),
        "person_count": int(word(17)),
        "segment_length": int(word(20)),
        "merge_switch": int(word(22)),
    }
    M = p["M"]
    p["position_words"] = lines[10].split()[:M]
    p["position"] = [None] + [float(v) / 100000 for v in p["position_words"]]
    p["allele_count"] = [None] + [int(v) for v in lines[12].split()[:M]]
    if p["merge_switch"] == 1:
        p["rare_cutoff"] = float(word(24))
    return p


def read_pedigree(path, M, person_count):
    lines = open(path).read().split("\n")[1:1 + person_count]
    families = []
    last = None
    for line in lines:
        v = line.split()
        fid = int(v[0])
        alleles = [int(x) for x in v[5:5 + 2 * M]]
        person = {"trait": float(v[4]),
                  "a": [None] + alleles[0::2], "b": [None] + alleles[1::2]}
        if fid != last:
            families.append([])
            last = fid
        families[-1].append(person)
    store = []
    for persons in families:
        store.append({"father": persons[0], "mother": persons[1], "children": persons[2:]})
    return store


# ------------------------------------------------------------ coding helpers

def genotype_distance_within(h1, h2, g1, g2, n, limit):
    total = 0
    for j in range(1, n + 1):
        a, b, s, t = h1[j], h2[j], g1[j], g2[j]
        u = [a, b, s, t].count(-1)
        if u == 0:
            if (a == s and b == t) or (a == t and b == s):
                pass
            elif a not in (s, t) and b not in (s, t):
                total += 2
            else:
                total += 1
        elif u == 1:
            if (a == -1 and b not in (s, t)) or (b == -1 and a not in (s, t)) or \
               (s == -1 and t not in (a, b)) or (t == -1 and s not in (a, b)):
                total += 1
        if total > limit:
            return 0
    return 1


def index_sort(keys):
    """The index table of keys[1..n], ascending, by the quicksort with
    median-of-three, insertion for short ranges and the larger part deferred;
    its order of equal keys is the program's."""
    n = len(keys) - 1
    indx = list(range(n + 1))
    stack = []
    l, ir = 1, n

    def key(j):
        return keys[indx[j]]

    while True:
        if ir - l < 7:
            for j in range(l + 1, ir + 1):
                a = indx[j]
                i = j - 1
                while i >= l and keys[indx[i]] > keys[a]:
                    indx[i + 1] = indx[i]
                    i -= 1
                indx[i + 1] = a
            if not stack:
                return indx
            ir = stack.pop()
            l = stack.pop()
        else:
            k = (l + ir) // 2
            indx[k], indx[l + 1] = indx[l + 1], indx[k]
            if key(l) > key(ir):
                indx[l], indx[ir] = indx[ir], indx[l]
            if key(l + 1) > key(ir):
                indx[l + 1], indx[ir] = indx[ir], indx[l + 1]
            if key(l) > key(l + 1):
                indx[l], indx[l + 1] = indx[l + 1], indx[l]
            i, j = l + 1, ir
            a = indx[l + 1]
            while True:
                i += 1
                while keys[indx[i]] < keys[a]:
                    i += 1
                j -= 1
                while keys[indx[j]] > keys[a]:
                    j -= 1
                if j < i:
                    break
                indx[i], indx[j] = indx[j], indx[i]
            indx[l + 1] = indx[j]
            indx[j] = a
            if ir - i + 1 >= j - l:
                stack += [i, ir]
                ir = j - 1
            else:
                stack += [l, j - 1]
                l = i


# ------------------------------------------------------------- reconstruction

def group_weight(p, g):
    a, b, c, d = g
    father = p[a] * p[b]
    if a != b:
        father = father * 2
    mother = p[c] * p[d]
    if c != d:
        mother = mother * 2
    w = 2 * father * mother
    if (a == c and b == d) or (a == d and b == c):
        w = w / 2.0
    return w


def group_em(H, families, console):
    F = len(families)
    p = [None] + [1.0 / H] * H
    previous = 0.0
    for _ in range(200):
        expected = [0.0] * (H + 1)
        L = 0.0
        for groups in families:
            share = [0.0] * (H + 1)
            T = 0.0
            for g in groups:
                w = group_weight(p, g)
                T += w
                for m in g:
                    share[m] += w
            if T > 0:
                for h in range(1, H + 1):
                    expected[h] += share[h] / T
                L += math.log(T)
        p = [None] + [expected[h] / F / 4 for h in range(1, H + 1)]
        if abs(L - previous) < 0.001:
            return p
        previous = L
    console.append("*WARNING* EM DOES NOT CONVERGE AFTER 200 ITERATIONS\n")
    return p


def reconstruct(hand_groups, store, M, console):
    """Haplotype list in order of first use, EM frequencies, normalised."""
    rows = []
    groups = []
    for f, fam_groups in enumerate(hand_groups):
        check_group_fits(fam_groups[0], store[f], M)
        numbered = []
        for g in fam_groups:
            members = []
            for h in g:
                if h not in rows:
                    rows.append(h)
                members.append(rows.index(h) + 1)
            numbered.append(tuple(members))
        groups.append(numbered)
    H = len(rows)
    p = group_em(H, groups, console)
    total = 0.0
    for h in range(1, H + 1):
        total += p[h]
    freq = [None] + [p[h] / total for h in range(1, H + 1)]
    return [None] + [[None] + list(r) for r in rows], freq, groups


def check_group_fits(g, family, M):
    """Sanity check of a hand-worked group: each parent's pair is his or her
    genotype, and child 1 is the first haplotypes of the two parents."""
    f1, f2, m1, m2 = ([None] + list(h) for h in g)
    fa, mo, c1 = family["father"], family["mother"], family["children"][0]
    assert genotype_distance_within(f1, f2, fa["a"], fa["b"], M, 0)
    assert genotype_distance_within(m1, m2, mo["a"], mo["b"], M, 0)
    assert genotype_distance_within(f1, m1, c1["a"], c1["b"], M, 0)


def table_text(rows, freq, groups, M):
    H = len(rows) - 1
    text = "No. of total haplotypes:\n %d\n" % H
    text += "Haplotype No. " + "  " * M + " frequency\n"
    for i in range(1, H + 1):
        text += "%12d  " % i + "".join("%1d " % rows[i][j] for j in range(1, M + 1))
        text += "  %f\n" % freq[i]
    text += PARAGRAPH
    for f, fam_groups in enumerate(groups, start=1):
        text += "%d %d\n" % (f, len(fam_groups))
        for g in fam_groups:
            text += "%4d %4d %4d %4d\n" % g
    return text


def assign_phases(rows, freq, groups, store, M):
    """Parents from the heaviest group (earliest on a tie), then each child by
    the first pairing within the smallest tolerance."""
    for f, family in enumerate(store):
        best, chosen = -1.0, None
        for g in groups[f]:
            w = group_weight(freq, g)
            if w > best:
                best, chosen = w, g
        family["fa"], family["fb"], family["ma"], family["mb"] = (list(rows[m]) for m in chosen)
    for family in store:
        for child in family["children"]:
            t = 0
            while True:
                done = False
                for p, q in ((family["fa"], family["ma"]), (family["fa"], family["mb"]),
                             (family["fb"], family["ma"]), (family["fb"], family["mb"])):
                    if genotype_distance_within(p, q, child["a"], child["b"], M, t):
                        child["a"], child["b"] = list(p), list(q)
                        done = True
                        break
                if done:
                    break
                t += 1


# -------------------------------------------------------------------- merging

def read_back(report, M, F):
    """The report as the merging reads it: frequencies from their six-decimal text."""
    lines = report.split("\n")
    H = int(lines[1])
    rows, freq = [None], [None]
    for line in lines[3:3 + H]:
        v = line.split()
        rows.append([None] + [int(x) for x in v[1:1 + M]])
        freq.append(float(v[1 + M]))
    groups = []
    at = 3 + H + 2
    for _ in range(F):
        count = int(lines[at].split()[1])
        groups.append([tuple(int(x) for x in lines[at + 1 + k].split()) for k in range(count)])
        at += 1 + count
    return rows, freq, groups


def merge_rare(report, store, M, cutoff, console, log):
    F = len(store)
    rows, freq, groups = read_back(report, M, F)
    H = len(rows) - 1
    order = index_sort(freq)
    merge_map = list(range(H + 1))
    R = 0
    while R < H and freq[order[R + 1]] < cutoff:
        R += 1
    if R == H:
        console.append("no haplotype with frequencies more an %f\n"
                       " The minmum haplotype frequency cut-off should be increased\n" % cutoff)
        return None
    merged = []
    for i in range(1, R + 1):
        r = order[i]
        distance = [None] + [sum(abs(rows[k][j] - rows[r][j]) for j in range(1, M + 1))
                             for k in range(1, H + 1)]
        by_distance = index_sort(distance)
        best = None
        for pos in range(2, H + 1):
            k = by_distance[pos]
            if freq[k] >= cutoff and distance[k] <= 20:
                best = k
                for later in by_distance[pos + 1:]:
                    if distance[later] != distance[best]:
                        break
                    if freq[later] > freq[best]:
                        best = later
                break
        if best is None:
            log.append("  haplotype %d: no common haplotype within distance 20, kept" % r)
            continue
        log.append("  haplotype %d (%s, %f) merged into %d at distance %d"
                   % (r, " ".join(map(str, rows[r][1:])), freq[r], best, distance[best]))
        merged.append(r)
        merge_map[r] = best
        freq[best] = freq[best] + freq[r]
    new_groups = []
    for fam_groups in groups:
        mapped = [tuple(merge_map[m] for m in g) for g in fam_groups]
        kept = []
        for g in mapped:
            if g not in kept:
                kept.append(g)
        new_groups.append(kept)
    merged.sort()
    renumber = {}
    new_rows, new_freq = [None], [None]
    for h in range(1, H + 1):
        if h in merged:
            continue
        renumber[h] = h - sum(1 for m in merged if m < h)
        new_rows.append(rows[h])
        new_freq.append(freq[h])
    new_groups = [[tuple(renumber[m] for m in g) for g in fam] for fam in new_groups]
    # The children are matched against their current two haplotypes.
    assign_phases(new_rows, new_freq, new_groups, store, M)
    return table_text(new_rows, new_freq, new_groups, M)


# ------------------------------------------------------------------- the test

def uniform_stream():
    s1, s2, s3 = 13, 11, 3
    while True:
        s1 = (171 * s1) % 30269
        s2 = (172 * s2) % 30307
        s3 = (170 * s3) % 30323
        x = s1 / 30269 + s2 / 30307 + s3 / 30323
        yield x - math.floor(x)


def transmission(family, child, M):
    fa, fb, ma, mb = family["fa"], family["fb"], family["ma"], family["mb"]
    for case, (p, q, pt, pn, mt, mn) in enumerate(((fa, ma, fa, fb, ma, mb), (fa, mb, fa, fb, mb, ma),
                                                    (fb, ma, fb, fa, ma, mb), (fb, mb, fb, fa, mb, ma)),
                                                   start=1):
        if (p == child["a"] and q == child["b"]) or (p == child["b"] and q == child["a"]):
            return case, [pt, pn, mt, mn]
    raise AssertionError("a child fits no transmission case")


def split_marker(x, position, M):
    for k in range(1, M + 1):
        if x <= position[k] and (k == 1 or position[k - 1] < x):
            return k
    return 1


def measure_sharing(a, b, x, k, position, M):
    right = 0.0
    for t in range(k + 1, M + 1):
        if a[t] != b[t]:
            break
        right = position[t] - x
    left = 0.0
    for t in range(k, 0, -1):
        if a[t] != b[t]:
            break
        left = x - position[t]
    return left + right


def standardised(S, Q, F):
    return 0.0 if Q < 1e-10 else S / math.sqrt(F * Q)


def sharing_test(store, position, M, R, log):
    F = len(store)
    haps = []
    for f, family in enumerate(store, start=1):
        fam = []
        for c, child in enumerate(family["children"], start=1):
            case, four = transmission(family, child, M)
            log.append("  family %d child %d: case %d, pt %s pn %s mt %s mn %s"
                       % (f, c, case, *("".join(map(str, h[1:])) for h in four)))
            fam.append(four)
        haps.append(fam)
    ps = [[0.0] * F for _ in range(M + 1)]
    ms = [[0.0] * F for _ in range(M + 1)]
    observed = [None] * (M + 1)
    observed_maximum = -1000.0
    for i in range(1, M + 1):
        x = position[i]
        k = split_marker(x, position, M)
        for j, family in enumerate(store):
            sums_p = sums_m = 0.0
            for c, child in enumerate(family["children"]):
                share = [0.0, 0.0, 0.0, 0.0]
                for other in haps:
                    comparison = other[0]
                    for h in range(4):
                        partial = 0.0
                        for member in comparison:
                            partial += measure_sharing(haps[j][c][h], member, x, k, position, M)
                        share[h] += partial
                trait = child["trait"]
                sums_p += (share[0] - share[1]) * trait
                sums_m += (share[2] - share[3]) * trait
                log.append("  marker %d family %d child %d: shares pt %g pn %g mt %g mn %g, trait %g"
                           % (i, j + 1, c + 1, *share, trait))
            n = len(family["children"])
            ps[i][j] = sums_p / n
            ms[i][j] = sums_m / n
        S = Q = 0.0
        for j in range(F):
            t = ps[i][j] + ms[i][j]
            S += t
            Q += t * t
        observed[i] = standardised(S, Q, F)
        log.append("  marker %d: paternal %s maternal %s, statistic %.17g"
                   % (i, [ps[i][j] for j in range(F)], [ms[i][j] for j in range(F)], observed[i]))
        if observed[i] > observed_maximum:
            observed_maximum = observed[i]
    stream = uniform_stream()
    replicate = [[None] * (R + 1) for _ in range(M + 1)]
    for r in range(1, R + 1):
        S = [0.0] * (M + 1)
        Q = [0.0] * (M + 1)
        signs = []
        for j in range(F):
            u1, u2 = next(stream), next(stream)
            sp = 1 if u1 < 0.5 else -1
            sm = 1 if u2 < 0.5 else -1
            signs.append("%.6f %.6f %s%s" % (u1, u2, "+" if sp > 0 else "-", "+" if sm > 0 else "-"))
            for i in range(1, M + 1):
                d = 0.0
                d = d + ps[i][j] if sp > 0 else d - ps[i][j]
                d = d + ms[i][j] if sm > 0 else d - ms[i][j]
                S[i] += d
                Q[i] += d * d
        for i in range(1, M + 1):
            replicate[i][r] = standardised(S[i], Q[i], F)
        log.append("  replicate %d: %s; statistics %s"
                   % (r, ", ".join(signs), ["%.6f" % replicate[i][r] for i in range(1, M + 1)]))
    pvalue = [None] + [0.0] * M
    overall = 0.0
    lower = [None] + [0.0] * M
    overall_lower = 0.0
    observed_minimum = min([1000.0] + observed[1:])
    for r in range(1, R + 1):
        maximum = -1000.0
        minimum = 1000.0
        for i in range(1, M + 1):
            if replicate[i][r] > observed[i]:
                pvalue[i] += 1
            elif replicate[i][r] == observed[i]:
                pvalue[i] += 0.5
            if replicate[i][r] < observed[i]:
                lower[i] += 1
            elif replicate[i][r] == observed[i]:
                lower[i] += 0.5
            maximum = max(maximum, replicate[i][r])
            minimum = min(minimum, replicate[i][r])
        if maximum > observed_maximum:
            overall += 1
        elif maximum == observed_maximum:
            overall += 0.5
        if minimum < observed_minimum:
            overall_lower += 1
        elif minimum == observed_minimum:
            overall_lower += 0.5
    return ([None] + [pvalue[i] / R for i in range(1, M + 1)], overall / R,
            [None] + [lower[i] / R for i in range(1, M + 1)], overall_lower / R, observed)


def results_table(position_words, observed, upper, overall, lower, overall_lower):
    def tails(u, l):
        return "\t%f\t%f\t%f\n" % (u, l, min(1.0, 2 * min(u, l)))
    text = "marker\tposition\tstatistic\tp_upper\tp_lower\tp_two_sided\n"
    for i in range(1, len(observed)):
        text += "%d\t%s\t%.17g" % (i, position_words[i - 1], observed[i]) + tails(upper[i], lower[i])
    return text + "overall\t\t" + tails(overall, overall_lower)


# -------------------------------------------------------------------- the run

def run_case(name, log):
    """The texts a run of case `name` gives: console, output file, mergerare.txt
    and the results table (each None when not written) and exit status."""
    directory = os.path.join(HERE, name)
    p = read_parameters(os.path.join(directory, "parameters"))
    M = p["M"]
    store = read_pedigree(os.path.join(directory, p["data_file"]), M, p["person_count"])
    position = list(p["position"])
    for i in range(2, M + 1):
        position[i] = position[i] - position[1]
    position[1] = 0.0
    if p["trait_mode"] == 0:
        total, count = 0.0, 0.0
        for family in store:
            for child in family["children"]:
                total += child["trait"]
                count += 1
        mean = total / count
        for family in store:
            for child in family["children"]:
                child["trait"] -= mean
    console = []
    rows, freq, groups = reconstruct(GROUPS[name], store, M, console)
    report = table_text(rows, freq, groups, M)
    assign_phases(rows, freq, groups, store, M)
    mergerare = None
    if p["merge_switch"] == 1:
        mergerare = merge_rare(report, store, M, p["rare_cutoff"], console, log)
        if mergerare is None:
            # A run that stops commits nothing: the earlier output file stays.
            return "".join(console), EARLIER_OUTPUT, None, None, 1
    output = report
    table = None
    if p["analysis_mode"] == 2:
        pvalue, overall, lower, overall_lower, observed = sharing_test(store, position, M, p["replicate_count"], log)
        table = results_table(p["position_words"], observed, pvalue, overall, lower, overall_lower)
        lines = "".join("%dth marker  %f\n" % (i, pvalue[i]) for i in range(1, M + 1))
        lines += "Overall     %f\n" % overall
        console.append("\n\nThe pvalues of the test\n" + lines)
        output += "\n\nThe pvalues of the tests\n\n" + lines
    console.append(CLOSING)
    return "".join(console), output, mergerare, table, 0


def expected(name, file):
    path = os.path.join(HERE, name, file)
    return open(path).read() if os.path.exists(path) else None


def main(names):
    failed = False
    for name in names or sorted(GROUPS):
        log = []
        console, output, mergerare, table, status = run_case(name, log)
        print("%s:" % name)
        for line in log:
            print(line)
        status_text = expected(name, "expected_status")
        checks = [("expected_stdout", console), ("expected_output", output),
                  ("expected_mergerare", mergerare), ("expected_table", table),
                  ("expected_status", None if status_text is None and status == 0 else "%d\n" % status)]
        agrees = True
        for file, text in checks:
            if expected(name, file) != text:
                agrees = False
                print("  MISMATCH %s; this working gives:\n%s" % (file, text))
        print("  %s\n" % ("agrees" if agrees else "DIFFERS"))
        failed = failed or not agrees
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
