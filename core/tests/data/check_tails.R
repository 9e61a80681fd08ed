# Cross-check of tails.csv (made by make_tails.py with mpmath) against R's own distribution
# functions: pbeta and pgamma (TOMS 708 and Morten Welinder's pgamma, algorithms independent of
# the continued fractions of make_tails.py), pnorm and qnorm. Run with
#   Rscript core/tests/data/check_tails.R core/tests/data/tails.csv      (R 4.2.2)
# It prints the largest relative difference per kind and the rows that differ by more than 1e-12
# (R 4.2.2: 3e-13 or less for every kind except three F tails at 10^7 degrees of freedom, up to
# 3.6e-12, where R's own accuracy ends; 7e-13 up to 10^5 degrees of freedom).
args <- commandArgs(trailingOnly = TRUE)
d <- read.table(args[1], sep = ";", header = TRUE, colClasses = c("character", "numeric", "numeric", "numeric", "character"))
# Tails are compared as logarithms (R's log.p = TRUE), which also covers tails below the range of
# a Double: a difference of logarithms is the relative difference of the tails.
ref <- as.numeric(d$tail)
r <- numeric(nrow(d))
for (i in seq_len(nrow(d))) {
  k <- d$kind[i]; a <- d$df1[i]; b <- d$df2[i]; x <- d$x[i]
  r[i] <- switch(k,
    ntail = pnorm(x, log.p = TRUE),
    nq = qnorm(x),
    csf = pchisq(x, a, lower.tail = FALSE, log.p = TRUE),
    # pt is exact below 4e5 degrees of freedom (a normal approximation above, where the beta
    # function with the small argument t^2 / (df + t^2) is used instead).
    tsf = if (a <= 4e5) pt(x, a, lower.tail = FALSE, log.p = TRUE) else {
            u <- pbeta(x^2 / (a + x^2), 0.5, a / 2, lower.tail = FALSE, log.p = TRUE) - log(2)
            if (x > 0) u else log1p(-exp(u)) },
    # (R 4.2.2's pf with log.p = TRUE is off at F(30, 1e7) near 1e-300; the plain tail is not.)
    fsf = { v <- pf(x, a, b, lower.tail = FALSE); if (v > 1e-305) log(v) else pf(x, a, b, lower.tail = FALSE, log.p = TRUE) })
}
rel <- numeric(nrow(d))
q <- d$kind == "nq"
rel[q] <- abs(r[q] - ref[q]) / pmax(abs(ref[q]), 1e-300)
rel[!q] <- abs(r[!q] - log(ref[!q]))
# A tail below the normal range of a Double has too few digits as a Double to compare.
rel[!q & ref < 1e-300] <- 0
for (k in unique(d$kind)) cat(k, "max relative difference", format(max(rel[d$kind == k]), digits = 3), "\n")
print(cbind(d, rel)[is.na(rel) | rel > 1e-12, ])
big <- d$df1 <= 1e5 & d$df2 <= 1e5
cat("up to 1e5 degrees of freedom:", format(max(rel[big]), digits = 3), "\n")
