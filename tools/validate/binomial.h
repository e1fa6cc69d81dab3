#pragma once
// Exact binomial arithmetic for judging rates counted over simulated
// datasets: how far a count may stray from its expectation by chance alone.
namespace hapshare::validate {

// P(X <= k) and P(X >= k) for X ~ Binomial(n, p), each summed over its own
// terms so that neither is a difference of numbers near 1.
double binomial_at_most(int k, int n, double p);
double binomial_at_least(int k, int n, double p);

// The exact two-sided McNemar p-value of a paired comparison in which
// `only_a` pairs succeed under A alone and `only_b` under B alone: twice the
// smaller tail of Binomial(only_a + only_b, 1/2), at most 1.
double mcnemar_exact(int only_a, int only_b);

struct interval {
    double lower = 0, upper = 1;
};

// The exact (Clopper-Pearson) two-sided interval for a rate of x in n at the
// given level: the rates p at which seeing x or a more extreme count has a
// chance of at least (1 - level) / 2 in each tail. Lower is 0 at x = 0 and
// upper 1 at x = n.
interval clopper_pearson(int x, int n, double level = 0.95);

struct count_range {
    int low = 0, high = 0;
};

// The central range of Binomial(n, p) holding the given share: from the
// (1 - level) / 2 quantile to the (1 + level) / 2 quantile, each the smallest
// k with P(X <= k) at least that share.
count_range central_range(int n, double p, double level = 0.95);

}  // namespace hapshare::validate
