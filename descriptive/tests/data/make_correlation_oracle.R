# Reference values of the correlation matrix tests (correlation_oracle.txt): every pair of the
# Longley columns (NIST StRD Longley.dat, data lines 61-76: y x1 .. x6) by cor.test, Pearson,
# two-sided, conf.level 0.95 (Fisher's z interval). Made once with R 4.2.2:
#   Rscript make_correlation_oracle.R > correlation_oracle.txt
# Line: i j r p lower upper (columns numbered 1..7 in file order y x1 .. x6).
d <- read.table("Longley.dat", skip = 60)
for (i in 1:(ncol(d) - 1)) for (j in (i + 1):ncol(d)) {
  t <- cor.test(d[[i]], d[[j]], method = "pearson", conf.level = 0.95)
  cat(i, j, sprintf("%.17g", c(t$estimate, t$p.value, t$conf.int[1], t$conf.int[2])), "\n")
}
