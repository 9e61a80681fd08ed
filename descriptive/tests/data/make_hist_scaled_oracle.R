# Reference values of the histogram's report and scale on data in small units: the diameters (mm)
# of make_stat_scaled_oracle.R scaled by 1e-4 and 1e-6 (metres, and a range of 6.3e-8), for
# histdiagram_test.cpp: the extremes (the X scale's ends), the mean, the standard deviations with
# divisors n - 1 and n, and the natural tolerance limits mean -/+ 3 sd.
# Run once with R (4.2.2): Rscript make_hist_scaled_oracle.R > hist_scaled_oracle.txt
x0 <- c(12.512, 12.487, 12.503, 12.534, 12.471, 12.498, 12.526, 12.490, 12.515, 12.479, 12.508, 12.495)
g <- function(v) formatC(v, digits = 17, format = "g")
for (s in c(1e-4, 1e-6)) {
  x <- x0 * s
  n <- length(x)
  cat("case", format(s), "\n")
  cat("x", g(x), "\n")
  cat("min", g(min(x)), "\n")
  cat("max", g(max(x)), "\n")
  cat("mean", g(mean(x)), "\n")
  cat("sd", g(sd(x)), "\n")
  cat("sdn", g(sqrt(sum((x - mean(x))^2) / n)), "\n")
  cat("lntl", g(mean(x) - 3 * sd(x)), "\n")
  cat("untl", g(mean(x) + 3 * sd(x)), "\n")
}
