# Analyses of variance whose numbers are wider than the report's columns, for the test that reads
# the ANOVA report back into numbers (interpolreport_test.cpp): a factor whose level means are
# 1035.4 and 1234567.4 with 6 observations each, and two factors with an interaction whose sums of
# squares exceed 10^6.
# Run: Rscript anova_wide_numbers.R > anova_wide_numbers.txt   (R 4.2.2)
g <- function(v) formatC(v, digits = 17, format = "g")
emit <- function(name, d, formula, factors) {
  cat("anovacase", name, "\n")
  cat("factors", factors, "\n")
  for (i in seq_len(nrow(d))) cat("row", as.character(unlist(d[i, factors])), g(d$y[i]), "\n")
  a <- anova(lm(formula, data = d))
  labels <- rownames(a)
  for (i in seq_along(labels)) {
    lab <- labels[i]
    if (lab == "Residuals") lab <- "resid"
    lab <- sub("^A$", "x1", sub("^B$", "x2", sub("^A:B$", "x1*x2", lab)))
    cat("source", lab, g(a[i, "Sum Sq"]), a[i, "Df"], g(a[i, "Mean Sq"]))
    if (!is.na(a[i, "F value"])) cat("", g(a[i, "F value"]), g(a[i, "Pr(>F)"]))
    cat("\n")
  }
  cat("source total", g(sum((d$y - mean(d$y))^2)), nrow(d) - 1, "\n")
  for (f in factors)
    for (l in levels(d[[f]])) {
      v <- d$y[d[[f]] == l]
      cat("level", f, l, length(v), g(mean(v)), g(var(v)), "\n")
    }
  cat("end\n")
}
d1 <- data.frame(A = factor(rep(c("a1", "a2", "a3"), each = 6)),
                 y = c(1030.2, 1041.7, 1029.9, 1038.8, 1033.1, 1038.7,
                       1234561.9, 1234572.3, 1234566.0, 1234570.8, 1234563.5, 1234569.9,
                       2500012.5, 2499987.1, 2500003.4, 2499996.8, 2500008.0, 2499991.2))
emit("levels", d1, y ~ A, "A")
d2 <- data.frame(A = factor(rep(c("a1", "a2", "a3"), each = 4)), B = factor(rep(c("b1", "b2"), 6)),
                 y = c(3120.5, 5230.1, 2890.2, 5575.8, 4410.7, 7020.3, 4998.1, 6541.2, 1203.4, 3390.9, 1650.2, 2844.6))
emit("interaction", d2, y ~ A * B, c("A", "B"))
