# Reference values of the scatter window's captions and regression equation on data in small
# units: the Norris data (NIST StRD Norris.dat, data lines 61-96: y x) with x and y scaled by
# (sx, sy), for scatter_test.cpp: the means, r, the line's b0 and b1, and the six numbers of the
# X axis, min(x) + k (max(x) - min(x)) / 5, k = 0..5.
# Run once with R 4.2.2 (stats): Rscript make_scatter_scaled_oracle.R > scatter_scaled_oracle.txt
# Lines: "case sx sy", then a key and numbers.
d <- read.table("Norris.dat", skip = 60, col.names = c("y", "x"))
g <- function(v) paste(formatC(v, digits = 17, format = "g"), collapse = " ")
for (s in list(c(1e-4, 1e-4), c(1e-6, 1e-6), c(1, 1e-4), c(1, 1e-6))) {
  x <- d$x * s[1]
  y <- d$y * s[2]
  m <- lm(y ~ x)
  cat("case", format(s[1]), format(s[2]), "\n")
  cat("means", g(c(mean(x), mean(y), cor(x, y))), "\n")
  cat("line", g(coef(m)), "\n")
  cat("xticks", g(min(x) + (0:5) * (max(x) - min(x)) / 5), "\n")
}
