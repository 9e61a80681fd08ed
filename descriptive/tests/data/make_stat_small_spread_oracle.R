# Reference values of the two-sample tasks with unknown variances on samples of small spread,
# whose variances (1e-6, 1e-4) the four-decimal V1/V2 fields of the joint page cannot hold.
# Run once with R (4.2.2): Rscript make_stat_small_spread_oracle.R > stat_small_spread_oracle.txt
# Each case: its two samples, then R's t.test figures with var.equal = TRUE (interval, one-sided
# bounds, t) and FALSE (Welch's t with Satterthwaite's degrees of freedom, and the t quantiles of
# that real number of degrees of freedom).
cases <- list(
  tiny = list(x = c(10.0012, 10.0003, 9.9991, 10.0008, 9.9997, 10.0015, 9.9989, 10.0004),
              y = c(10.0031, 10.0018, 10.0040, 10.0022, 10.0009, 10.0035, 10.0027, 10.0013, 10.0024)),
  small = list(x = c(5.012, 4.998, 5.021, 4.987, 5.006, 4.993, 5.017, 5.002, 4.989, 5.011),
               y = c(5.019, 5.031, 5.008, 5.026, 5.014, 5.035, 5.011, 5.029))
)
a <- 0.05
g <- function(v) formatC(v, digits = 17, format = "g")
for (name in names(cases)) {
  x <- cases[[name]]$x; y <- cases[[name]]$y
  n1 <- length(x); n2 <- length(y)
  cat("case", name, "\n")
  cat("x", g(x), "\n")
  cat("y", g(y), "\n")
  tp <- t.test(x, y, var.equal = TRUE, conf.level = 1 - a)
  cat("L4", g(tp$conf.int[1]), "\n"); cat("U4", g(tp$conf.int[2]), "\n")
  cat("L5", g(t.test(x, y, var.equal = TRUE, alternative = "greater", conf.level = 1 - a)$conf.int[1]), "\n")
  cat("U6", g(t.test(x, y, var.equal = TRUE, alternative = "less", conf.level = 1 - a)$conf.int[2]), "\n")
  cat("sp2", g(((n1 - 1) * var(x) + (n2 - 1) * var(y)) / (n1 + n2 - 2)), "\n")
  cat("tpooled", g(unname(tp$statistic)), "\n")
  cat("ppooled", g(tp$p.value), "\n")
  tw <- t.test(x, y, var.equal = FALSE)
  cat("twelch", g(unname(tw$statistic)), "\n")
  nuW <- unname(tw$parameter)
  cat("nuW", g(nuW), "\n")
  cat("tw975", g(qt(1 - a / 2, nuW)), "\n"); cat("tw95", g(qt(1 - a, nuW)), "\n")
  cat("end\n")
}
