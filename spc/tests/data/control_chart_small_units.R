# Control limits of charts whose values are small: the piston rings' x-bar and R chart (Phase I,
# samples 1-25 of 5, Montgomery's factors A2 = 0.577, D3 = 0, D4 = 2.115 for n = 5) with the
# diameters scaled by 1e-4 and 1e-6, and a u chart of 25 subgroups of equal size (20000 and
# 2000000 units) with the defect counts below. Each chart: centre, upper and lower limit, and for
# the x-bar chart the zone boundaries cl + (ucl - cl)/3, cl - (cl - lcl)/3, cl + 2(ucl - cl)/3,
# cl - 2(cl - lcl)/3, for charttexts_test.cpp.
# Run: Rscript control_chart_small_units.R > control_chart_small_units.txt   (R 4.2.2)
g <- function(v) paste(formatC(v, digits = 17, format = "g"), collapse = " ")
d <- read.csv("pistonrings.csv")
d <- d[d$trial, ]
for (s in c(1e-4, 1e-6)) {
  x <- d$diameter * s
  means <- tapply(x, d$sample, mean)
  ranges <- tapply(x, d$sample, function(v) max(v) - min(v))
  gm <- mean(means)
  rbar <- mean(ranges)
  ucl <- gm + 0.577 * rbar
  lcl <- gm - 0.577 * rbar
  cat("xbar", format(s), g(c(gm, ucl, lcl)), g(c(gm + (ucl - gm) / 3, gm - (gm - lcl) / 3,
                                              gm + 2 * (ucl - gm) / 3, gm - 2 * (gm - lcl) / 3)), "\n")
  cat("r", format(s), g(c(rbar, 2.115 * rbar, 0)), "\n")
}
counts <- c(7, 3, 5, 9, 4, 6, 2, 8, 5, 6, 4, 7, 3, 5, 6, 8, 4, 5, 7, 3, 6, 5, 4, 9, 5)
cat("counts", length(counts), counts, "\n")
for (n in c(20000, 2000000)) {
  u <- sum(counts) / (n * length(counts))
  w <- 3 * sqrt(u / n)
  cat("u", format(n), g(c(u, u + w, max(0, u - w))), "\n")
}
