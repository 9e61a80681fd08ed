# The analysis of variance of readings that differ in their fifth digit (0.10353 ... 0.10355, one
# factor of three levels with five readings each), as they stand and scaled by 1e-4 and 1e-6, for
# the test that reads the ANOVA report back field by field (interpolreport_test.cpp): the table of
# anova(lm()), R-sq, the level counts, means and variances with the t intervals of each level's own
# standard deviation, Bartlett's test and the mean-centred Levene test (the one-way F of the
# absolute deviations from the level means).
# Run: Rscript anova_small_units.R > anova_small_units.txt   (R 4.2.2)
g <- function(v) formatC(v, digits = 17, format = "g")
y0 <- c(0.103531, 0.103528, 0.103535, 0.103533, 0.103530,
        0.103542, 0.103539, 0.103548, 0.103536, 0.103544,
        0.103549, 0.103553, 0.103540, 0.103546, 0.103551)
A <- factor(rep(c("a1", "a2", "a3"), each = 5))
a <- 0.05
for (s in c(1, 1e-4, 1e-6)) {
  d <- data.frame(A = A, y = y0 * s)
  cat("anovacase", g(s), "\n")
  cat("factors A\n")
  for (i in seq_len(nrow(d))) cat("row", as.character(d$A[i]), g(d$y[i]), "\n")
  t <- anova(lm(y ~ A, data = d))
  cat("source x1", g(t[1, "Sum Sq"]), t[1, "Df"], g(t[1, "Mean Sq"]), g(t[1, "F value"]), g(t[1, "Pr(>F)"]), "\n")
  cat("source resid", g(t[2, "Sum Sq"]), t[2, "Df"], g(t[2, "Mean Sq"]), "\n")
  sst <- sum((d$y - mean(d$y))^2)
  cat("source total", g(sst), nrow(d) - 1, "\n")
  cat("fit", g(sqrt(t[2, "Mean Sq"])), g(1 - t[2, "Sum Sq"] / sst), g(1 - t[2, "Mean Sq"] / (sst / (nrow(d) - 1))), "\n")
  for (l in levels(d$A)) {
    v <- d$y[d$A == l]
    n <- length(v)
    h <- qt(1 - a / 2, n - 1) * sd(v) / sqrt(n)
    cat("level A", l, n, g(mean(v)), g(var(v)), g(mean(v) - h), g(mean(v) + h), "\n")
  }
  b <- bartlett.test(y ~ A, data = d)
  cat("bartlett", g(unname(b$statistic)), g(b$p.value), "\n")
  z <- abs(d$y - ave(d$y, d$A))
  lv <- anova(lm(z ~ A))
  cat("levene", g(lv[1, "F value"]), g(lv[1, "Pr(>F)"]), "\n")
  cat("end\n")
}
