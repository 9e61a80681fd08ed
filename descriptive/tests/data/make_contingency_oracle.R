# Reference values of the contingency and proportions tests (contingency_oracle.txt), made once
# with R 4.2.2 (stats):  Rscript make_contingency_oracle.R > contingency_oracle.txt
# Every line: a key and numbers.
out <- function(key, ...) cat(key, sprintf("%.17g", c(...)), "\n")

# Independence in a 2 x 3 table, no continuity correction (R applies Yates' only to 2 x 2, and
# only with correct = TRUE).
m <- matrix(c(12, 5, 9, 7, 15, 4), nrow = 2, byrow = TRUE)
t <- chisq.test(m, correct = FALSE)
out("independence", t$statistic, t$parameter, t$p.value)
# The same for a 2 x 2 table with correct = FALSE (the window applies no correction).
t <- chisq.test(matrix(c(20, 10, 12, 18), nrow = 2, byrow = TRUE), correct = FALSE)
out("independence2x2", t$statistic, t$parameter, t$p.value)

# One row, default settings (every sample size the grand total, p0 = 1/k): the goodness-of-fit
# test of equal proportions.
x <- c(18, 25, 11, 30)
t <- chisq.test(x)
out("equalshares", t$statistic, t$parameter, t$p.value)

# One row with sample sizes n and p0 = 0.3: each proportion by the score test of prop.test
# without correction (its p-value is the two-sided normal probability of z0), its Wald
# interval, and the interval of every difference (prop.test of two samples, Wald, no correction).
n <- c(60, 80, 50, 100)
for (j in 1:4) {
  t <- prop.test(x[j], n[j], p = 0.3, correct = FALSE)
  p <- x[j] / n[j]
  se <- sqrt(p * (1 - p) / n[j])
  out(paste0("single", j), t$p.value, p - qnorm(0.975) * se, p + qnorm(0.975) * se)
}
for (i in 1:3) for (j in (i + 1):4) {
  t <- prop.test(x[c(i, j)], n[c(i, j)], correct = FALSE)
  out(paste0("difference", i, j), t$conf.int[1], t$conf.int[2])
}
# The k-sample test of all proportions equal to p0 with these sample sizes.
t <- prop.test(x, n, p = rep(0.3, 4), correct = FALSE)
out("allequalp0", t$statistic, t$parameter, t$p.value)
