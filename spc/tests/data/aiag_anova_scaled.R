# The gauge study of aiag_msa4_grr.csv with readings about 10^4 (10000 + 1000 * value), whose sums
# of squares are wider than the report's columns: R's tables of the full and the pooled model,
# one line per source (label, df, SS, MS, F, p), for rr_test.cpp.
# Run: Rscript aiag_anova_scaled.R > aiag_anova_scaled.txt   (R 4.2.2)
d <- read.csv("aiag_msa4_grr.csv")
d$part <- factor(d$part)
d$operator <- factor(d$operator)
d$value <- 10000 + 1000 * d$value
g <- function(v) formatC(v, digits = 17, format = "g")
out <- function(model, label) {
  a <- anova(lm(model, data = d))
  names <- c(part = "x1", operator = "x2", "part:operator" = "x1*x2", Residuals = "Остатък")
  for (i in seq_len(nrow(a))) {
    cat(label, names[[rownames(a)[i]]], a[i, "Df"], g(a[i, "Sum Sq"]), g(a[i, "Mean Sq"]))
    if (!is.na(a[i, "F value"])) cat("", g(a[i, "F value"]), g(a[i, "Pr(>F)"]))
    cat("\n")
  }
  cat(label, "Общо", nrow(d) - 1, g(sum((d$value - mean(d$value))^2)), "\n")
}
out(value ~ part * operator, "full")
out(value ~ part + operator, "pooled")
